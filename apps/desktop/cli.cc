#include "apps/desktop/cli.h"

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_replace.h"
#include "apps/desktop/help.h"
#include "apps/desktop/options.h"
#include "apps/desktop/output/tables.h"
#include "apps/desktop/program.h"
#include "apps/desktop/settings/records.h"
#include "apps/desktop/spans.h"
#include "apps/desktop/version.h"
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
void plain(OptionSet& set, const Command&) {
  define(set);
}

constexpr std::string_view kTopics[] = {"settings"};

// Every command but the listing commands, which follow them.
constexpr Command kOtherCommands[] = {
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
    {"wp send",
     plain<sendOptions>,
     whatsAppSend,
     {},
     "CHAT \"TEXT\"",
     "send to one person; --dry-run to check first, --new for a new number",
     Listed::kSending},
    {"wp send-setup",
     nullptr,
     whatsAppSendSetup,
     {},
     "",
     "switch sending on, if setup's Add Shortcut was not clicked",
     Listed::kSending},
};

const std::vector<Command>& allCommands() {
  static const std::vector<Command> all = [] {
    std::vector<Command> v(std::begin(kOtherCommands),
                           std::end(kOtherCommands));
    for (const Command& c : listingCommands()) v.push_back(c);
    return v;
  }();
  return all;
}

// The command whose words begin `words`: the longest such entry.
const Command* findCommand(const std::vector<std::string>& words,
                           std::size_t& used) {
  const Command* best = nullptr;
  for (const Command& c : allCommands()) {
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

std::span<const Command> Commands() { return allCommands(); }

std::string MainHelp() {
  std::string lists;
  for (Listed group : {Listed::kReading, Listed::kSending}) {
    for (const Command& c : allCommands()) {
      if (c.listed != group) continue;
      std::string words = "zarnik " + std::string(c.words);
      if (!c.usage.empty()) words += " " + std::string(c.usage);
      lists += absl::StrFormat("  %-29s%s\n", words, c.summary);
    }
  }
  // The default window in days; a row that holds no whole days shows as is.
  std::string within(kWithinOption.fallback);
  if (Result<absl::Duration> d = lengthOfTime(within);
      d.ok() && *d % day == absl::ZeroDuration()) {
    within = absl::StrCat(*d / day);
  }
  return absl::StrCat(
      kMainHelpIntro, lists, "\n",
      absl::StrReplaceAll(kMainHelpOptions,
                          {{"{limit}", std::string(kLimitOption.fallback)},
                           {"{within}", within}}));
}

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
    return c->handler(Call{c->words, rest, lookup, out, err, env, c->look});
  }
  if (first == "set") {
    return refuse(err, env.name + " set",
                  absl::StrFormat("can set format or download, got %s",
                                  Quote(joinedAfter(words, 1))));
  }
  if (first == "wp") {
    return refuse(err, env.name + " wp",
                  absl::StrFormat("%s is not a command", Quote(second)));
  }
  return refuse(err, env.name,
                absl::StrFormat("%s is not a command", Quote(first)));
}

}  // namespace zk::desktop
