/*
 * Turns the words typed after the program's name into one handler call and an exit status, and
 * builds the help pages from the same table of rows. Run finds the row with findCommand, answers
 * help flags, and otherwise gives the remaining words to Dispatch, which parses options, checks
 * words and values, and calls the handler. The handler's Outcome returns to Run, where reported
 * writes its text to the error stream and yields the status. A row's reads list must name the
 * settings its handler looks up, because a debug build aborts on one it lacks.
 */
#include "apps/desktop/cli.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_replace.h"
#include "apps/desktop/command-line/help.h"
#include "apps/desktop/command-line/options.h"
#include "apps/desktop/command-line/outcome.h"
#include "apps/desktop/command-line/program.h"
#include "apps/desktop/output/tables.h"
#include "apps/desktop/settings/records.h"
#include "common/text.h"

namespace zk::desktop {

namespace {

// n must not exceed words.size(), or the range would begin past its end. The callers keep to this:
// they pass the count findCommand matched, or 1 once the first word is known to exist.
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
  // The stream may hold the page in its buffer, so a full disk or closed pipe may show only at the
  // flush. Testing the stream before it could return success for a page that was not written.
  out.flush();
  if (!out) {
    // A stream can fail without errno being set, and then the message falls back to plain words
    // instead of describing error 0.
    err << absl::StrFormat("%s: write /dev/stdout: %s\n", name,
                           errno ? std::strerror(errno) : "write failed");
    return kExitFailed;
  }
  return kExitOk;
}

bool isHelpFlag(const std::string& w) {
  return w == "-h" || w == "-help" || w == "--help";
}

// Fits a function that needs just the OptionSet to the signature of a row's options field, which
// also passes the row. Because the function is a template argument, each use is an ordinary
// function that a constexpr table can point to.
template <void (*define)(OptionSet&)>
void plain(OptionSet& set, const Command&) {
  define(set);
}

constexpr std::string_view kTopics[] = {"settings"};

// The settings each command reads (beside the listing commands').
using settings::Setting;
// These lists have two uses: CommandPage prints the names in the order given here, and checkNamed
// compares each lookup by the handler with them in debug builds. A handler that starts to read
// another setting needs it added to its row's list.
constexpr const Setting* kServerReads[] = {&settings::kEnv, &settings::kServer,
                                           &settings::kOutboxKey,
                                           &settings::kOutboxDir};
// Begins with the same four settings as kServerReads, since a sync also delivers to the server,
// and adds those for the store, the chats, the state folder and the time zone.
constexpr const Setting* kSyncReads[] = {
    &settings::kEnv,           &settings::kServer,
    &settings::kOutboxKey,     &settings::kOutboxDir,
    &settings::kWhatsAppStore, &settings::kWhatsAppAccount,
    &settings::kClientChats,   &settings::kStateDir,
    &settings::kTimeZone};
// The doctor's (and setup's, which runs it): everything a read, a send and
// a sync take.
constexpr const Setting* kDoctorReads[] = {
    &settings::kWhatsAppStore, &settings::kTimeZone,
    &settings::kEnv,           &settings::kServer,
    &settings::kOutboxKey,     &settings::kOutboxDir,
    &settings::kStateDir,      &settings::kWhatsAppAccount,
    &settings::kClientChats,   &settings::kShortcutsCommand,
    &settings::kOpenCommand};
constexpr const Setting* kSendReads[] = {
    &settings::kWhatsAppStore,    &settings::kTimeZone,
    &settings::kWhatsAppAccount,  &settings::kStateDir,
    &settings::kShortcutsCommand, &settings::kOpenCommand};
constexpr const Setting* kSendSetupReads[] = {
    &settings::kWhatsAppAccount, &settings::kStateDir,
    &settings::kShortcutsCommand, &settings::kOpenCommand};
constexpr const Setting* kUpdateReads[] = {&settings::kDownloadAddress,
                                           &settings::kInstallCommand};
constexpr const Setting* kRemoveReads[] = {
    &settings::kStateDir, &settings::kOutboxDir, &settings::kRemoveCommand,
    &settings::kShortcutsCommand, &settings::kOpenCommand};
constexpr const Setting* kFormatReads[] = {&settings::kOutputFormat};
constexpr const Setting* kDownloadReads[] = {&settings::kDownloadAddress};

// Declared ahead because the table below takes its address, while its body calls MainHelp and
// SettingsHelp, which in turn read the table.
Outcome helpCommand(const Call& c);

// Every command but the listing commands, which follow them. help settings
// lists the ones marked for it in this order: the server's, then setup.
constexpr Command kOtherCommands[] = {
    {.words = "help",
     .handler = helpCommand,
     .values = kTopics,
     .usage = "[settings]",
     .summary = "what this program can do, or the settings and what each does",
     .example = "help settings",
     .options_at = OptionsAt::kNone,
     .takes = {.most = 1,
               .too_many = "the only topic is settings, got {words}"}},
    {.words = "version",
     .handler = VersionCommand,
     .summary = "which version this is",
     .example = "version",
     .options_at = OptionsAt::kNone},
    {.words = "update",
     .options = plain<UpdateOptions>,
     .handler = UpdateProgram,
     .summary = "install the newest version of this program; --check only "
                "looks",
     .example = "update --check",
     .reads = kUpdateReads},
    {.words = "remove",
     .options = plain<RemoveOptions>,
     .handler = RemoveProgram,
     .summary = "remove this program and what it keeps; --dry-run only lists",
     .example = "remove --dry-run",
     .reads = kRemoveReads},
    {.words = "set format",
     .handler = SetFormat,
     .values = settings::kOutputFormats,
     .usage = "text|table|csv|json",
     .summary = "the format the listing commands print in",
     .example = "set format table",
     .options_at = OptionsAt::kNone,
     .takes = {.least = 1,
               .most = 1,
               .none = "needs one of {values}",
               .too_many = "takes one word, got {words}"},
     .reads = kFormatReads},
    {.words = "set download",
     .handler = SetDownload,
     .usage = "ADDRESS",
     .summary = "where update looks for new versions",
     .example = "set download https://downloads.example.com/zarnik",
     .options_at = OptionsAt::kNone,
     .takes = {.least = 1,
               .most = 1,
               .none = "needs the address of the Zarnik guide you were "
                       "given, such as https://docs.quendrovik.com/zarnik",
               .too_many = "takes one address, got {words}"},
     .reads = kDownloadReads},
    {.words = "wp sync",
     .options = plain<SyncOptions>,
     .handler = WhatsAppSync,
     .summary = "send the chats marked client to the server",
     .listed = Listed::kSettings,
     .example = "wp sync --server http://127.0.0.1:8787",
     .reads = kSyncReads},
    {.words = "demo send",
     .options = plain<DemoSendOptions>,
     .handler = DemoSend,
     .summary = "send made-up chats to a Zarnik server, to try it",
     .listed = Listed::kSettings,
     .example = "demo send --server http://127.0.0.1:8787",
     .reads = kServerReads},
    {.words = "setup",
     .options = plain<SetupOptions>,
     .handler = Setup,
     .summary = "find WhatsApp on this computer, save the settings and check "
                "that reading and sending work",
     .listed = Listed::kSettings,
     .example = "setup",
     .reads = kDoctorReads},
    {.words = "wp doctor",
     .handler = WhatsAppDoctor,
     .summary = "check the settings, WhatsApp's store, sending and the server",
     .example = "wp doctor",
     .options_at = OptionsAt::kNone,
     .takes = {.too_many = "does not take words or options, got {words}"},
     .reads = kDoctorReads},
    {.words = "wp send",
     .options = plain<SendOptions>,
     .handler = WhatsAppSend,
     .usage = "CHAT \"TEXT\"",
     .summary = "send to one person; --dry-run to check first, --new for a "
                "new number",
     .listed = Listed::kSending,
     .example = "wp send dana \"See you at ten\" --dry-run",
     .options_at = OptionsAt::kAnywhere,
     .takes = {.least = 2,
               .most = 2,
               .none = "needs the chat and the text, such as: {name} wp send "
                       "dana \"See you at ten\"",
               .too_few = "needs the text to send after the chat, in quotes, "
                          "such as \"See you at ten\"",
               .too_many = "takes two words, the chat and the text, got "
                           "{count}; put a name or a text with spaces in "
                           "quotes"},
     .reads = kSendReads},
    {.words = "wp send-setup",
     .handler = WhatsAppSendSetup,
     .summary = "switch sending on, if setup's Add Shortcut was not clicked",
     .listed = Listed::kSending,
     .example = "wp send-setup",
     .options_at = OptionsAt::kNone,
     .takes = {.too_many = "does not take words or options, got {words}"},
     .reads = kSendSetupReads},
};

// Joins the rows above with the listing commands, in that order, which is also the order the help
// pages follow.
const std::vector<Command>& allCommands() {
  // Built once, on the first call, and not changed afterwards. That keeps the pointers findCommand
  // returns and the span from Commands valid for the rest of the run; adding a row later could
  // move the vector's storage and break both.
  static const std::vector<Command> kAll = [] {
    std::vector<Command> v(std::begin(kOtherCommands),
                           std::end(kOtherCommands));
    for (const Command& c : ListingCommands()) v.push_back(c);
    return v;
  }();
  return kAll;
}

// The command whose words begin `words`: the longest such entry.
const Command* findCommand(const std::vector<std::string>& words,
                           std::size_t& used) {
  // best stays null when nothing matches, and used is then left as the caller set it. The caller
  // may rely on used only after a non-null result.
  const Command* best = nullptr;
  for (const Command& c : allCommands()) {
    const std::size_t space = c.words.find(' ');
    // A command has one word or two, and a row of three words would not be matched correctly here.
    // Words are compared whole, so "wp send-setup" does not match the row "wp send".
    const std::size_t n = space == std::string_view::npos ? 1 : 2;
    if (words.size() < n) continue;
    const bool match = n == 1 ? words[0] == c.words
                              : words[0] == c.words.substr(0, space) &&
                                    words[1] == c.words.substr(space + 1);
    // A longer match replaces a shorter one whatever their order in the table, and between equal
    // lengths the earlier row stays. For "wp send dana hello" the row "wp send" matches with n =
    // 2, so used becomes 2 and "dana hello" is left for the handler.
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
    // What follows "--" is literal text, so "wp send dana -- --help" goes on to the send command
    // with --help as its message instead of showing a page.
    if (w == "--") return false;
    if (isHelpFlag(w)) return true;
  }
  return false;
}

// "zarnik wp send CHAT \"TEXT\"": a command's words after the name, and
// what follows them.
std::string usageLine(const Command& c, std::string_view name) {
  std::string line = std::string(name) + " " + std::string(c.words);
  if (!c.usage.empty()) line += " " + std::string(c.usage);
  return line;
}

// A family's page ("set", "demo"): each of its commands on a line.
std::string familyPage(std::string_view family, std::string_view name) {
  std::string page = absl::StrFormat("Commands of %s %s:\n", name, family);
  for (const Command& c : allCommands()) {
    // The first word must equal the family exactly, which keeps "setup" off the page of "set". The
    // second test drops a one-word command that has the family's own name, since the page is for
    // commands below it.
    if (c.words.substr(0, c.words.find(' ')) != family ||
        c.words.find(' ') == std::string_view::npos) {
      continue;
    }
    absl::StrAppend(
        &page, absl::StrFormat("  %-36s%s\n", usageLine(c, name), c.summary));
  }
  absl::StrAppend(&page, absl::StrFormat("\nEach command's own page: %s %s "
                                         "COMMAND --help\n",
                                         name, family));
  return page;
}

}  // namespace

