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

bool isHelpFlag(const std::string& w) {
  return w == "-h" || w == "-help" || w == "--help";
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
  { "wp " name, listing, whatsAppLook }

constexpr Command kCommands[] = {
    {"help", nullptr, helpCommand, kTopics},
    {"version", nullptr, versionCommand},
    {"setup", plain<setupOptions>, setup},
    {"update", plain<updateOptions>, updateProgram},
    {"remove", plain<removeOptions>, removeProgram},
    {"set format", nullptr, setFormat, settings::OutputFormats},
    {"set download", nullptr, setDownload},
    {"demo send", plain<demoSendOptions>, demoSend},
    {"wp doctor", nullptr, whatsAppDoctor},
    {"wp sync", plain<syncOptions>, whatsAppSync},
    {"wp send", plain<sendOptions>, whatsAppSend},
    {"wp send-setup", nullptr, whatsAppSendSetup},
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
        std::ostream& out, std::ostream& err, const Env& env) {
  const std::size_t n = words.size();
  const std::string first = n > 0 ? words[0] : "";
  const std::string second = n > 1 ? words[1] : "";
  if (n == 0 || isHelpFlag(first) || (n == 1 && first == "wp") ||
      (n == 2 && first == "wp" && isHelpFlag(second))) {
    return helpCommand(Call{"help", {}, lookup, out, err, env});
  }
  std::size_t used = 0;
  if (const Command* c = findCommand(words, used)) {
    const std::vector<std::string> rest = after(words, used);
    return c->handler(Call{c->words, rest, lookup, out, err, env});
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
