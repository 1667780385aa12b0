/*
 * Renders chats, messages and calls from a store as lines for a terminal, and turns typed text
 * into a duration or one chat ID. Chat names and message text pass through visible, which replaces
 * control characters, and then isolate, which fences right-to-left text; displayName and said wrap
 * these, and the line builders call those two. Durations are parsed by span and shown by window
 * and windowNote. No function keeps state between calls, and resolveChat alone queries the store,
 * a second time only when the typed text is ambiguous.
 */
#include "apps/desktop/whatsapp_human.h"

#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "apps/desktop/features/read-whatsapp-on-this-computer/age.h"
#include "apps/desktop/process.h"
#include "common/text.h"

namespace zk::desktop {

namespace {

// First strong isolate, pop directional isolate and left-to-right mark. shownWidth skips the same
// three code points by number, so a mark added here must be added there too.
constexpr std::string_view kFSI = "\u2068";
constexpr std::string_view kPDI = "\u2069";
constexpr std::string_view kLRM = "\u200e";
constexpr UScriptCode rightToLeft[] = {USCRIPT_HEBREW, USCRIPT_ARABIC,
                                       USCRIPT_SYRIAC, USCRIPT_THAANA};

bool isRightToLeft(char32_t r) {
  UErrorCode err = U_ZERO_ERROR;
  const UScriptCode s = uscript_getScript(static_cast<UChar32>(r), &err);
  // A failed script lookup counts as not right-to-left, so the text is shown without marks.
  if (U_FAILURE(err)) return false;
  for (UScriptCode want : rightToLeft) {
    if (s == want) return true;
  }
  return false;
}

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string countLine(std::int64_t n, std::string_view one,
                      std::string_view many) {
  if (n == 1) return absl::StrFormat("1 %s", one);
  return absl::StrFormat("%d %s", n, many);
}

// Decodes one rune at a time and copies the original bytes of those it keeps. The escape sequence
// ESC "[2J" comes out as U+241B followed by a plain "[2J". The output can outgrow the reserved
// size, since a one-byte control becomes three bytes.
std::string visible(std::string_view text, LineFeeds feeds) {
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
      // 0x1b gives U+241B and a tab U+2409. A line feed gets here only under kShow, as U+240A.
      AppendRune(out, 0x2400 + r.rune);  // the Control Pictures block
    } else if (r.rune == 0x7f) {
      // DEL lies outside the run of controls below 0x20, so adding 0x2400 would give the wrong
      // character.
      out += "\u2421";
    } else {
      out.append(text, i, static_cast<std::size_t>(r.width));
    }
    i += static_cast<std::size_t>(r.width);
  }
  return out;
}

// Escapes first, then stops at the first right-to-left character, as one is enough to wrap the
// whole text. Without the isolate, such text could reorder the digits and punctuation printed next
// to it.
std::string isolate(std::string_view raw) {
  const std::string text = visible(raw);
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

// Counts code points, not terminal columns: a combining mark or a double-width character adds one.
// An undecodable byte also adds one.
std::size_t shownWidth(std::string_view text) {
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

// Works in two passes: line breaks and tabs become plain spacing, then runs of white space
// collapse. "a\r\nb" becomes "a  / b" and then "a / b".
std::string oneLine(std::string_view text) {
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
      // A space is only remembered here and written once another character follows, so leading and
      // trailing white space disappears.
      pending_space = !out.empty();
      i += r.width;
      continue;
    }
    if (pending_space) {
      // The limit is tested before each write, so the ellipsis appears only when something visible
      // is left over. Exactly 90 characters followed by blanks stay uncut; a cut text has 90
      // characters plus the ellipsis.
      if (runes == maxTextRunes) return out + "\u2026";
      out += ' ';
      ++runes;
      pending_space = false;
    }
    if (runes == maxTextRunes) return out + "\u2026";
    out.append(flat, i, r.width);
    ++runes;
    i += r.width;
  }
  return out;
}

// Falls back in order: a name that is not blank, then the phone number of a person's chat, then
// the ID itself. An ID of 15550100 followed by the person suffix shows as "+15550100".
std::string displayName(std::string_view name, std::string_view chat_id) {
  if (!TrimSpace(name).empty()) return isolate(name);
  const std::string suffix =
      "@" + std::string(read_whatsapp_on_this_computer::personSuffix);
  if (chat_id.size() >= suffix.size() &&
      chat_id.substr(chat_id.size() - suffix.size()) == suffix) {
    return "+" + std::string(chat_id.substr(0, chat_id.find('@')));
  }
  return visible(chat_id);
}

std::string said(std::string_view kind, std::string_view text) {
  // oneLine has to run first: visible, inside isolate, would turn line feeds into pictures, and
  // cutting after isolate could lose the closing mark.
  if (!text.empty()) return isolate(oneLine(text));
  return "[" + std::string(kind) + "]";
}

