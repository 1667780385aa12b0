// The twelve wp listing commands: one handler that parses the options,
// checks them, loads the store settings, opens the store read-only, runs one
// query and prints lines for a person or a table, CSV or JSON.
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_join.h"
#include "apps/desktop/command-line/options.h"
#include "apps/desktop/command-line/program.h"
#include "apps/desktop/command-line/spans.h"
#include "apps/desktop/commands/commands.h"
#include "apps/desktop/commands/words.h"
#include "apps/desktop/flows/chat_names.h"
#include "apps/desktop/output/lines.h"
#include "apps/desktop/output/tables.h"
#include "apps/desktop/settings/records.h"
#include "common/text.h"

namespace zk::desktop {

// The reader of WhatsApp's store, whose name every use would repeat.
namespace wa = read_whatsapp_on_this_computer;

// When --at-least is not given: how long a person has waited before they
// count as waiting, and a message before it counts as unanswered.
inline constexpr absl::Duration kDefaultWaiting = absl::Minutes(15);
inline constexpr absl::Duration kDefaultUnanswered = absl::Hours(24);

namespace {

// What a listing command was asked, its options checked.
struct Request {
  std::string name;        // "zk wp waiting", for refusals
  std::string words;       // the words after the options, joined
  std::string format;      // empty until the saved default is read
  std::int64_t limit = 0;  // from --limit, for the commands that take it
  std::optional<absl::Duration> at_least;
  absl::Duration within;  // from --within, likewise
  std::string chat;       // as typed, then the chat ID it resolved to
  bool missed_only = false;
};

// The result of one run, ready to print either way.
struct Output {
  std::vector<std::string> lines;
  Table t;
};

// What a row's question runs against.
struct Query {
  const LookCommand& entry;
  const Context& ctx;
  wa::Look& look;
  const Request& r;
  absl::Time now;
  absl::TimeZone zone;
  bool text;                 // lines for a person; else a table
  std::string_view account;  // the country of numbers typed without one
};

using Question = Result<Output> (*)(const Query& q);

}  // namespace

// The options a listing command may take, as flags.
enum ListOption : unsigned {
  kLimit = 1,
  kWithin = 2,
  kAtLeast = 4,
  kChat = 8,
  kMissed = 16,
};

// What a listing command does with the words after its options.
enum class Words {
  kNone,      // takes none
  kOptional,  // may take some (find: no words lists every chat)
  kNeeded,    // needs some: the refusal says what
  kChat,      // needs some, and they name the chat
};

// A listing command: its words, the options it accepts, its words rule (and
// the refusal when it needs words and has none), for those that list chats
// the words of their count line, its question, and its line in the main
// help. A constant table, so that nothing is built before a command runs.
struct LookCommand {
  std::string_view words;
  unsigned options = 0;
  Words takes = Words::kNone;
  std::string_view needs_words;
  const char* one = nullptr;
  const char* many = nullptr;
  Question run = nullptr;
  std::string_view usage;
  std::string_view summary;
  Listed listed = Listed::kReading;
  std::string_view example = {};  // after "zarnik ", for its own page
};

namespace {

// The chat-listing questions share their printing: lines with a count line
// (and the window it covers), or the chat table.
Result<Output> chatOutput(const Query& q,
                          const Result<std::vector<wa::ChatLine>>& chats,
                          absl::Duration note_window,
                          const std::string& threshold_note = "") {
  if (!chats.Ok()) return chats.Error();
  Output o;
  if (!q.text) {
    o.t = ChatTable(*chats, q.zone, q.now, q.r.limit);
    return o;
  }
  o.lines = ChatLines(*chats, q.now, q.r.limit,
                      CountLine(static_cast<std::int64_t>(chats->size()),
                                q.entry.one, q.entry.many) +
                          WindowNote(note_window, q.r.name));
  o.lines.back() += threshold_note;
  return o;
}

Result<Output> newChats(const Query& q) {
  return chatOutput(q, q.look.New(q.ctx), absl::ZeroDuration());
}

Result<Output> chatsFound(const Query& q) {
  Result<ChatsAnswer> found =
      desktop::FindChats(q.ctx, q.look, q.r.words, q.account);
  if (!found.Ok()) return found.Error();
  if (const ChatProblem* p = std::get_if<ChatProblem>(&*found)) {
    return ChatProblemError(*p, NameIn(q.r.name));
  }
  return chatOutput(q, std::get<std::vector<wa::ChatLine>>(*found),
                    absl::ZeroDuration());
}

// What labels and labelled say on a WhatsApp that keeps no labels.
constexpr std::string_view kNoLabels =
    "This WhatsApp keeps no labels: labels are a WhatsApp Business feature.";

Result<Output> labelledChats(const Query& q) {
  Result<std::vector<wa::ChatLine>> chats = q.look.Labelled(q.ctx, q.r.words);
  if (!chats.Ok() && chats.Error().Is(wa::ErrNoLabelStore)) {
    Result<Output> o =
        chatOutput(q, std::vector<wa::ChatLine>(), absl::ZeroDuration());
    if (o.Ok() && q.text) o->lines = {std::string(kNoLabels)};
    return o;
  }
  return chatOutput(q, chats, absl::ZeroDuration());
}

// Said under a list that the default --at-least left people out of.
std::string thresholdNote(const Query& q, std::string_view how,
                          absl::Duration d) {
  if (q.r.at_least) return "";
  return absl::StrFormat(". Only those %s %s or more; --at-least 0 for all",
                         how, Window(d));
}

Result<Output> waitingChats(const Query& q) {
  return chatOutput(
      q,
      q.look.Waiting(q.ctx, q.now, q.r.at_least.value_or(kDefaultWaiting),
                     q.r.within),
      q.r.within, thresholdNote(q, "waiting", kDefaultWaiting));
}

Result<Output> unansweredChats(const Query& q) {
  return chatOutput(
      q,
      q.look.Unanswered(q.ctx, q.now, q.r.at_least.value_or(kDefaultUnanswered),
                        q.r.within),
      q.r.within, thresholdNote(q, "unanswered for", kDefaultUnanswered));
}

Result<Output> archivedChats(const Query& q) {
  return chatOutput(q, q.look.ArchivedStillActive(q.ctx, q.now, q.r.within),
                    q.r.within);
}

// The count line of a list asked for one row more than its limit, so that
// the row's presence says the limit left rows out (no second count).
std::string limitedCount(const Query& q, std::int64_t n, const char* one,
                         const char* many, bool more) {
  std::string line = CountLine(n, one, many);
  if (more) {
    line +=
        absl::StrFormat(", the newest; more with --limit %d", q.r.limit * 4);
  }
  return line;
}

// `m` holds at most one row more than the limit: dropped (the oldest, at
// the front when `oldest_first`), and said in the count line.
Result<Output> messageOutput(const Query& q,
                             Result<std::vector<wa::MessageLine>> m,
                             bool across_chats, bool oldest_first) {
  if (!m.Ok()) return m.Error();
  const bool more = static_cast<std::int64_t>(m->size()) > q.r.limit;
  if (more) {
    if (oldest_first) {
      m->erase(m->begin());
    } else {
      m->pop_back();
    }
  }
  Output o;
  if (q.text) {
    o.lines = MessageLines(*m, q.zone, q.now, {across_chats, q.r.words});
    o.lines.push_back(limitedCount(q, static_cast<std::int64_t>(m->size()),
                                   "message", "messages", more));
  } else {
    o.t = MessageTable(*m, q.zone);
  }
  return o;
}

Result<Output> readChat(const Query& q) {
  return messageOutput(q, q.look.Read(q.ctx, q.r.chat, q.r.limit + 1), false,
                       true);
}

Result<Output> searchMessages(const Query& q) {
  return messageOutput(
      q, q.look.Search(q.ctx, q.r.words, q.r.chat, q.r.limit + 1), true, false);
}

Result<Output> countByKind(const Query& q) {
  Result<std::map<std::string, std::int64_t>> counts =
      q.look.CountByKind(q.ctx, q.r.chat);
  if (!counts.Ok()) return counts.Error();
  Output o;
  o.t.columns = {"kind", "messages"};
  // Text in the order of the names it shows; the table in its own.
  std::vector<std::pair<std::string, std::int64_t>> shown;
  for (const auto& [kind, n] : *counts) {
    shown.emplace_back(wa::ShownKindName(kind), n);
    o.t.rows.push_back({kind, absl::StrCat(n)});
  }
  std::stable_sort(shown.begin(), shown.end());
  for (const auto& [name, n] : shown) {
    o.lines.push_back(absl::StrFormat("%8d  %s", n, name));
  }
  return o;
}

Result<Output> calls(const Query& q) {
  Result<std::vector<wa::CallLine>> calls =
      q.look.Calls(q.ctx, q.r.missed_only, q.r.limit + 1);
  if (!calls.Ok()) return calls.Error();
  const bool more = static_cast<std::int64_t>(calls->size()) > q.r.limit;
  if (more) calls->pop_back();
  Output o;
  o.t.columns = {"at",      "direction", "missed", "video",
                 "seconds", "who",       "who_ids"};
  for (const wa::CallLine& c : *calls) {
    o.lines.push_back(FormatCallLine(q.zone, q.now, c));
    o.t.rows.push_back({Rfc3339(c.at, q.zone),
                        c.incoming ? "incoming" : "outgoing",
                        c.missed ? "true" : "false", c.video ? "true" : "false",
                        absl::StrCat(c.seconds), absl::StrJoin(c.names, ", "),
                        absl::StrJoin(c.people, ",")});
  }
  o.lines.push_back(limitedCount(q, static_cast<std::int64_t>(calls->size()),
                                 "call", "calls", more));
  return o;
}

Result<Output> labels(const Query& q) {
  Result<std::vector<wa::LabelLine>> labels = q.look.Labels(q.ctx);
  Output o;
  o.t.columns = {"label", "chats"};
  if (!labels.Ok() && labels.Error().Is(wa::ErrNoLabelStore)) {
    o.lines.push_back(std::string(kNoLabels));
    return o;
  }
  if (!labels.Ok()) return labels.Error();
  for (const wa::LabelLine& l : *labels) {
    o.lines.push_back(absl::StrFormat("%s \u00b7 %s", l.name,
                                      CountLine(l.chats, "chat", "chats")));
    o.t.rows.push_back({l.name, absl::StrCat(l.chats)});
  }
  if (labels->empty()) {
    o.lines.push_back(
        "This WhatsApp has no labels. Labels are a WhatsApp Business "
        "feature.");
  }
  return o;
}

Result<Output> newCustomers(const Query& q) {
  Result<std::vector<wa::NewChat>> fresh =
      q.look.NewCustomers(q.ctx, q.now, q.r.within);
  if (!fresh.Ok()) return fresh.Error();
  Output o;
  o.t.columns = {"chat_id", "name", "first_at", "messages"};
  const std::size_t shown =
      std::min<std::size_t>(fresh->size(), static_cast<std::size_t>(q.r.limit));
  for (std::size_t i = 0; i < shown; ++i) {
    const wa::NewChat& c = (*fresh)[i];
    o.lines.push_back(absl::StrFormat(
        "%8s  %s \u00b7 first message %s \u00b7 %s", Age(q.now - c.first_at),
        DisplayName(c.name, c.phone.empty() ? c.id : c.phone),
        ShortDate(c.first_at, q.zone, q.now),
        CountLine(c.messages, "message", "messages")));
    o.t.rows.push_back(
        {c.id, c.name, Rfc3339(c.first_at, q.zone), absl::StrCat(c.messages)});
  }
  std::string count = CountLine(static_cast<std::int64_t>(fresh->size()),
                                "chat started", "chats started") +
                      WindowNote(q.r.within, q.r.name);
  if (fresh->size() > shown) {
    count += absl::StrFormat(" (showing %d; add --limit %d for all)", q.r.limit,
                             fresh->size());
  }
  o.lines.push_back(std::move(count));
  return o;
}

// The listing commands, in the order of the command table and the help.
constexpr LookCommand kLookCommands[] = {
    {"wp waiting", kAtLeast | kWithin | kLimit, Words::kNone, "",
     "person waiting for your answer", "people waiting for your answer",
     waitingChats, "", "who is waiting for your answer, and how long",
     Listed::kReading, "wp waiting --at-least 2h"},
    {"wp unanswered", kAtLeast | kWithin | kLimit, Words::kNone, "",
     "person has not answered you", "people have not answered you",
     unansweredChats, "", "who has not answered you", Listed::kReading,
     "wp unanswered --within 30d"},
    {"wp new", kLimit, Words::kNone, "", "chat", "chats", newChats, "",
     "chats with unread messages", Listed::kReading, "wp new"},
    {"wp find", kLimit, Words::kOptional, "", "chat", "chats", chatsFound,
     "NAME", "find a contact or chat", Listed::kReading,
     "wp find \"+972 51-003-1676\""},
    {"wp read", kLimit, Words::kChat, "needs the name or number of a chat",
     nullptr, nullptr, readChat, "NAME", "read a chat", Listed::kReading,
     "wp read dana --limit 200"},
    {"wp search", kChat | kLimit, Words::kNeeded,
     "needs the words to search for", nullptr, nullptr, searchMessages, "WORDS",
     "search your messages", Listed::kReading,
     "wp search blue boxes --chat dana"},
    {"wp calls", kMissed | kLimit, Words::kNone, "", nullptr, nullptr, calls,
     "", "calls; add --missed for missed calls only", Listed::kReading,
     "wp calls --missed"},
    {"wp new-customers", kWithin | kLimit, Words::kNone, "", nullptr, nullptr,
     newCustomers, "", "chats that started this week", Listed::kReading,
     "wp new-customers --within 30d"},
    {"wp labels", 0, Words::kNone, "", nullptr, nullptr, labels, "",
     "your labels; zarnik wp labelled LABEL for the chats under one",
     Listed::kReading, "wp labels"},
    {"wp labelled", kLimit, Words::kNeeded, "needs the name of a label", "chat",
     "chats", labelledChats, "LABEL", "the chats under one label", Listed::kNo,
     "wp labelled VIP"},
    {"wp archived", kWithin | kLimit, Words::kNone, "",
     "chat archived and still active", "chats archived and still active",
     archivedChats, "", "archived chats that are still active",
     Listed::kReading, "wp archived"},
    {"wp count", kChat, Words::kNone, "", nullptr, nullptr, countByKind, "",
     "messages by type", Listed::kReading, "wp count --chat dana"},
};

// A length of time, such as 2h, 3d or 8w, or empty: the row's check words
// its examples.
std::string lengthProblem(std::string_view name, std::string_view value,
                          std::string_view examples) {
  if (LengthOfTime(std::string(value)).Ok()) return "";
  return absl::StrFormat("--%s must be a length of time such as %s, got %s",
                         name, examples, Quote(value));
}
std::string checkAtLeast(std::string_view name, std::string_view value) {
  return lengthProblem(name, value, "2h or 3d");
}

constexpr TextOption kAtLeastOption{
    "at-least", "",
    "how long the last message has gone without an answer, such as 2h or 3d",
    checkAtLeast};
constexpr TextOption kChatOption{
    .name = "chat",
    .fallback = "",
    .help = "limit to one chat: a name, a number or a chat ID",
    .value = "NAME"};
constexpr OnOffOption kMissedOption{"missed", "list missed calls only"};

// Whether an option's name is a format's short form (--csv).
bool isFormat(std::string_view name) {
  const auto& all = settings::kOutputFormats;
  return std::ranges::find(all, name) != std::end(all);
}

// The one format asked for among --format and its short forms, in the
// order typed: an unknown format, or two different ones, are refused.
std::string oneFormat(const OptionSet& set) {
  std::string format;
  std::string format_given;
  for (const OptionSet::Occurrence& o : set.Occurrences()) {
    if (o.name != "format" && !isFormat(o.name)) continue;
    const std::string f = o.name == "format" ? o.value : o.name;
    const std::string given =
        o.name == "format" ? "--format " + o.value : "--" + o.name;
    if (!isFormat(f)) {
      return absl::StrFormat("--format must be %s, got %s",
                             settings::OneOf(settings::kOutputFormats),
                             Quote(f));
    }
    if (format.empty()) {
      format = f;
      format_given = given;
    } else if (f != format) {
      return absl::StrFormat("choose one format, not both %s and %s",
                             format_given, given);
    }
  }
  return "";
}

// The format asked for (checked by oneFormat); empty when none was.
std::string chosenFormat(const OptionSet& set) {
  for (const OptionSet::Occurrence& o : set.Occurrences()) {
    if (o.name == "format") return o.value;
    if (isFormat(o.name)) return o.name;
  }
  return "";
}

// A listing command's options on `set`, in the order their values are
// checked: the format, --limit, --at-least, --within.
void lookOptions(OptionSet& set, const LookCommand& entry) {
  set.TextAction("format",
                 "text for a person, or table, csv or json for a program; the "
                 "saved default when not given",
                 [](const std::string&) { return std::string(); });
  for (std::string_view each : settings::kOutputFormats) {
    const std::string f(each);
    set.OnOffAction(f, "the same as --format " + f, [f](const std::string& v) {
      if (v == "true") return std::string();
      return absl::StrFormat("--%s takes no value, got %s", f, Quote(v));
    });
  }
  set.Add(oneFormat);
  if (entry.options & kLimit) set.Add(kLimitOption);
  if (entry.options & kAtLeast) set.Add(kAtLeastOption);
  if (entry.options & kWithin) set.Add(kWithinOption);
  if (entry.options & kChat) set.Add(kChatOption);
  if (entry.options & kMissed) set.Add(kMissedOption);
}

// The request of one listing command line, its options parsed and checked
// by the command line.
Request request(const Call& c, const LookCommand& entry) {
  const OptionSet& set = c.options;
  Request r;
  r.name = c.Name();
  r.words = JoinWords(c.words);
  r.format = chosenFormat(set);
  if (entry.options & kLimit) r.limit = set.Get(kLimitOption);
  if (entry.options & kAtLeast && !set.Get(kAtLeastOption).empty()) {
    r.at_least = *LengthOfTime(set.Get(kAtLeastOption));
  }
  if (entry.options & kWithin) r.within = *LengthOfTime(set.Get(kWithinOption));
  if (entry.options & kChat) r.chat = set.Get(kChatOption);
  if (entry.options & kMissed) r.missed_only = set.Get(kMissedOption);
  if (entry.takes == Words::kChat) r.chat = r.words;
  return r;
}

// The saved output format, for a request that named none; nothing when it
// is set, else the problem.
std::optional<Outcome> savedFormat(const Call& c, Request& r) {
  if (!r.format.empty()) return std::nullopt;
  Result<std::string> saved = settings::OutputFormat(c.lookup);
  if (!saved.Ok()) {
    const settings::Value v = c.lookup(settings::kOutputFormat.name);
    // A set command cannot help while the environment wins over the file.
    const std::string fix =
        v.from_environment
            ? absl::StrFormat(
                  " in the environment, which is not %s. Fix it there: "
                  "unset %s, or set it to text",
                  settings::OneOf(settings::kOutputFormats),
                  settings::kOutputFormat.name)
            : absl::StrFormat(
                  ", which is not %s. Fix it with: %s set format %s",
                  settings::OneOf(settings::kOutputFormats), c.env.name,
                  "text");
    return Outcome::ProgramFailed(
        Error::New(absl::StrFormat("%s is %s%s", settings::kOutputFormat.name,
                                   Quote(TrimSpace(v.value)), fix)),
        kExitUsage);
  }
  r.format = *saved;
  return std::nullopt;
}

// Prints lines for a person (nothing a store holds reaches the terminal as
// a control character) or the table in the format asked for.
Result<void> printOutput(const Call& c, const Request& r, const Output& o) {
  if (r.format != "text") return Print(o.t, c.out, r.format);
  std::string all;
  for (const std::string& l : o.lines) all += l + "\n";
  return WriteOut(c.out, Visible(all, LineFeeds::kKeep));
}

}  // namespace

std::string CheckWithin(std::string_view name, std::string_view value) {
  return lengthProblem(name, value, "12h, 30d or 8w, or 0 for no limit");
}

Outcome WhatsAppLook(const Call& c) {
  // Dispatch hands every listing command its row's question.
  const LookCommand& entry = *c.look;
  Request r = request(c, entry);
  if (std::optional<Outcome> problem = savedFormat(c, r)) return *problem;

  Result<settings::StoreSettings> store = settings::LoadWhatsAppStore(c.lookup);
  if (!store.Ok()) return Outcome::Configuration(store.Error(), true);
  Result<std::unique_ptr<wa::Look>> opened = wa::OpenLook(store->store);
  if (!opened.Ok()) {
    return Outcome::ProgramFailed(Error::WithCause(
        StoreOpenMessage(opened.Error(), c.env.name), opened.Error()));
  }
  const Context ctx = Context::Background().WithTimeout(c.env.look_timeout);
  std::string note;
  if (!r.chat.empty()) {
    Result<ChatAnswer> resolved =
        ResolveChat(ctx, **opened, r.chat, store->account);
    if (!resolved.Ok()) return Outcome::Failed(resolved.Error());
    if (const ChatProblem* p = std::get_if<ChatProblem>(&*resolved)) {
      return Outcome::Failed(ChatProblemError(*p, c.env.name));
    }
    const ChatFound& found = std::get<ChatFound>(*resolved);
    note = OtherChatsNote(found.same_number);
    r.chat = found.id;
  }
  const Query q{entry,         ctx,         **opened,           r,
                c.env.clock(), store->zone, r.format == "text", store->account};
  Result<Output> o = entry.run(q);
  if (o.Ok()) {
    if (Result<void> w = printOutput(c, r, *o); !w.Ok()) o = w.Error();
  }
  Outcome done = o.Ok() ? Outcome::Done() : Outcome::Failed(o.Error());
  if (!note.empty()) done.Note(note);
  return done;
}

namespace {

void listingOptions(OptionSet& set, const Command& row) {
  lookOptions(set, *row.look);
}

// What the listing commands read: the store, its zone, the salesperson's
// number (the country of numbers typed without one) and the saved format.
constexpr const settings::Setting* kListingReads[] = {
    &settings::kWhatsAppStore, &settings::kTimeZone,
    &settings::kWhatsAppAccount, &settings::kOutputFormat};

// A listing row's words rule, from the listing table's.
WordsRule wordsRule(const LookCommand& l) {
  switch (l.takes) {
    case Words::kNone:
      return {};
    case Words::kOptional:
      return {.most = WordsRule::kAny};
    case Words::kNeeded:
    case Words::kChat:
      break;
  }
  return {.least = 1, .most = WordsRule::kAny, .none = l.needs_words};
}

}  // namespace

std::string ListingOptionsHelp() {
  const auto example = [](std::string_view name, std::string_view value) {
    return "--" + std::string(name) + " " + std::string(value);
  };
  // The default window in days; a row that holds no whole days shows as is.
  std::string within(kWithinOption.fallback);
  if (Result<absl::Duration> d = LengthOfTime(within);
      d.Ok() && *d % kDay == absl::ZeroDuration()) {
    within = absl::StrCat(*d / kDay);
  }
  // The format switches but the first, plain text, which is the default.
  std::vector<std::string> formats;
  for (std::string_view f : settings::kOutputFormats) {
    formats.push_back("--" + std::string(f));
  }
  const std::string text = formats.front();
  formats.erase(formats.begin());
  struct Line {
    std::string shown;
    std::string does;
  };
  // The options that take a value, each with an example; then the switches.
  const Line with_values[] = {
      {example(kLimitOption.name, "200"),
       absl::StrCat("show more than ", kLimitOption.fallback, " lines")},
      {example(kWithinOption.name, "30d"),
       absl::StrCat("look back 30 days instead of ", within,
                    " (waiting, unanswered, archived, new-customers)")},
      {example(kAtLeastOption.name, "2h"),
       "only people waiting 2 hours or more (waiting, unanswered)"},
      {example(kChatOption.name, kChatOption.value),
       "search or count in one chat"},
  };
  const Line switches[] = {
      {absl::StrJoin(formats, ", "),
       "the same result as a table, as CSV or as JSON, for a program to read"},
      {text, "plain lines again, when another format is the default"},
      {example(kWithinOption.name, "0"), "no time limit"},
  };
  std::string lines;
  for (const Line& l : with_values) {
    absl::StrAppend(&lines, absl::StrFormat("  %-17s%s\n", l.shown, l.does));
  }
  for (const Line& l : switches) {
    absl::StrAppend(&lines, absl::StrFormat("  %-25s%s\n", l.shown, l.does));
  }
  return lines;
}

std::span<const Command> ListingCommands() {
  static const std::vector<Command> kRows = [] {
    std::vector<Command> out;
    for (const LookCommand& l : kLookCommands) {
      out.push_back(Command{.words = l.words,
                            .options = listingOptions,
                            .handler = WhatsAppLook,
                            .usage = l.usage,
                            .summary = l.summary,
                            .listed = l.listed,
                            .look = &l,
                            .example = l.example,
                            .options_at = OptionsAt::kAnywhere,
                            .takes = wordsRule(l),
                            .reads = kListingReads});
    }
    return out;
  }();
  return kRows;
}

}  // namespace zk::desktop
