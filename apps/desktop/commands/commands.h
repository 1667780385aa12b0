// The command row and every command's handler, all of one signature. The
// command line (cli.h) builds a command's options from its row, parses them,
// refuses what its words rule refuses, and hands the handler the call; the
// handler returns an outcome, which the command line prints. Each handler
// lives in the file of its command or family here.
#pragma once

#include <cstddef>
#include <limits>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/command-line/env.h"
#include "apps/desktop/command-line/options.h"
#include "apps/desktop/command-line/outcome.h"
#include "apps/desktop/flows/delivery.h"
#include "apps/desktop/flows/doctor.h"
#include "apps/desktop/flows/sending.h"
#include "apps/desktop/settings/sources.h"

namespace zk::desktop {

struct LookCommand;  // a listing question (list.cc)

struct Call {
  std::string_view command;               // its words, such as "wp send"
  const std::vector<std::string>& words;  // the words its options left
  const OptionSet& options;               // parsed and checked
  const settings::Lookup& lookup;
  std::ostream& out;  // the answer
  std::ostream& err;  // progress lines and questions, never problems
  const Env& env;
  const LookCommand* look = nullptr;  // a listing command's question

  // The command text of refusals and problems: "zk wp send".
  std::string Name() const { return env.name + " " + std::string(command); }
};

// Where a command takes its options: before its words (the first word ends
// them), among them ("--" ends them), or none (every word is a word).
enum class OptionsAt { kFirst, kAnywhere, kNone };

// How many words a command takes after its options, and the refusals when
// they do not fit. In a refusal "{name}" is the called-as name, "{words}"
// the words quoted as one, "{count}" how many there are and "{values}" the
// row's values ("text, table, csv or json").
struct WordsRule {
  static constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();
  std::size_t least = 0;
  std::size_t most = 0;
  std::string_view none = {};     // it needs some and got none
  std::string_view too_few = {};  // it got some, but fewer than `least`
  std::string_view too_many = "does not take words, got {words}";
};

// Where the help lists a command: in the main help among the reading
// commands or among the sending ones after them, in help settings with its
// options, or in none of those lists.
enum class Listed { kNo, kReading, kSending, kSettings };

// The settings a command reads, in the order its page names them.
using Reads = std::span<const settings::Setting* const>;

// One row of the command table: its words, the options it takes and where,
// its words rule, the settings it reads, its handler, the values its first
// word takes (for completion), its usage, summary and example, and its place
// in the help. Dispatch, each command's page, the completions, the manual
// page and the main help all read the table (cli.h). The handler's lookup
// answers only the settings the row names: a test build stops at any other.
struct Command {
  std::string_view words;
  void (*options)(OptionSet& set, const Command& row) = nullptr;
  Outcome (*handler)(const Call& call) = nullptr;
  std::span<const std::string_view> values = {};
  std::string_view usage = {};  // what follows its words in the help
  std::string_view summary = {};
  Listed listed = Listed::kNo;
  const LookCommand* look = nullptr;
  // One command line that uses it, after "zarnik ", for its own page.
  std::string_view example = {};
  OptionsAt options_at = OptionsAt::kFirst;
  WordsRule takes = {};
  Reads reads = {};
};

// The rows of the listing commands, made from the table of listing
// questions (list.cc), in its order.
std::span<const Command> ListingCommands();
// The main help's lines on the listing options: each with an example and
// what it does, the names and defaults from their rows (list.cc).
std::string ListingOptionsHelp();
// --server, which wp sync and demo send share.
inline constexpr TextOption kServerOption{
    .name = "server",
    .fallback = "",
    .help = "API base URL; overrides ZARNIK_SERVER",
    .value = "URL"};
// The listing options whose defaults the main help names.
inline constexpr CountOption kLimitOption{"limit", 50,
                                          "how many lines to print at most"};
// --within's check: a length of time such as 12h, 30d or 8w (list.cc).
std::string CheckWithin(std::string_view name, std::string_view value);
inline constexpr TextOption kWithinOption{
    "within", "7d",
    "how far back to look, such as 12h, 30d or 8w; 0 for no limit",
    CheckWithin};

// version (version.cc)
Outcome VersionCommand(const Call& c);
// setup (setup.cc), update (update_program.cc), remove (remove_program.cc)
Outcome Setup(const Call& c);
Outcome UpdateProgram(const Call& c);
Outcome RemoveProgram(const Call& c);
// set format, set download (set.cc)
Outcome SetFormat(const Call& c);
Outcome SetDownload(const Call& c);
// demo send (demo.cc)
Outcome DemoSend(const Call& c);
// wp doctor (wp_doctor.cc), wp sync (wp_sync.cc)
Outcome WhatsAppDoctor(const Call& c);
Outcome WhatsAppSync(const Call& c);
// wp send, wp send-setup (wp_send.cc)
Outcome WhatsAppSend(const Call& c);
Outcome WhatsAppSendSetup(const Call& c);
// the twelve listing commands, wp waiting to wp count (list.cc)
Outcome WhatsAppLook(const Call& c);

// What a wp sync or demo send came to: the report on standard output, then
// the run's error, if any.
Outcome DeliveryOutcome(const Call& c, const std::vector<std::string>& lines,
                        std::size_t left, const Result<void>& result);
// The doctor's limits and names from the world (wp_doctor.cc), which
// setup's third step shares.
DoctorLimits DoctorLimitsFrom(const Env& env);
// A send's limits and names from the world (wp_send.cc), which setup's
// test message shares; `progress` is left to the caller.
SendLimits SendLimitsFrom(const Env& env);
// The outcome of an outbox that did not open for a run.
Outcome OutboxOutcome(const RunOutboxProblem& problem);

// The options of each command that takes some, defined on `set`.
void SendOptions(OptionSet& set);
void SyncOptions(OptionSet& set);
void SetupOptions(OptionSet& set);
void UpdateOptions(OptionSet& set);
void RemoveOptions(OptionSet& set);
void DemoSendOptions(OptionSet& set);

}  // namespace zk::desktop
