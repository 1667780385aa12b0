// Every command's handler, all of one signature: the call holds the
// command's words, the words after them, where settings come from, the two
// streams and the environment. The table in cli.cc dispatches to them; each
// handler lives in the file of its command or family here.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/env.h"
#include "apps/desktop/settings/sources.h"

namespace zk::desktop {

struct Call {
  std::string_view command;               // its words, such as "wp send"
  const std::vector<std::string>& words;  // the words after them
  const settings::Lookup& lookup;
  std::ostream& out;
  std::ostream& err;
  const Env& env;
};

// help and version (help.cc)
int helpCommand(const Call& c);
int versionCommand(const Call& c);
// setup (setup.cc), update (update.cc), remove (remove.cc)
int setup(const Call& c);
int updateProgram(const Call& c);
int removeProgram(const Call& c);
// set format, set download (set.cc)
int setFormat(const Call& c);
int setDownload(const Call& c);
// demo send (demo.cc)
int demoSend(const Call& c);
// wp doctor (doctor.cc), wp sync (sync.cc)
int whatsAppDoctor(const Call& c);
// wp doctor's report, which setup's step 3 prints too; exitFailed when a
// check failed.
int doctorReport(const settings::Lookup& lookup, std::ostream& out,
                 const Env& env);
int whatsAppSync(const Call& c);
// wp send, wp send-setup (send.cc)
int whatsAppSend(const Call& c);
int whatsAppSendSetup(const Call& c);
// the twelve listing commands, wp waiting to wp count (list.cc)
int whatsAppLook(const Call& c);

// The options of each command that takes some, defined on `set`.
class OptionSet;
struct FormatsGiven {
  std::vector<std::string> formats;  // each format asked for, in order
  std::vector<std::string> given;    // how each was typed, for refusals
};
// `chosen` collects the formats asked for; null when only the definitions
// are wanted.
void lookOptions(OptionSet& set, std::string_view command,
                 FormatsGiven* chosen);
void sendOptions(OptionSet& set);
void syncOptions(OptionSet& set);
void setupOptions(OptionSet& set);
void updateOptions(OptionSet& set);
void removeOptions(OptionSet& set);
void demoSendOptions(OptionSet& set);

}  // namespace zk::desktop