std::span<const Command> Commands() { return allCommands(); }

std::string CommandPage(const Command& c, std::string_view name) {
  // This set is filled in just to describe the options: nothing is parsed into it, so the values
  // read from it below are the defaults.
  OptionSet set(std::string(name) + " " + std::string(c.words));
  if (c.options) c.options(set, c);
  const std::vector<std::string> names = set.Names();
  std::string page = "Usage: " + std::string(name) + " " + std::string(c.words);
  if (!c.usage.empty()) page += " " + std::string(c.usage);
  if (!names.empty()) absl::StrAppend(&page, " [options]");
  std::string summary(c.summary);
  // Summaries are stored in lower case without a full stop, as the command lists show them. Here
  // the summary stands as a sentence, so its first letter is raised and a stop added; a first
  // character outside a to z is left alone.
  if (!summary.empty() && summary[0] >= 'a' && summary[0] <= 'z') {
    summary[0] = static_cast<char>(summary[0] - 'a' + 'A');
  }
  absl::StrAppend(&page, "\n\n", summary, summary.empty() ? "" : ".\n");
  if (!names.empty()) {
    absl::StrAppend(&page, "\nOptions:\n");
    for (const std::string& o : set.InOrder()) {
      std::string shown = "--" + o;
      if (set.TakesValue(o)) absl::StrAppend(&shown, "=", set.ValueName(o));
      std::string fallback;
      // A number always shows its default, even 0, while a text or count shows one unless it is
      // empty. The other kinds leave fallback empty, so no default is printed for on/off options
      // or for those that run an action.
      switch (set.KindOf(o)) {
        case OptionSet::kNumber:
          fallback = absl::StrCat(set.GetNumber(o));
          break;
        case OptionSet::kText:
        case OptionSet::kCount:
          fallback = set.GetText(o);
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
  if (!c.reads.empty()) {
    absl::StrAppend(&page, "\nSettings it reads (", std::string(name),
                    " help settings says what each does):\n");
    // The names, as many to a line as fit in 80 columns.
    std::string line;
    for (const settings::Setting* r : c.reads) {
      const std::string more =
          line.empty() ? r->name : " " + std::string(r->name);
      // The 2 is the indent and the 1 leaves room for a comma after the name. With 70 characters
      // in line, a further 7 make exactly 80 and fit, while 8 make 81, so the line is written out
      // and the name starts the next one without its leading space.
      if (!line.empty() && 2 + line.size() + more.size() + 1 > 80) {
        absl::StrAppend(&page, "  ", line, "\n");
        line = r->name;
      } else {
        line += more;
      }
      // Compares pointers, not names, to leave the comma off after the last setting. The comma is
      // added to line at once, so the next width test counts it.
      if (r != c.reads.back()) line += ",";
    }
    // Writes the line still being filled; the loop writes a line only when the next name does not
    // fit. The list is known not to be empty here, so there is at least one name in it.
    absl::StrAppend(&page, "  ", line, "\n");
  }
  if (!c.example.empty()) {
    page += "\nExample:\n  " + std::string(name) + " " +
            std::string(c.example) + "\n";
  }
  return page;
}

std::string MainHelp() {
  std::string lists;
  // Going through the groups on the outside puts the reading commands before the sending ones,
  // wherever their rows stand in the table. A row listed under another group is passed over.
  for (Listed group : {Listed::kReading, Listed::kSending}) {
    for (const Command& c : allCommands()) {
      if (c.listed != group) continue;
      lists +=
          absl::StrFormat("  %-29s%s\n", usageLine(c, "zarnik"), c.summary);
    }
  }
  return absl::StrCat(
      kMainHelpIntro, lists, "\n",
      absl::StrReplaceAll(
          kMainHelpOptions,
          {{"{options}", ListingOptionsHelp()},
           {"{formats}", settings::OneOf(settings::kOutputFormats)}}));
}

std::string SettingsHelp() {
  // The column of the summaries; a command line too long for it stands
  // alone (its own page has the summary).
  constexpr std::size_t kColumn = 34;
  std::string lines;
  for (const Command& c : allCommands()) {
    if (c.listed != Listed::kSettings) continue;
    // The name is written as "zarnik" here and in MainHelp; helpCommand changes it afterwards,
    // through InTheNameCalled, to the name the program was called by.
    std::string line = usageLine(c, "zarnik");
    OptionSet set("");
    if (c.options) c.options(set, c);
    for (const std::string& o : set.InOrder()) {
      absl::StrAppend(&line, " [--", o,
                      set.TakesValue(o) ? " " + set.ValueName(o) : "", "]");
    }
    // The two extra characters keep a gap before the summary. A line of 32 characters gives 34 and
    // is padded to the column, while one of 33 gives 35 and is printed without a summary.
    if (line.size() + 2 <= kColumn) {
      line = absl::StrFormat("%-*s%s", kColumn, line, c.summary);
    }
    absl::StrAppend(&lines, "  ", line, "\n");
  }
  return absl::StrCat(
      absl::StrReplaceAll(kSettingsHelp, {{"{commands}", lines}}),
      settings::SettingsHelp());
}

namespace {

// Writes what a command prints; a write that fails (a full disk, a closed
// pipe) is a failure of the command, never a success.
Outcome printText(const Call& c, const std::string& text) {
  if (Result<void> w = WriteOut(c.out, text); !w.Ok()) {
    return Outcome::Failed(w.Error());
  }
  return Outcome::Done();
}

Outcome helpCommand(const Call& c) {
  // Run also comes here directly, with no words, when the program is started bare or with a help
  // flag, so no words must mean the main help.
  if (c.words.empty()) {
    return printText(c, InTheNameCalled(MainHelp(), c.env.name));
  }
  if (c.words[0] != "settings") {
    return Outcome::Refused(absl::StrFormat(
        "the only topic is settings, got %s", Quote(JoinWords(c.words))));
  }
  return printText(c, InTheNameCalled(SettingsHelp(), c.env.name));
}

// The refusal of words that do not fit the row's rule, or empty.
std::string wordsProblem(const Command& row,
                         const std::vector<std::string>& words,
                         std::string_view name) {
  const WordsRule& r = row.takes;
  std::string_view text;
  // The order matters: an empty list is also below least, and testing it first gives it the fuller
  // text of none. "wp send" alone gets none, "wp send dana" gets too_few, and three words get
  // too_many.
  if (words.empty() && r.least > 0) {
    text = r.none;
  } else if (words.size() < r.least) {
    text = r.too_few;
  } else if (words.size() > r.most) {
    text = r.too_many;
  } else {
    return "";
  }
  // All placeholders are replaced in one pass and the inserted text is not searched again, so a
  // typed word such as {count} appears in the message as typed. For three words after "wp send",
  // {count} becomes 3.
  return absl::StrReplaceAll(std::string(text),
                             {{"{name}", std::string(name)},
                              {"{words}", Quote(JoinWords(words))},
                              {"{count}", absl::StrCat(words.size())},
                              {"{values}", settings::OneOf(row.values)}});
}

// A setting the row does not name is a fault of the row: a test build stops
// there, a release build reads it.
void checkNamed([[maybe_unused]] const Command& row,
                [[maybe_unused]] const std::string& name) {
#ifndef NDEBUG
  // Compares by name, because the lookup receives a string and not the Setting itself.
  if (std::ranges::none_of(row.reads, [&name](const settings::Setting* s) {
        return name == s->name;
      })) {
    std::fprintf(stderr, "%.*s reads %s, which its command row does not name\n",
                 static_cast<int>(row.words.size()), row.words.data(),
                 name.c_str());
    std::abort();
  }
#endif
}

// Prints what a command came to, once; gives its exit status.
int reported(const Outcome& o, std::string_view command, std::ostream& err,
             const Env& env) {
  // An outcome without text prints nothing but still decides the exit status, so a command can
  // fail quietly after writing its own messages.
  if (std::string text = o.Text(env.name, command); !text.empty()) {
    err << text;
    err.flush();
  }
  return o.Status();
}

}  // namespace

Outcome Dispatch(const Command& row, const std::vector<std::string>& rest,
                 const settings::Lookup& lookup, std::ostream& out,
                 std::ostream& err, const Env& env) {
  // The row's options function must run before any parsing, since the parser refuses options the
  // set does not know. A row without one leaves the set empty.
  OptionSet set(env.name + " " + std::string(row.words));
  if (row.options) row.options(set, row);
  std::vector<std::string> words = rest;
  // With kNone nothing is parsed, so a word such as --fast stays in words and is counted by the
  // row's takes rule. That is why some rows' refusals speak of words or options together.
  if (row.options_at != OptionsAt::kNone) {
    // ParseAnywhere picks options out from between the words. Parse stops at the first word, so an
    // option typed after it remains a word and counts towards the row's limit.
    auto parsed = row.options_at == OptionsAt::kAnywhere
                      ? ParseAnywhere(set, rest)
                      : set.Parse(rest);
    if (auto* e = std::get_if<ParseError>(&parsed)) {
      return Outcome::Refused(OptionProblem(set, *e));
    }
    words = std::move(std::get<std::vector<std::string>>(parsed));
  }
  // Words are judged before the values that Check looks at, so when both are wrong the person
  // reads about the words. Each problem returns at once, and the handler runs only when none is
  // left.
  if (std::string problem = wordsProblem(row, words, env.name);
      !problem.empty()) {
    return Outcome::Refused(std::move(problem));
  }
  if (std::string problem = set.Check(); !problem.empty()) {
    return Outcome::Refused(std::move(problem));
  }
  // Wraps the caller's lookup so that each setting the handler asks for is first compared with the
  // row. The lambda refers to row and lookup, which both outlive the handler call below.
  const settings::Lookup reads = [&row, &lookup](const std::string& name) {
    checkNamed(row, name);
    return lookup(name);
  };
  return row.handler(
      Call{row.words, words, set, reads, out, err, env, row.look});
}

int Run(const std::vector<std::string>& words, const settings::Lookup& lookup,
        std::ostream& out, std::ostream& err, const Env& env) {
  const std::size_t n = words.size();
  const std::string first = n > 0 ? words[0] : "";
  const std::string second = n > 1 ? words[1] : "";
  const OptionSet none(env.name + " help");
  // "wp" alone, or with just a help flag, gets the main help, because the reading and sending
  // commands are listed there. This stands before the table search, so these forms do not depend
  // on a row.
  if (n == 0 || isHelpFlag(first) || (n == 1 && first == "wp") ||
      (n == 2 && first == "wp" && isHelpFlag(second))) {
    return reported(helpCommand(Call{"help", {}, none, lookup, out, err, env}),
                    env.name + " help", err, env);
  }
  std::size_t used = 0;
  if (const Command* c = findCommand(words, used)) {
    const std::string command = env.name + " " + std::string(c->words);
    const std::vector<std::string> rest = after(words, used);
    // Every command answers a help flag with its own page.
    if (asksForHelp(rest))
      return printed(out, err, command, CommandPage(*c, env.name));
    return reported(Dispatch(*c, rest, lookup, out, err, env), command, err,
                    env);
  }
  // Reached when no row matched, as in "set --help" or "demo -h". "set format --help" has already
  // been answered with that command's own page.
  if ((first == "set" || first == "demo") && asksForHelp(after(words, 1))) {
    return printed(out, err, env.name + " " + first,
                   familyPage(first, env.name));
  }
  // The refusal names the narrowest part that was understood. "set colour blue" is reported under
  // "set" with the words after it, "wp foo" under "wp" with foo, and another unknown first word
  // under the program's name alone.
  std::string command = env.name;
  std::string problem = absl::StrFormat("%s is not a command", Quote(first));
  if (first == "set") {
    command = env.name + " set";
    problem = absl::StrFormat("can set format or download, got %s",
                              Quote(joinedAfter(words, 1)));
  } else if (first == "wp") {
    command = env.name + " wp";
    problem = absl::StrFormat("%s is not a command", Quote(second));
  }
  return reported(Outcome::Refused(problem), command, err, env);
}

}  // namespace zk::desktop
