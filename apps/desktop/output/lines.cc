/*
 * Turns chats, messages and calls read from WhatsApp's store into the lines of text the listing
 * commands print. Text from the store passes through Visible, which replaces control characters,
 * and names and message text mostly through Isolate, which adds direction marks on top. The name
 * functions pick what to call a chat or person, and OneLine and AroundMatch shorten a message to
 * one line. ChatLines, MessageLines and FormatCallLine put these pieces together. Nothing is kept
 * between calls: the zone and the current time are passed in, so the same input gives the same
 * lines.
 */
#include "apps/desktop/output/lines.h"

#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_join.h"
#include "apps/desktop/command-line/spans.h"
#include "common/fold.h"
#include "common/phone.h"
#include "common/text.h"

namespace zk::desktop {

// The reader of WhatsApp's store, whose name every use would repeat.
namespace wa = read_whatsapp_on_this_computer;

namespace {

// Isolate puts these three marks around text. ShownWidth skips the same three code points, so a
// mark added here must be added there too, or the indents in MessageLines come out too wide.
constexpr std::string_view kFSI = "\u2068";
constexpr std::string_view kPDI = "\u2069";
constexpr std::string_view kLRM = "\u200e";
constexpr UScriptCode kRightToLeft[] = {USCRIPT_HEBREW, USCRIPT_ARABIC,
                                        USCRIPT_SYRIAC, USCRIPT_THAANA};

// Goes by the script of the character, so ASCII digits, spaces and punctuation do not count as
// right-to-left. A failed ICU lookup counts as left-to-right.
bool isRightToLeft(char32_t r) {
  UErrorCode err = U_ZERO_ERROR;
  const UScriptCode s = uscript_getScript(static_cast<UChar32>(r), &err);
  if (U_FAILURE(err)) return false;
  for (UScriptCode want : kRightToLeft) {
    if (s == want) return true;
  }
  return false;
}

// Indexed with month() - 1, since civil months run from 1 to 12.
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

// Zero takes the plural, as in "0 chats"; the singular is for exactly 1.
std::string CountLine(std::int64_t n, std::string_view one,
                      std::string_view many) {
  if (n == 1) return absl::StrFormat("1 %s", one);
  return absl::StrFormat("%d %s", n, many);
}

std::string Visible(std::string_view text, LineFeeds feeds) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Rune r = DecodeRune(text, i);
    if (!r.valid || (r.rune >= 0x80 && r.rune <= 0x9f)) {
      // A stray byte or a C1 control: some terminals read 0x9b as the
      // start of an escape sequence.
      out += "\ufffd";
    } else if (r.rune == '\n' && feeds == LineFeeds::kKeep) {
      out += '\n';
    } else if (r.rune < 0x20) {
      // Each control character has its picture at the same offset in that block: ESC, 0x1b,
      // becomes U+241B. A line feed that is not kept becomes U+240A.
      AppendRune(out, 0x2400 + r.rune);  // the Control Pictures block
    } else if (r.rune == 0x7f) {
      // DEL has its picture at U+2421, outside the sum above, which would give U+247F.
      out += "\u2421";
    } else {
      out.append(text, i, static_cast<std::size_t>(r.width));
    }
    i += static_cast<std::size_t>(r.width);
  }
  return out;
}

// One right-to-left character anywhere is enough to wrap the whole text; other text gets no marks.
// The isolate keeps the text from reordering what stands around it, and the left-to-right mark
// after it keeps following digits and punctuation in left-to-right order.
std::string Isolate(std::string_view raw) {
  const std::string text = Visible(raw);
  for (std::size_t i = 0; i < text.size();) {
    const Rune r = DecodeRune(text, i);
    if (r.valid && isRightToLeft(r.rune)) {
      return std::string(kFSI) + std::string(text) + std::string(kPDI) +
             std::string(kLRM);
    }
    i += r.width;
  }
  return std::string(text);
}

// Counts runes, a stray byte as one, and leaves out the marks from Isolate, which take no room on
// the screen. The byte size would not do for an indent: each of those marks is three bytes in
// UTF-8.
std::size_t ShownWidth(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Rune r = DecodeRune(text, i);
    if (!(r.valid &&
          (r.rune == 0x2068 || r.rune == 0x2069 || r.rune == 0x200E))) {
      ++n;
    }
    i += r.width;
  }
  return n;
}

