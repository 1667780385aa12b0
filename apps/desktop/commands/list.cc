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
#include "apps/desktop/cli.h"
#include "apps/desktop/commands/store.h"
#include "apps/desktop/features/read-whatsapp-on-this-computer/age.h"
#include "apps/desktop/options.h"
#include "apps/desktop/output/lines.h"
#include "apps/desktop/output/tables.h"
#include "apps/desktop/process.h"
#include "apps/desktop/settings/records.h"
#include "apps/desktop/spans.h"
#include "common/text.h"

namespace zk::desktop {

inline constexpr std::int64_t defaultLimit = 50;
inline constexpr absl::Duration defaultWaiting = absl::Minutes(15);
inline constexpr absl::Duration defaultUnanswered = absl::Hours(24);
inline constexpr absl::Duration defaultStillActive = absl::Hours(24 * 7);
inline constexpr absl::Duration lookTimeout = absl::Seconds(30);

namespace {

// A listing command: the options it accepts, in order; the refusal when it
// is given no words, for those that need some; and, for those that list
// chats, the words of their count line. A constant table, so that nothing
// is built before a command runs.
struct LookCommand {
  std::string_view name;
  std::array<std::string_view, 3> options;
  std::string_view needs_words;
  const char* one = nullptr;
  const char* many = nullptr;
};

constexpr LookCommand kLookCommands[] = {
    {"find", {"limit"}, "", "chat", "chats"},
    {"read", {"limit"}, "needs the name or number of a chat"},
    {"search", {"chat", "limit"}, "needs the words to search for"},
    {"new", {"limit"}, "", "chat", "chats"},
    {"waiting",
     {"at-least", "within", "limit"},
     "",
     "person waiting for your answer",
     "people waiting for your answer"},
    {"unanswered",
     {"at-least", "within", "limit"},
     "",
     "person has not answered you",
     "people have not answered you"},
    {"archived",
     {"within", "limit"},
     "",
     "chat archived and still active",
     "chats archived and still active"},
    {"count", {"chat"}, ""},
    {"calls", {"missed", "limit"}, ""},
    {"new-customers", {"within", "limit"}, ""},
    {"labels", {}, ""},
    {"labelled", {"limit"}, "needs the name of a label", "chat", "chats"},
};

const LookCommand* findLookCommand(std::string_view name) {
  for (const LookCommand& c : kLookCommands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

void defineOption(OptionSet& set, const std::string& name) {
  if (name == "limit") {
    set.Text(name, "how many lines to print at most", "50");
  } else if (name == "within") {
    set.Text(name,
             "how far back to look, such as 12h, 30d or 8w; 0 for no limit",
             "7d");
  } else if (name == "at-least") {
    set.Text(name,
             "how long the last message has gone without an answer, such as "
             "2h or 3d",
             "");
  } else if (name == "chat") {
    set.Text(name, "limit to one chat: a name, a number or a chat ID", "");
  } else if (name == "missed") {
    set.OnOff(name, "list missed calls only", false);
  }
}

// The result of one run, ready to print either way.
struct Output {
  std::vector<std::string> lines;
  table t;
};

// A positive decimal whole number, or nullopt.
std::optional<std::int64_t> positiveLimit(std::string_view s) {
  std::string_view digits = s;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  std::int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    if (n > (INT64_MAX - (c - '0')) / 10) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (negative || n <= 0) return std::nullopt;
  return n;
}

}  // namespace

bool isLookCommand(const std::string& word) {
  return findLookCommand(word) != nullptr;
}

std::vector<std::string_view> lookCommandNames() {
  std::vector<std::string_view> names;
  for (const LookCommand& c : kLookCommands) names.push_back(c.name);
  return names;
}

void lookOptions(OptionSet& set, std::string_view command,
                 FormatsGiven* chosen) {
  set.TextAction("format",
                 "text for a person, or table, csv or json for a program; the "
                 "saved default when not given",
                 [chosen](const std::string& v) {
                   if (chosen) {
                     chosen->formats.push_back(v);
                     chosen->given.push_back("--format " + v);
                   }
                   return std::string();
                 });
  for (std::string_view each : settings::OutputFormats) {
    const std::string f(each);
    set.OnOffAction(
        f, "the same as --format " + f, [chosen, f](const std::string& v) {
          if (v != "true") {
            return absl::StrFormat("--%s takes no value, got %s", f, Quote(v));
          }
          if (chosen) {
            chosen->formats.push_back(f);
            chosen->given.push_back("--" + f);
          }
          return std::string();
        });
  }
  if (const LookCommand* entry = findLookCommand(command)) {
    for (std::string_view o : entry->options) {
      if (!o.empty()) defineOption(set, std::string(o));
    }
  }
}

int whatsAppLook(const std::string& command,
                 const std::vector<std::string>& args,
                 const settings::Lookup& lookup, std::ostream& out,
                 std::ostream& err) {
  const std::string name = calledAs + " wp " + command;
  OptionSet set(name);
  FormatsGiven chosen;
  lookOptions(set, command, &chosen);
  const std::vector<std::string>& formats = chosen.formats;
  const std::vector<std::string>& given = chosen.given;
  // Dispatch sends only the commands of the table.
  const LookCommand& entry = *findLookCommand(command);
  const auto has = [&](std::string_view o) {
    return std::find(entry.options.begin(), entry.options.end(), o) !=
           entry.options.end();
  };

  auto parsed = parseAnywhere(set, args);
  if (auto* e = std::get_if<ParseError>(&parsed)) {
    return refuseOptions(set, *e, out, err);
  }
  const std::string words =
      JoinWords(std::get<std::vector<std::string>>(parsed));
  if (!entry.needs_words.empty()) {
    if (words.empty()) return refuse(err, name, entry.needs_words);
  } else if (command != "find" && !words.empty()) {
    return refuse(err, name,
                  absl::StrFormat("does not take words, got %s", Quote(words)));
  }

  std::string format;
  std::string format_given;
  for (std::size_t i = 0; i < formats.size(); ++i) {
    const auto& all = settings::OutputFormats;
    if (std::ranges::find(all, formats[i]) == std::end(all)) {
      return refuse(err, name,
                    absl::StrFormat("--format must be %s, got %s",
                                    settings::oneOf(all), Quote(formats[i])));
    }
    if (format.empty()) {
      format = formats[i];
      format_given = given[i];
    } else if (formats[i] != format) {
      return refuse(err, name,
                    absl::StrFormat("choose one format, not both %s and %s",
                                    format_given, given[i]));
    }
  }

  std::int64_t limit = defaultLimit;
  if (has("limit")) {
    std::optional<std::int64_t> n = positiveLimit(set.GetText("limit"));
    if (!n) {
      return refuse(
          err, name,
          absl::StrFormat("--limit must be a whole number above 0, got %s",
                          Quote(set.GetText("limit"))));
    }
    limit = *n;
  }
  std::optional<absl::Duration> at_least;
  if (has("at-least")) {
    const std::string& text = set.GetText("at-least");
    Result<absl::Duration> d = span(text);
    if (!d.ok()) {
      return refuse(
          err, name,
          absl::StrFormat("--at-least must be a length of time such as "
                          "2h or 3d, got %s",
                          Quote(text)));
    }
    if (!text.empty()) at_least = *d;
  }
  absl::Duration within = defaultStillActive;
  if (has("within")) {
    const std::string& text = set.GetText("within");
    Result<absl::Duration> d = span(text);
    if (!d.ok()) {
      return refuse(err, name,
                    absl::StrFormat("--within must be a length of time such as "
                                    "12h, 30d or 8w, or 0 for no limit, got %s",
                                    Quote(text)));
    }
    within = *d;
  }

  if (format.empty()) {
    Result<std::string> saved = settings::OutputFormat(lookup);
    if (!saved.ok()) {
      err << absl::StrFormat(
          "%s: %s is %s, which is not %s. Fix it with: %s set format %s\n",
          calledAs, "ZARNIK_OUTPUT_FORMAT",
          Quote(TrimSpace(lookup("ZARNIK_OUTPUT_FORMAT").value)),
          settings::oneOf(settings::OutputFormats), calledAs, "text");
      return exitUsage;
    }
    format = *saved;
  }

  Result<settings::StoreSettings> store = settings::LoadWhatsAppStore(lookup);
  if (!store.ok()) return storeConfigurationProblem(err, store.error());
  Result<std::unique_ptr<read_whatsapp_on_this_computer::Look>> opened =
      read_whatsapp_on_this_computer::OpenLook(store->store);
  if (!opened.ok()) {
    err << absl::StrFormat("%s: %s\n", calledAs, opened.error().Message());
    return exitFailed;
  }
  read_whatsapp_on_this_computer::Look& look = **opened;

  const Context ctx =
      Context::Background().WithTimeout(absl::ToChronoNanoseconds(lookTimeout));
  const absl::Time now = clock();
  const absl::TimeZone zone = store->zone;
  const auto fail = [&](const Error& e) {
    err << absl::StrFormat("%s wp %s: %s\n", calledAs, command, e.Message());
    return exitFailed;
  };

  std::string chat = command == "read" ? words
                     : has("chat")     ? set.GetText("chat")
                                       : "";
  if (!chat.empty()) {
    Result<std::string> id = resolveChat(ctx, look, chat);
    if (!id.ok()) return fail(id.error());
    chat = *id;
  }

  const bool text = format == "text";
  Output o;
  if (entry.one != nullptr) {
    Result<std::vector<read_whatsapp_on_this_computer::ChatLine>> chats =
        Error::New("");
    absl::Duration note_window = absl::ZeroDuration();
    if (command == "new") {
      chats = look.New(ctx);
    } else if (command == "find") {
      chats = look.Find(ctx, words);
    } else if (command == "labelled") {
      chats = look.Labelled(ctx, words);
    } else if (command == "waiting") {
      chats = look.Waiting(ctx, now, at_least.value_or(defaultWaiting), within);
      note_window = within;
    } else if (command == "unanswered") {
      chats = look.Unanswered(ctx, now, at_least.value_or(defaultUnanswered),
                              within);
      note_window = within;
    } else {
      chats = look.ArchivedStillActive(ctx, now, within);
      note_window = within;
    }
    if (!chats.ok()) return fail(chats.error());
    if (text) {
      o.lines = chatLines(*chats, now, limit,
                          countLine(static_cast<std::int64_t>(chats->size()),
                                    entry.one, entry.many) +
                              windowNote(note_window, command));
    } else {
      o.t = chatTable(*chats, zone, now, limit);
    }
  } else if (command == "read" || command == "search") {
    Result<std::vector<read_whatsapp_on_this_computer::MessageLine>> m =
        command == "read" ? look.Read(ctx, chat, limit)
                          : look.Search(ctx, words, chat, limit);
    if (!m.ok()) return fail(m.error());
    if (text) {
      o.lines = messageLines(*m, zone, command == "search");
    } else {
      o.t = messageTable(*m, zone);
    }
  } else if (command == "count") {
    Result<std::map<std::string, std::int64_t>> counts =
        look.CountByKind(ctx, chat);
    if (!counts.ok()) return fail(counts.error());
    o.t.columns = {"kind", "messages"};
    for (const auto& [kind, n] : *counts) {
      o.lines.push_back(absl::StrFormat("%8d  %s", n, kind));
      o.t.rows.push_back({kind, absl::StrCat(n)});
    }
  } else if (command == "calls") {
    Result<std::vector<read_whatsapp_on_this_computer::CallLine>> calls =
        look.Calls(ctx, set.GetOnOff("missed"), limit);
    if (!calls.ok()) return fail(calls.error());
    o.t.columns = {"at",      "direction", "missed", "video",
                   "seconds", "who",       "who_ids"};
    for (const read_whatsapp_on_this_computer::CallLine& c : *calls) {
      o.lines.push_back(callLine(zone, c));
      o.t.rows.push_back(
          {rfc3339(c.at, zone), c.incoming ? "incoming" : "outgoing",
           c.missed ? "true" : "false", c.video ? "true" : "false",
           absl::StrCat(c.seconds), absl::StrJoin(c.names, ", "),
           absl::StrJoin(c.people, ",")});
    }
    o.lines.push_back(
        countLine(static_cast<std::int64_t>(calls->size()), "call", "calls"));
  } else if (command == "labels") {
    Result<std::vector<read_whatsapp_on_this_computer::LabelLine>> labels =
        look.Labels(ctx);
    if (!labels.ok()) return fail(labels.error());
    o.t.columns = {"label", "chats"};
    for (const read_whatsapp_on_this_computer::LabelLine& l : *labels) {
      o.lines.push_back(absl::StrFormat("%s \u00b7 %s", l.name,
                                        countLine(l.chats, "chat", "chats")));
      o.t.rows.push_back({l.name, absl::StrCat(l.chats)});
    }
    if (labels->empty()) {
      o.lines.push_back(
          "This WhatsApp has no labels. Labels are a WhatsApp Business "
          "feature.");
    }
  } else {  // new-customers
    Result<std::vector<read_whatsapp_on_this_computer::NewChat>> fresh =
        look.NewCustomers(ctx, now, within);
    if (!fresh.ok()) return fail(fresh.error());
    o.t.columns = {"chat_id", "name", "first_at", "messages"};
    const std::size_t shown =
        std::min<std::size_t>(fresh->size(), static_cast<std::size_t>(limit));
    for (std::size_t i = 0; i < shown; ++i) {
      const read_whatsapp_on_this_computer::NewChat& c = (*fresh)[i];
      o.lines.push_back(absl::StrFormat(
          "%8s  %s \u00b7 first message %s \u00b7 %s",
          read_whatsapp_on_this_computer::Age(now - c.first_at),
          displayName(c.name, c.id), shortDate(c.first_at, zone),
          countLine(c.messages, "message", "messages")));
      o.t.rows.push_back(
          {c.id, c.name, rfc3339(c.first_at, zone), absl::StrCat(c.messages)});
    }
    std::string count = countLine(static_cast<std::int64_t>(fresh->size()),
                                  "chat started", "chats started") +
                        windowNote(within, command);
    if (fresh->size() > shown) {
      count += absl::StrFormat(" (showing %d; add --limit %d for all)", limit,
                               fresh->size());
    }
    o.lines.push_back(std::move(count));
  }

  if (text) {
    std::string all;
    for (const std::string& l : o.lines) all += l + "\n";
    // Lines for a person: nothing a store holds reaches the terminal as a
    // control character.
    if (Result<void> r = writeOut(out, visible(all, LineFeeds::kKeep));
        !r.ok()) {
      return fail(r.error());
    }
    return exitOK;
  }
  if (Result<void> r = print(o.t, out, format); !r.ok()) return fail(r.error());
  return exitOK;
}

}  // namespace zk::desktop