std::string shortDate(absl::Time t, absl::TimeZone zone) {
  const absl::CivilSecond c = zone.At(t).cs;
  return absl::StrFormat("%s %d", kMonths[c.month() - 1], c.day());
}

std::string shortTime(absl::Time t, absl::TimeZone zone) {
  const absl::CivilSecond c = zone.At(t).cs;
  return absl::StrFormat("%s %d %02d:%02d", kMonths[c.month() - 1], c.day(),
                         c.hour(), c.minute());
}

// Gives two lines for a chat with a last message and one for a chat without, then the count line.
// Chats keep the order they arrive in.
std::vector<std::string> chatLines(
    const std::vector<read_whatsapp_on_this_computer::ChatLine>& chats,
    absl::Time now, std::int64_t limit, const std::string& count_line) {
  std::vector<std::string> lines;
  const std::size_t n =
      std::min<std::size_t>(chats.size(), static_cast<std::size_t>(limit));
  for (std::size_t i = 0; i < n; ++i) {
    const read_whatsapp_on_this_computer::ChatLine& c = chats[i];
    std::string head = displayName(c.name, c.id);
    if (c.group) head += " \u00b7 group";
    if (c.unread != 0) head += " \u00b7 unread";
    if (c.archived) head += " \u00b7 archived";
    if (c.last_at != read_whatsapp_on_this_computer::kNoTime) {
      lines.push_back(absl::StrFormat(
          "%8s  %s", read_whatsapp_on_this_computer::Age(now - c.last_at),
          head));
      // Ten spaces match the age column of eight and its gap of two, so the text starts under the
      // chat name.
      lines.push_back(absl::StrCat("          ",
                                   c.last_from_me ? "you" : "them", ": ",
                                   said(c.last_kind, c.last_text)));
    } else {
      lines.push_back(absl::StrFormat("%8s  %s", "", head));
    }
  }
  std::string last = count_line;
  // With 30 chats and a limit of 20 this adds "(showing 20; add --limit 30 for all)".
  if (chats.size() > n) {
    last += absl::StrFormat(" (showing %d; add --limit %d for all)", limit,
                            chats.size());
  }
  lines.push_back(std::move(last));
  return lines;
}

std::vector<std::string> messageLines(
    const std::vector<read_whatsapp_on_this_computer::MessageLine>& messages,
    absl::TimeZone zone, bool across_chats) {
  std::vector<std::string> lines;
  // The heading comes from the first message, so without across_chats the caller must pass
  // messages of a single chat. An empty list gives just "0 messages".
  if (!across_chats && !messages.empty()) {
    lines.push_back("Chat with " +
                    displayName(messages[0].chat_name, messages[0].chat_id));
    lines.push_back("");
  }
  for (const read_whatsapp_on_this_computer::MessageLine& m : messages) {
    const std::string chat = displayName(m.chat_name, m.chat_id);
    std::string label;
    if (m.from == "me") {
      label = "You";
    } else if (!read_whatsapp_on_this_computer::isGroup(m.chat_id)) {
      label = chat;
    } else {
      label = m.from;
    }
    std::string line = shortTime(m.at, zone) + "  ";
    // In a one-to-one chat the other person's label is already the chat name, so the bracket is
    // left out there. Your own messages and those in groups still need it.
    if (across_chats && chat != label) line += "[" + chat + "] ";
    line += label + ": " + said(m.kind, m.text);
    lines.push_back(std::move(line));
  }
  lines.push_back(countLine(static_cast<std::int64_t>(messages.size()),
                            "message", "messages"));
  return lines;
}

std::string callLine(absl::TimeZone zone,
                     const read_whatsapp_on_this_computer::CallLine& call) {
  std::string what = call.incoming ? "incoming" : "outgoing";
  if (call.missed) what = "missed " + what;
  if (call.video) what += " video";
  what += " call";
  // 125 seconds give ", 2m 05s". Minutes do not roll over into hours: 3725 seconds give ", 62m
  // 05s".
  if (call.seconds >= 1) {
    what +=
        absl::StrFormat(", %dm %02ds", call.seconds / 60, call.seconds % 60);
  }
  std::string people;
  for (std::size_t i = 0; i < call.people.size(); ++i) {
    if (i > 0) people += ", ";
    // names runs parallel to people but may be shorter; a missing name is passed as empty, which
    // makes displayName fall back to the ID.
    people +=
        displayName(i < call.names.size() ? call.names[i] : "", call.people[i]);
  }
  if (call.people.empty()) people = "unknown";
  return shortTime(call.at, zone) + "  " + what + " \u00b7 " + people;
}