// Works in two passes: line breaks become " / " and tabs become blanks, then runs of white space
// shrink to one blank. "a\n\nb" comes out as "a / / b". The cut is made when a further visible
// rune turns up after kMaxTextRunes, so trailing blanks alone do not bring the "…".
std::string OneLine(std::string_view text) {
  std::string flat;
  flat.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      flat += " / ";
    } else if (c == '\r' || c == '\t') {
      flat += ' ';
    } else {
      flat += c;
    }
  }
  std::string out;
  out.reserve(flat.size());
  std::size_t runes = 0;
  bool pending_space = false;
  for (std::size_t i = 0; i < flat.size();) {
    const Rune r = DecodeRune(flat, i);
    if (r.valid && IsSpace(r.rune)) {
      // A blank is held back until a visible rune follows it, which drops blanks at both ends of
      // the text.
      pending_space = !out.empty();
      i += r.width;
      continue;
    }
    if (pending_space) {
      if (runes == kMaxTextRunes) return out + "\u2026";
      out += ' ';
      ++runes;
      pending_space = false;
    }
    if (runes == kMaxTextRunes) return out + "\u2026";
    out.append(flat, i, r.width);
    ++runes;
    i += r.width;
  }
  return out;
}

// Falls back from the name to the phone number in the chat ID, and then to the ID itself. A name
// of blanks counts as no name.
std::string DisplayName(std::string_view name, std::string_view chat_id) {
  if (!TrimSpace(name).empty()) return Isolate(name);
  const std::string suffix = "@" + std::string(wa::kPersonSuffix);
  // The size is tested first because the subtraction is unsigned: for a shorter ID it would wrap
  // around and substr would throw. Once the suffix matches, the ID is sure to hold an "@" for
  // find.
  if (chat_id.size() >= suffix.size() &&
      chat_id.substr(chat_id.size() - suffix.size()) == suffix &&
      wa::IsNumber(chat_id.substr(0, chat_id.find('@')))) {
    return ShowPhoneNumber(chat_id.substr(0, chat_id.find('@')));
  }
  return Visible(chat_id);
}

// A name may be a phone number standing in for one; it is then formatted like the numbers
// DisplayName shows. A lone "+" stays a name.
std::string PersonName(std::string_view name) {
  if (name.size() > 1 && name[0] == '+' && wa::IsNumber(name)) {
    return ShowPhoneNumber(name);
  }
  return Isolate(name);
}

// The chat's own name wins, then the push name, then what DisplayName makes of the ID. The "~"
// sets a push name apart from a chat's own name.
std::string ChatName(std::string_view name, std::string_view push_name,
                     std::string_view chat_id) {
  if (TrimSpace(name).empty() && !TrimSpace(push_name).empty()) {
    return "~" + Isolate(push_name);
  }
  return DisplayName(name, chat_id);
}

namespace {

// The kinds whose text is a caption or a file name, not words of their own.
bool captioned(std::string_view kind) {
  for (int k : {wa::kIndImage, wa::kIndVideo, wa::kIndDocument, wa::kIndPoll,
                wa::kIndGif, wa::kIndViewOncePicture, wa::kIndViewOnceVideo,
                wa::kIndVideoNote, wa::kIndProduct, wa::kIndGroupInvite}) {
    if (kind == wa::KindName(k)) return true;
  }
  return false;
}

std::string kindMark(std::string_view kind) {
  return "[" + wa::ShownKindName(kind) + "]";
}

// A year where it is not `now`'s year, in the zone.
std::string yearIfOther(const absl::CivilSecond& c, absl::TimeZone zone,
                        absl::Time now) {
  // Both years are taken in the same zone, since around New Year one instant falls in different
  // years: 23:30 UTC on December 31 is already January 1 one hour to the east.
  if (c.year() == zone.At(now).cs.year()) return "";
  return absl::StrFormat(" %d", c.year());
}

}  // namespace

std::string Said(std::string_view kind, std::string_view text) {
  if (text.empty()) return kindMark(kind);
  if (captioned(kind)) return kindMark(kind) + " " + Isolate(OneLine(text));
  return Isolate(OneLine(text));
}

