// help and version.
#include "apps/desktop/help.h"

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "apps/desktop/cli.h"
#include "apps/desktop/commands/commands.h"
#include "apps/desktop/options.h"
#include "apps/desktop/output/tables.h"
#include "apps/desktop/program.h"
#include "apps/desktop/version.h"
#include "common/text.h"

namespace zk::desktop {

namespace {

// Writes what a command prints; a write that fails (a full disk, a closed
// pipe) is an error of `command`, never a success.
int printText(const Call& c, std::string_view command,
              const std::string& text) {
  // The message goes to c.err, because c.out is the stream that has just failed.
  if (Result<void> w = writeOut(c.out, text); !w.ok()) {
    c.err << absl::StrFormat("%s: %s\n", command, w.error().Message());
    return exitFailed;
  }
  return exitOK;
}

}  // namespace

// The words pick the page: none prints the main help, settings alone prints the settings page, and
// anything else is refused with all the words joined and quoted.
int helpCommand(const Call& c) {
  const std::string command = c.env.name + " help";
  if (c.words.empty()) {
    return printText(c, command, inTheNameCalled(MainHelp(), c.env.name));
  }
  // Exactly one word must match, so help settings format falls through to the refusal, which
  // quotes both words.
  if (c.words.size() == 1 && c.words[0] == "settings") {
    return printText(
        c, command,
        inTheNameCalled(kSettingsHelp + settings::SettingsHelp(), c.env.name));
  }
  return refuse(c.err, command,
                absl::StrFormat("the only topic is settings, got %s",
                                Quote(JoinWords(c.words))));
}

int versionCommand(const Call& c) {
  if (c.words.empty()) {
    // The word printed before the version is fixed, whatever c.env.name holds; the name goes only
    // into the command name that printText puts before an error.
    return printText(c, c.env.name + " version",
                     absl::StrCat("zarnik ", version, "\n"));
  }
  return refuse(c.err, c.env.name + " version",
                absl::StrFormat("does not take words, got %s",
                                Quote(JoinWords(c.words))));
}

}  // namespace zk::desktop
