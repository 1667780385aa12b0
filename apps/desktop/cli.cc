#include "apps/desktop/cli.h"

#include <cerrno>
#include <cstring>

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

// Writes a page to standard output; a failed write is a failure.
int printed(std::ostream& out, std::ostream& err, std::string_view name,
            const std::string& page) {
  out << page;
  out.flush();
  if (!out) {
    err << absl::StrFormat("%s: write /dev/stdout: %s\n", name,
                           errno ? std::strerror(errno) : "write failed");
    return exitFailed;
  }
  return exitOK;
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
    {"help", nullptr, helpCommand, kTopics, "[settings]",
     "what this program can do, or the settings and what each does",
     Listed::kNo, nullptr, "help settings"},
    {"version",
     nullptr,
     versionCommand,
     {},
     "",
     "which version this is",
     Listed::kNo,
     nullptr,
     "version"},
    {"setup",
     plain<setupOptions>,
     setup,
     {},
     "",
     "find WhatsApp on this computer, save the settings and check that "
     "reading and sending work",
     Listed::kNo,
     nullptr,
     "setup"},
    {"update",
     plain<updateOptions>,
     updateProgram,
     {},
     "",
     "install the newest version of this program; --check only looks",
     Listed::kNo,
     nullptr,
     "update --check"},
    {"remove",
     plain<removeOptions>,
     removeProgram,
     {},
     "",
     "remove this program and what it keeps; --dry-run only lists",
     Listed::kNo,
     nullptr,
     "remove --dry-run"},
    {"set format", nullptr, setFormat, settings::OutputFormats,
     "text|table|csv|json", "the format the listing commands print in",
     Listed::kNo, nullptr, "set format table"},
    {"set download",
     nullptr,
     setDownload,
     {},
     "ADDRESS",
     "where update looks for new versions",
     Listed::kNo,
     nullptr,
     "set download https://downloads.example.com/zarnik"},
    {"demo send",
     plain<demoSendOptions>,
     demoSend,
     {},
     "",
     "send made-up chats to a Zarnik server, to try it",
     Listed::kNo,
     nullptr,
     "demo send --server http://127.0.0.1:8787"},
    {"wp doctor",
     nullptr,
     whatsAppDoctor,
     {},
     "",
     "check the settings, WhatsApp's store, sending and the server",
     Listed::kNo,
     nullptr,
     "wp doctor"},
    {"wp sync",
     plain<syncOptions>,
     whatsAppSync,
     {},
     "",
     "send the chats marked client to the Zarnik server",
     Listed::kNo,
     nullptr,
     "wp sync --server http://127.0.0.1:8787"},
    {"wp send",
     plain<sendOptions>,
     whatsAppSend,
     {},
     "CHAT \"TEXT\"",
     "send to one person; --dry-run to check first, --new for a new number",
     Listed::kSending,
     nullptr,
     "wp send dana \"See you at ten\" --dry-run"},
    {"wp send-setup",
     nullptr,
     whatsAppSendSetup,
     {},
     "",
     "switch sending on, if setup's Add Shortcut was not clicked",
     Listed::kSending,
     nullptr,
     "wp send-setup"},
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

// Whether the words after a command ask for its page: a help flag before
// any "--".
bool asksForHelp(const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    if (w == "--") return false;
    if (isHelpFlag(w)) return true;
  }
  return false;
}

// A family's page ("set", "demo"): each of its commands on a line.
std::string familyPage(std::string_view family, std::string_view name) {
  std::string page = absl::StrFormat("Commands of %s %s:\n", name, family);
  for (const Command& c : allCommands()) {
    if (c.words.substr(0, c.words.find(' ')) != family ||
        c.words.find(' ') == std::string_view::npos) {
      continue;
    }
    std::string words = std::string(name) + " " + std::string(c.words);
    if (!c.usage.empty()) words += " " + std::string(c.usage);
    absl::StrAppend(&page, absl::StrFormat("  %-36s%s\n", words, c.summary));
  }
  absl::StrAppend(&page, absl::StrFormat("\nEach command's own page: %s %s "
                                         "COMMAND --help\n",
                                         name, family));
  return page;
}

}  // namespace

std::span<const Command> Commands() { return allCommands(); }

std::string CommandPage(const Command& c, std::string_view name) {
  OptionSet set(std::string(name) + " " + std::string(c.words));
  if (c.options) c.options(set, c);
  const std::vector<std::string> names = set.Names();
  std::string page = "Usage: " + std::string(name) + " " + std::string(c.words);
  if (!c.usage.empty()) page += " " + std::string(c.usage);
  if (!names.empty()) absl::StrAppend(&page, " [options]");
  std::string summary(c.summary);
  if (!summary.empty() && summary[0] >= 'a' && summary[0] <= 'z') {
    summary[0] = static_cast<char>(summary[0] - 'a' + 'A');
  }
  absl::StrAppend(&page, "\n\n", summary, summary.empty() ? "" : ".\n");
  if (!names.empty()) {
    absl::StrAppend(&page, "\nOptions:\n");
    for (const std::string& o : names) {
      std::string shown = "--" + o;
      std::string fallback;
      switch (set.KindOf(o)) {
        case OptionSet::kNumber:
          shown += "=N";
          fallback = absl::StrCat(set.GetNumber(o));
          break;
        case OptionSet::kText:
          shown += "=VALUE";
          fallback = set.GetText(o);
          break;
        case OptionSet::kTextAction:
          shown += "=VALUE";
          break;
        default:
          break;
      }
      std::string line =
          absl::StrFormat("  %-22s %s", shown, set.Description(o));
      if (!fallback.empty())
        absl::StrAppend(&line, " (default ", fallback, ")");
      absl::StrAppend(&page, line, "\n");
    }
  }
  if (!c.example.empty()) {
    page += "\nExample:\n  " + std::string(name) + " " +
            std::string(c.example) + "\n";
  }
  return page;
}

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
    // Every command answers a help flag with its own page.
    if (asksForHelp(rest))
      return printed(out, err, env.name + " " + std::string(c->words),
                     CommandPage(*c, env.name));
    return c->handler(Call{c->words, rest, lookup, out, err, env, c->look});
  }
  if ((first == "set" || first == "demo") && asksForHelp(after(words, 1))) {
    return printed(out, err, env.name + " " + first,
                   familyPage(first, env.name));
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