// Flattens the text as OneLine does but without its cut, because the match may lie beyond
// kMaxTextRunes. The runes are kept as separate strings so that every position below counts runes,
// not bytes.
std::string AroundMatch(std::string_view text, std::string_view found) {
  // The whole text on one line first, uncut.
  std::string flat;
  for (char c : text)
    flat += c == '\n'                  ? std::string(" / ")
            : (c == '\r' || c == '\t') ? std::string(" ")
                                       : std::string(1, c);
  std::vector<std::string> runes;
  bool pending_space = false;
  for (std::size_t i = 0; i < flat.size();) {
    const Rune r = DecodeRune(flat, i);
    if (r.valid && IsSpace(r.rune)) {
      pending_space = !runes.empty();
    } else {
      if (pending_space) runes.emplace_back(" ");
      pending_space = false;
      runes.push_back(flat.substr(i, r.width));
    }
    i += r.width;
  }
  std::string joined;
  std::vector<std::size_t> starts;  // the byte where each rune starts
  for (const std::string& r : runes) {
    starts.push_back(joined.size());
    joined += r;
  }
  if (runes.size() <= kMaxTextRunes) return joined;
  // Where the first word searched for is, compared as search compares.
  const std::vector<std::string> words = wa::SearchWords(found);
  // The excerpt is placed by the first search word alone; the other words may fall outside it.
  const std::string want = words.empty() ? "" : SearchFold(words[0]);
  std::size_t match = 0;
  for (std::size_t i = 0; !want.empty() && i < runes.size(); ++i) {
    // Folding can change the length of text, so the window takes in more bytes than the word has:
    // for a folded word of 5 bytes it grows until it holds at least 26. Without a match, `match`
    // stays 0 and the excerpt starts at the beginning.
    std::string window;
    for (std::size_t j = i;
         j < runes.size() && window.size() < 2 * want.size() + 16; ++j) {
      window += runes[j];
    }
    if (SearchFold(window).starts_with(want)) {
      match = i;
      break;
    }
  }
  std::size_t first = 0;
  if (match > 0) {
    // A little of what comes before the match, for its sense.
    constexpr std::size_t kBefore = 25;
    first = match > kBefore ? match - kBefore : 0;
  }
  // Room for the text and its "…" marks within maxTextRunes.
  std::size_t room = kMaxTextRunes - (first > 0 ? 1 : 0);
  // With a limit of 100, a text of 300 runes and the match at 110, `first` is 85 and room 99; more
  // text follows, so room drops to 98, and two marks make 100.
  if (first + room < runes.size()) --room;
  // Near the end the window moves back to stay full. With a limit of 100, 120 runes and the match
  // at 110, `first` goes from 85 to 21 and room is 99, which with the leading mark makes 100.
  if (first + room > runes.size()) {
    first = runes.size() > kMaxTextRunes - 1
                ? runes.size() - (kMaxTextRunes - 1)
                : 0;
    room = runes.size() - first;
  }
  std::string out = first > 0 ? "\u2026" : "";
  for (std::size_t i = first; i < first + room && i < runes.size(); ++i) {
    out += runes[i];
  }
  if (first + room < runes.size()) out += "\u2026";
  return out;
}

std::string ShortDate(absl::Time t, absl::TimeZone zone, absl::Time now) {
  const absl::CivilSecond c = zone.At(t).cs;
  return absl::StrFormat("%s %d%s", kMonths[c.month() - 1], c.day(),
                         yearIfOther(c, zone, now));
}

// The day is not padded, so the width varies: "Mar 5 09:07" is one shorter than "Mar 15 09:07".
// Lines set under it need a measured indent.
std::string ShortTime(absl::Time t, absl::TimeZone zone, absl::Time now) {
  const absl::CivilSecond c = zone.At(t).cs;
  return absl::StrFormat("%s %d%s %02d:%02d", kMonths[c.month() - 1], c.day(),
                         yearIfOther(c, zone, now), c.hour(), c.minute());
}

std::string Hhmm(absl::Time t, absl::TimeZone zone) {
  const absl::CivilSecond c = zone.At(t).cs;
  return absl::StrFormat("%02d:%02d", c.hour(), c.minute());
}

