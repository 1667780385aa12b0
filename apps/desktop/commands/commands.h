// Every command's handler, all of one signature: the call holds the
// command's words, the words after them, where settings come from, the two
// streams and the environment. The table in cli.cc dispatches to them; each
// handler lives in the file of its command or family here.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/env.h"
#include "apps/desktop/options.h"
#include "apps/desktop/settings/sources.h"

namespace zk::desktop {

struct LookCommand;  // a listing question (list.cc)

struct Call {
  std::string_view command;               // its words, such as "wp send"
  const std::vector<std::string>& words;  // the words after them
  const settings::Lookup& lookup;
  std::ostream& out;
  std::ostream& err;
  const Env& env;
  const LookCommand* look = nullptr;  // a listing command's question
};

// Where the main help lists a command: among the reading commands, among
// the sending ones after them, or not in those lists.
enum class Listed { kNo, kReading, kSending };

// One row of the command table: its words, the options it takes, its
// handler, the values its first word takes (for completion), and its line
// in the main help. Dispatch, the completions, the manual page and the main
// help all read the table (cli.h).
struct Command {
  std::string_view words;
  void (*options)(OptionSet& set, const Command& row) = nullptr;
  int (*handler)(const Call& call) = nullptr;
  std::span<const std::string_view> values = {};
  std::string_view usage = {};  // what follows its words in the help
  std::string_view summary = {};
  Listed listed = Listed::kNo;
  const LookCommand* look = nullptr;
  // One command line that uses it, after "zarnik ", for its own page.
  std::string_view example = {};
};

// The rows of the listing commands, made from the table of listing
// questions (list.cc), in its order.
std::span<const Command> listingCommands();
// The listing options whose defaults the main help names.
inline constexpr TextOption kLimitOption{"limit", "50",
                                         "how many lines to print at most"};
inline constexpr TextOption kWithinOption{
    "within", "7d",
    "how far back to look, such as 12h, 30d or 8w; 0 for no limit"};

// help and version (help.cc)
int helpCommand(const Call& c);
int versionCommand(const Call& c);
// setup (setup.cc), update (update_program.cc), remove (remove_program.cc)
int setup(const Call& c);
int updateProgram(const Call& c);
int removeProgram(const Call& c);
// set format, set download (set.cc)
int setFormat(const Call& c);
int setDownload(const Call& c);
// demo send (demo.cc)
int demoSend(const Call& c);
// wp doctor (wp_doctor.cc), wp sync (wp_sync.cc)
int whatsAppDoctor(const Call& c);
// wp doctor's report, which setup's step 3 prints too; exitFailed when a
// check failed.
int doctorReport(const settings::Lookup& lookup, std::ostream& out,
                 const Env& env);
int whatsAppSync(const Call& c);
// wp send, wp send-setup (wp_send.cc)
int whatsAppSend(const Call& c);
int whatsAppSendSetup(const Call& c);
// the twelve listing commands, wp waiting to wp count (list.cc)
int whatsAppLook(const Call& c);

// The options of each command that takes some, defined on `set`.
void sendOptions(OptionSet& set);
void syncOptions(OptionSet& set);
void setupOptions(OptionSet& set);
void updateOptions(OptionSet& set);
void removeOptions(OptionSet& set);
void demoSendOptions(OptionSet& set);

}  // namespace zk::desktop