namespace {

Error notALength(std::string_view text) {
  return Error::New(absl::StrFormat("%s is not a length of time", Quote(text)));
}

// A decimal whole number with an optional sign; nullopt when it is not one
// or does not fit.
std::optional<std::int64_t> wholeDecimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::int64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    // Tested before multiplying, because signed overflow is undefined. As n never exceeds the
    // maximum, negating it below cannot overflow either.
    if (n > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) {
      return std::nullopt;
    }
    n = n * 10 + (c - '0');
  }
  return negative ? -n : n;
}

// The usual duration notation: a sign, then numbers with optional fractions,
// each followed by a unit. Written here because the library parser refuses
// "µs" and accepts "inf".
std::optional<absl::Duration> usualDuration(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Zero is the one number accepted without a unit, with or without a sign.
  if (s == "0") return absl::ZeroDuration();
  if (s.empty()) return std::nullopt;
  // Nanoseconds as a 128-bit sum, so overflow can be seen.
  __int128 total = 0;
  // A negative total may be one larger, as the signed 64-bit range reaches one further below zero.
  const __int128 limit =
      static_cast<__int128>(std::numeric_limits<std::int64_t>::max()) +
      (negative ? 1 : 0);
  while (!s.empty()) {
    std::size_t i = 0;
    __int128 whole = 0;
    bool digits = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      whole = whole * 10 + (s[i] - '0');
      // Stopping here keeps whole small enough that multiplying it by the nanoseconds of an hour
      // still fits in 128 bits.
      if (whole > limit) return std::nullopt;
      digits = true;
      ++i;
    }
    __int128 frac = 0, scale = 1;
    if (i < s.size() && s[i] == '.') {
      ++i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // Digits after the eighteenth are read but ignored, which bounds frac and scale.
        if (scale < static_cast<__int128>(1000000000000000000LL)) {
          frac = frac * 10 + (s[i] - '0');
          scale *= 10;
        }
        digits = true;
        ++i;
      }
    }
    // Digits on either side of the point will do: ".5h" and "1.h" pass, ".h" does not.
    if (!digits) return std::nullopt;
    // The unit runs to the next digit or point, so "2h30m" is read as "2h" and then "30m". A space
    // or sign in between becomes part of the unit and is refused.
    std::size_t u = i;
    while (u < s.size() && !(s[u] == '.' || (s[u] >= '0' && s[u] <= '9'))) ++u;
    const std::string_view unit = s.substr(i, u - i);
    __int128 ns;
    if (unit == "ns") {
      ns = 1;
    } else if (unit == "us" || unit == "\u00b5s" || unit == "\u03bcs") {
      ns = 1000;
    } else if (unit == "ms") {
      ns = 1000000;
    } else if (unit == "s") {
      ns = 1000000000;
    } else if (unit == "m") {
      ns = 60LL * 1000000000;
    } else if (unit == "h") {
      ns = 3600LL * 1000000000;
    } else {
      return std::nullopt;
    }
    // "1.5h" adds 1 * 3600000000000 and 5 * 3600000000000 / 10, or 5400000000000 in all.
    // Multiplying before dividing keeps the fraction exact down to the nanosecond; anything finer
    // is dropped.
    total += whole * ns + frac * ns / scale;
    if (total > limit) return std::nullopt;
    s.remove_prefix(u);
  }
  const std::int64_t n = static_cast<std::int64_t>(negative ? -total : total);
  return absl::Nanoseconds(n);
}

}  // namespace

// A final "d" or "w" settles the form, as no unit of the usual notation ends in either. Days and
// weeks therefore take whole numbers only and do not combine: "1.5d" and "1w2d" are refused.
Result<absl::Duration> span(std::string_view raw) {
  const std::string_view text = TrimSpace(raw);
  if (text.empty() || text == "0") return absl::ZeroDuration();
  const char last = text.back();
  if (last == 'd' || last == 'w') {
    std::optional<std::int64_t> n =
        wholeDecimal(text.substr(0, text.size() - 1));
    const std::int64_t unit_hours = last == 'd' ? 24 : 24 * 7;
    // Beyond the range of a signed 64-bit count of nanoseconds is refused.
    const std::int64_t max_units = std::numeric_limits<std::int64_t>::max() /
                                   (unit_hours * 3600000000000LL);
    // The limit is 106751 for days and 15250 for weeks. It is checked before the multiplication
    // below, which then cannot overflow.
    if (!n || *n < 0 || *n > max_units) return notALength(text);
    return absl::Hours(*n * unit_hours);
  }
  std::optional<absl::Duration> d = usualDuration(text);
  if (!d || *d < absl::ZeroDuration()) return notALength(text);
  return *d;
}