std::vector<std::string> ChatLines(const std::vector<wa::ChatLine>& chats,
                                   absl::Time now, std::int64_t limit,
                                   const std::string& count_line) {
  std::vector<std::string> lines;
  const std::size_t n =
      std::min<std::size_t>(chats.size(), static_cast<std::size_t>(limit));
  // One person may have two chats (an old one keyed by the phone number and
  // a newer @lid one) with one name and number: their IDs tell them apart.
  std::map<std::string, int> times;
  for (std::size_t i = 0; i < n; ++i) {
    // The key must be built just as `head` is below, or the lookup there finds no count and the
    // IDs are left out. Only the chats shown are counted, so a namesake past the limit adds no ID.
    ++times[ChatName(chats[i].name, chats[i].push_name, wa::ShownId(chats[i]))];
  }
  for (std::size_t i = 0; i < n; ++i) {
    const wa::ChatLine& c = chats[i];
    std::string head = ChatName(c.name, c.push_name, wa::ShownId(c));
    // Looked up while `head` is still the bare name; the kind and the flags are appended
    // afterwards.
    if (times[head] > 1) head += " \u00b7 " + Visible(c.id);
    if (c.kind != wa::ChatKind::kPerson) {
      head += " \u00b7 " + std::string(wa::ChatKindName(c.kind));
    }
    // A negative count shows as unread too.
    if (c.unread != 0) head += " \u00b7 unread";
    if (c.archived) head += " \u00b7 archived";
    if (c.last_at != wa::kNoTime) {
      lines.push_back(absl::StrFormat("%8s  %s", Age(now - c.last_at), head));
      // Ten blanks match the age column of 8 and its two blanks, so the message starts under the
      // name.
      lines.push_back(absl::StrCat("          ",
                                   c.last_from_me ? "you" : "them", ": ",
                                   Said(c.last_kind, c.last_text)));
    } else {
      lines.push_back(absl::StrFormat("%8s  %s", "", head));
    }
  }
  std::string last = count_line;
  // With 50 chats and a limit of 20 this adds "(showing 20; add --limit 50 for all)".
  if (chats.size() > n) {
    last += absl::StrFormat(" (showing %d; add --limit %d for all)", limit,
                            chats.size());
  }
  lines.push_back(std::move(last));
  return lines;
}

namespace {

// What a notice or a group event says: nobody's words. A group event is
// worded from its type where its meaning is known; in a person's chat it
// never says "group".
std::string noticeText(const wa::MessageLine& m, bool in_group) {
  const bool event = m.kind == wa::KindName(wa::kIndSystem);
  const std::string text = Isolate(OneLine(m.text));
  // Event types are read for system events in a group; everything else shows its own text, or
  // "notice" when it has none.
  if (!event || !in_group) return m.text.empty() ? "notice" : text;
  // A message without an event type gets -1, which ends in the default, "group event".
  switch (m.event_type.value_or(-1)) {
    case 56: {
      // {"previous_subject": ..., "new_subject": ...}
      const nlohmann::json j = nlohmann::json::parse(m.text, nullptr, false);
      // Text that is not JSON gives a discarded value instead of an exception, and is_object
      // refuses it. The string test must come before get, which throws on another type.
      if (j.is_object() && j.contains("new_subject") &&
          j["new_subject"].is_string()) {
        return "group subject: " +
               Isolate(OneLine(j["new_subject"].get<std::string>()));
      }
      return "group subject changed";
    }
    case 1:
      return m.text.empty() ? "group subject changed"
                            : "group subject: " + text;
    case 2:
    case 50:
      return "member added";
    case 3:
      return "member left";
    case 4:
    case 5:
      return "group picture changed";
    case 7:
      return "member removed";
    case 12:
      return "group created";
    case 15:
      return "member joined by link";
    case 17:
    case 22:
      return "group description changed";
    case 23:
      return "member joined by invite";
    case 26:
      return "disappearing messages changed";
    default:
      return "group event";
  }
}

// Notices of any kind: nobody's words, no sender.
bool shownAsNotice(const wa::MessageLine& m) {
  // MessageLines asks this before it works out a sender, so these messages get no label.
  return wa::Notice(m) || m.kind == wa::KindName(wa::kIndDisappearing) ||
         m.kind == wa::KindName(wa::kIndChannelEvent);
}

// The message's own lines, each visible, for a whole message in read.
std::vector<std::string> wholeLines(std::string_view kind,
                                    std::string_view text) {
  std::vector<std::string> out;
  if (text.empty()) return {kindMark(kind)};
  for (std::string_view line : SplitLines(text)) {
    // The "\r" of a CRLF line end is dropped, since Visible would otherwise print its picture,
    // U+240D.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Each line is isolated by itself because an isolate does not reach past the end of a
    // paragraph.
    out.push_back(Isolate(line));
  }
  // The result must have at least one line: the next step writes to out[0], and MessageLines
  // prints the time and sender in front of the first line.
  if (out.empty()) out.push_back("");
  if (captioned(kind)) out[0] = kindMark(kind) + " " + out[0];
  return out;
}

}  // namespace

