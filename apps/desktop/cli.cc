#include "apps/desktop/cli.h"

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "apps/desktop/help.h"
#include "apps/desktop/options.h"
#include "apps/desktop/output/tables.h"
#include "apps/desktop/process.h"
#include "apps/desktop/settings/records.h"
#include "common/text.h"

namespace zk::desktop {

namespace {

std::vector<std::string> after(const std::vector<std::string>& words,
                               std::size_t n) {
  return std::vector<std::string>(words.begin() + static_cast<long>(n),
                                  words.end());
}

std::string joinedAfter(const std::vector<std::string>& words, std::size_t n) {
  return JoinWords(after(words, n));
}

// Writes what a command prints; a write that fails (a full disk, a closed
// pipe) is an error of `command`, never a success.
int printText(std::ostream& out, std::ostream& err, std::string_view command,
              const std::string& text) {
  if (Result<void> w = writeOut(out, text); !w.ok()) {
    err << absl::StrFormat("%s: %s\n", command, w.error().Message());
    return exitFailed;
  }
  return exitOK;
}

int help(std::ostream& out, std::ostream& err, const char* text) {
  return printText(out, err, calledAs + " help", inTheNameCalled(text));
}

}  // namespace

bool isHelpFlag(const std::string& w) {
  return w == "-h" || w == "-help" || w == "--help";
}

namespace {

int versionCommand(const Call& c) {
  if (c.words.empty()) {
    return printText(c.out, c.err, calledAs + " version",
                     absl::StrCat("zarnik ", version, "\n"));
  }
  return refuse(c.err, calledAs + " version",
                absl::StrFormat("does not take words, got %s",
                                Quote(JoinWords(c.words))));
}

int helpCommand(const Call& c) {
  if (c.words.empty()) return help(c.out, c.err, kMainHelp);
  if (c.words.size() == 1 && c.words[0] == "settings") {
    return help(c.out, c.err, kSettingsHelp);
  }
  return refuse(c.err, calledAs + " help",
                absl::StrFormat("the only topic is settings, got %s",
                                Quote(JoinWords(c.words))));
}

int doctorCommand(const Call& c) {
  if (c.words.empty()) return whatsAppDoctor(c.lookup, c.out);
  return refuse(c.err, calledAs + " wp doctor",
                absl::StrFormat("does not take words or options, got %s",
                                Quote(JoinWords(c.words))));
}

int lookCommand(const Call& c) {
  return whatsAppLook(std::string(c.command.substr(3)), c.words, c.lookup,
                      c.out, c.err);
}

template <void (*define)(OptionSet&)>
void plain(OptionSet& set, std::string_view) {
  define(set);
}

void listing(OptionSet& set, std::string_view command) {
  lookOptions(set, command.substr(3), nullptr);
}

constexpr std::string_view kTopics[] = {"settings"};

// The listing commands, "wp " and the name of each, in their table's order.
#define ZK_LOOK(name) \
  { "wp " name, listing, lookCommand }

constexpr Command kCommands[] = {
    {"help", nullptr, helpCommand, kTopics},
    {"version", nullptr, versionCommand},
    {"setup", plain<setupOptions>,
     [](const Call& c) { return setup(c.words, c.lookup, c.out, c.err); }},
    {"update", plain<updateOptions>,
     [](const Call& c) {
       return updateProgram(c.words, c.lookup, c.out, c.err);
     }},
    {"remove", plain<removeOptions>,
     [](const Call& c) {
       return removeProgram(c.words, c.lookup, c.out, c.err);
     }},
    {"set format", nullptr,
     [](const Call& c) { return setFormat(c.words, c.out, c.err); },
     settings::OutputFormats},
    {"set download", nullptr,
     [](const Call& c) { return setDownload(c.words, c.out, c.err); }},
    {"demo send", plain<demoSendOptions>,
     [](const Call& c) { return demoSend(c.words, c.lookup, c.out, c.err); }},
    {"wp doctor", nullptr, doctorCommand},
    {"wp sync", plain<syncOptions>,
     [](const Call& c) {
       return whatsAppSync(c.words, c.lookup, c.out, c.err);
     }},
    {"wp send", plain<sendOptions>,
     [](const Call& c) {
       return whatsAppSend(c.words, c.lookup, c.out, c.err);
     }},
    {"wp send-setup", nullptr,
     [](const Call& c) {
       return whatsAppSendSetup(c.words, c.lookup, c.out, c.err);
     }},
    ZK_LOOK("waiting"),
    ZK_LOOK("unanswered"),
    ZK_LOOK("new"),
    ZK_LOOK("find"),
    ZK_LOOK("read"),
    ZK_LOOK("search"),
    ZK_LOOK("calls"),
    ZK_LOOK("new-customers"),
    ZK_LOOK("labels"),
    ZK_LOOK("labelled"),
    ZK_LOOK("archived"),
    ZK_LOOK("count"),
};
#undef ZK_LOOK

// The command whose words begin `words`: the longest such entry.
const Command* findCommand(const std::vector<std::string>& words,
                           std::size_t& used) {
  const Command* best = nullptr;
  for (const Command& c : kCommands) {
    const std::size_t space = c.words.find(' ');
    const std::size_t n = space == std::string_view::npos ? 1 : 2;
    if (words.size() < n) continue;
    const bool match = n == 1 ? words[0] == c.words
                              : words[0] == c.words.substr(0, space) &&
                                    words[1] == c.words.substr(space + 1);
    if (match && (!best || n > used)) {
      best = &c;
      used = n;
    }
  }
  return best;
}

}  // namespace

std::span<const Command> Commands() { return kCommands; }

int run(const std::vector<std::string>& words, const settings::Lookup& lookup,
        std::ostream& out, std::ostream& err) {
  const std::size_t n = words.size();
  const std::string first = n > 0 ? words[0] : "";
  const std::string second = n > 1 ? words[1] : "";
  if (n == 0 || isHelpFlag(first) || (n == 1 && first == "wp") ||
      (n == 2 && first == "wp" && isHelpFlag(second))) {
    return help(out, err, kMainHelp);
  }
  std::size_t used = 0;
  if (const Command* c = findCommand(words, used)) {
    const std::vector<std::string> rest = after(words, used);
    return c->handler(Call{c->words, rest, lookup, out, err});
  }
  if (first == "set") {
    return refuse(err, calledAs + " set",
                  absl::StrFormat("can set format or download, got %s",
                                  Quote(joinedAfter(words, 1))));
  }
  if (first == "wp") {
    return refuse(err, calledAs + " wp",
                  absl::StrFormat("%s is not a command", Quote(second)));
  }
  return refuse(err, calledAs,
                absl::StrFormat("%s is not a command", Quote(first)));
}

}  // namespace zk::desktop