// 48 hours give "2d"; 36 hours leave a remainder of 12 after one day and give "36h". Zero gives
// "0d".
std::string window(absl::Duration d) {
  absl::Duration rest;
  const std::int64_t days = absl::IDivDuration(d, day, &rest);
  if (rest == absl::ZeroDuration()) return absl::StrFormat("%dd", days);
  const std::int64_t hours = absl::IDivDuration(d, absl::Hours(1), &rest);
  if (rest == absl::ZeroDuration()) return absl::StrFormat("%dh", hours);
  return read_whatsapp_on_this_computer::Age(d);
}

std::string windowNote(absl::Duration d, std::string_view command) {
  if (d == absl::ZeroDuration()) return "";
  // Below 30 days the note suggests 30 days, from there on no limit at all. The "30d" in the text
  // has to stay in step with widerWindow.
  if (d < widerWindow) {
    return absl::StrFormat(" in the last %s. For longer: %s wp %s --within 30d",
                           window(d), calledAs, command);
  }
  return absl::StrFormat(" in the last %s. For everything: %s wp %s --within 0",
                         window(d), calledAs, command);
}

int storeConfigurationProblem(std::ostream& err, const Error& e) {
  err << absl::StrFormat(
      "%s: configuration:\n%s\nIf you have not yet, run: %s setup\n", calledAs,
      e.Message(), calledAs);
  return exitUsage;
}

// Accepts a single hit, or else a single exact hit among several, and otherwise returns an error
// listing the candidates. A failed query is returned as it is.
Result<std::string> resolveChat(const Context& ctx,
                                read_whatsapp_on_this_computer::Look& look,
                                std::string_view typed) {
  const std::string text(TrimSpace(typed));
  // Which chat the text means does not depend on the order of the chats,
  // so it is decided on their names alone; only an ambiguity, which lists
  // the chats, reads them in the order of the chat list.
  Result<std::vector<read_whatsapp_on_this_computer::ChatLine>> found =
      look.FindNames(ctx, text);
  if (!found.ok()) return found.error();
  std::vector<read_whatsapp_on_this_computer::ChatLine> exact;
  const bool number = read_whatsapp_on_this_computer::IsNumber(text);
  // The ID is compared without the plus, so "+15550100" and "15550100" lead to the same want_id.
  const std::string digits =
      !text.empty() && text[0] == '+' ? text.substr(1) : text;
  const std::string want_id =
      digits + "@" + std::string(read_whatsapp_on_this_computer::personSuffix);
  const std::string folded = FoldText(text);
  for (const read_whatsapp_on_this_computer::ChatLine& c : *found) {
    const bool match =
        number ? c.id == want_id : FoldText(TrimSpace(c.name)) == folded;
    if (match) exact.push_back(c);
  }
  const bool plus = !text.empty() && text[0] == '+';
  // A number typed with a plus claims to be whole. If it only hits chats without equalling one,
  // even a lone hit is not accepted but listed in the error; if it equals one, the other hits are
  // dropped.
  const bool part_of_number = plus && exact.empty() && !found->empty();
  if (plus && !part_of_number) *found = exact;
  if (found->empty()) {
    return Error::New(
        absl::StrFormat("no chat matches %s. To list every chat: %s wp find",
                        Quote(text), calledAs));
  }
  if (found->size() == 1 && !part_of_number) return (*found)[0].id;
  // Lets a full name win over longer ones: with "Ana" and "Ana Maria" both found, "Ana" means the
  // first.
  if (exact.size() == 1) return exact[0].id;
  Result<std::vector<read_whatsapp_on_this_computer::ChatLine>> listed =
      look.Find(ctx, text);
  if (!listed.ok()) return listed.error();
  found->clear();
  for (const read_whatsapp_on_this_computer::ChatLine& c : *listed) {
    // These rows come from a second query, so they are matched to the exact hits by ID.
    const bool is_exact =
        std::any_of(exact.begin(), exact.end(),
                    [&](const read_whatsapp_on_this_computer::ChatLine& e) {
                      return e.id == c.id;
                    });
    if (!(plus && !part_of_number) || is_exact) found->push_back(c);
  }
  std::string msg = countLine(static_cast<std::int64_t>(found->size()),
                              "chat matches", "chats match") +
                    " \"" + text + "\":";
  // With 11 matches the heading says 11, eight names follow, and an ellipsis stands for the rest.
  for (std::size_t i = 0; i < found->size() && i < maxSuggested; ++i) {
    msg += "\n  " + displayName((*found)[i].name, (*found)[i].id);
  }
  if (found->size() > maxSuggested) msg += "\n  \u2026";
  msg += part_of_number ? "\nUse the whole number, or more of the name"
                        : "\nUse more of the name, or the number";
  return Error::New(msg);
}

}  // namespace zk::desktop