// Has two layouts. Across chats, each message takes one line with an excerpt around the match and
// the chat in brackets. Otherwise a heading names the chat and messages are printed whole, with
// their reactions.
std::vector<std::string> MessageLines(
    const std::vector<wa::MessageLine>& messages, absl::TimeZone zone,
    absl::Time now, const MessageView& view) {
  std::vector<std::string> lines;
  const auto chat_of = [](const wa::MessageLine& m) {
    return ChatName(m.chat_name, m.chat_push_name,
                    m.chat_phone.empty() ? m.chat_id : m.chat_phone);
  };
  // The heading comes from the first message, so the caller must pass messages of a single chat in
  // this layout.
  if (!view.across_chats && !messages.empty()) {
    lines.push_back("Chat with " + chat_of(messages[0]));
    lines.push_back("");
  }
  for (const wa::MessageLine& m : messages) {
    const std::string chat = chat_of(m);
    const bool in_group = wa::KindOfChat(m.chat_id) == wa::ChatKind::kGroup;
    if (shownAsNotice(m)) {
      std::string line = ShortTime(m.at, zone, now) + "  ";
      if (view.across_chats) line += "[" + chat + "] ";
      lines.push_back(line + "\u00b7 " + noticeText(m, in_group));
      continue;
    }
    std::string label;
    if (m.from == "me") {
      label = "You";
    } else if (wa::KindOfChat(m.chat_id) == wa::ChatKind::kPerson ||
               m.from == wa::Handle(m.chat_id)) {
      label = chat;  // a person's chat, or a channel's own posts
    } else {
      label = PersonName(m.from_name.empty() ? m.from : m.from_name);
    }
    std::string head = ShortTime(m.at, zone, now) + "  ";
    // The brackets are left out when the label already names the chat, so a line reads "Dana: "
    // and not "[Dana] Dana: ". One's own message there reads "[Dana] You: ".
    if (view.across_chats && chat != label) head += "[" + chat + "] ";
    head += label + ": ";
    if (view.across_chats) {
      const std::string text =
          m.text.empty()      ? kindMark(m.kind)
          : captioned(m.kind) ? kindMark(m.kind) + " " +
                                    Isolate(AroundMatch(m.text, view.found))
                              : Isolate(AroundMatch(m.text, view.found));
      lines.push_back(head + text);
      continue;
    }
    // Whole, its later lines under its first.
    const std::vector<std::string> own = wholeLines(m.kind, m.text);
    // Measured for each message, as the head varies with date and name: "Mar 5 09:07  You: " gives
    // 18 blanks.
    const std::string indent(ShownWidth(head), ' ');
    for (std::size_t i = 0; i < own.size(); ++i) {
      // An empty later line gets no indent, so it leaves no trailing blanks.
      lines.push_back((i == 0 ? head : own[i].empty() ? "" : indent) + own[i]);
    }
    if (!m.reactions.empty()) {
      std::vector<std::string> each;
      for (const wa::Reaction& r : m.reactions) {
        each.push_back(Visible(r.emoji) + " " + PersonName(r.name));
      }
      lines.push_back(indent + absl::StrJoin(each, " \u00b7 "));
    }
  }
  return lines;
}

// Builds phrases such as "missed incoming video call"; the order of the steps is the order of the
// words.
std::string FormatCallLine(absl::TimeZone zone, absl::Time now,
                           const wa::CallLine& call) {
  std::string what = call.incoming ? "incoming" : "outgoing";
  if (call.missed) what = "missed " + what;
  if (call.video) what += " video";
  what += " call";
  // A call without a full second shows no length. Minutes are not turned into hours: 125 seconds
  // give "2m 05s" and 3725 give "62m 05s".
  if (call.seconds >= 1) {
    what +=
        absl::StrFormat(", %dm %02ds", call.seconds / 60, call.seconds % 60);
  }
  std::string people;
  for (std::size_t i = 0; i < call.people.size(); ++i) {
    if (i > 0) people += ", ";
    // `shown` and `names` run parallel to `people` but may be shorter, hence the bounds tests. A
    // filled `shown` entry wins, then the name, then what DisplayName makes of the ID.
    people += i < call.shown.size() && !call.shown[i].empty()
                  ? PersonName(call.shown[i])
                  : DisplayName(i < call.names.size() ? call.names[i] : "",
                                call.people[i]);
  }
  if (call.people.empty()) people = "unknown";
  return ShortTime(call.at, zone, now) + "  " + what + " \u00b7 " + people;
}

}  // namespace zk::desktop
