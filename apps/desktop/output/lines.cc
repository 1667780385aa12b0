#include "apps/desktop/output/lines.h"

#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "apps/desktop/spans.h"
#include "common/text.h"

namespace zk::desktop {

namespace {

constexpr std::string_view kFSI = "\u2068";
constexpr std::string_view kPDI = "\u2069";
constexpr std::string_view kLRM = "\u200e";
constexpr UScriptCode rightToLeft[] = {USCRIPT_HEBREW, USCRIPT_ARABIC,
                                       USCRIPT_SYRIAC, USCRIPT_THAANA};

bool isRightToLeft(char32_t r) {
  UErrorCode err = U_ZERO_ERROR;
  const UScriptCode s = uscript_getScript(static_cast<UChar32>(r), &err);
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
      AppendRune(out, 0x2400 + r.rune);  // the Control Pictures block
    } else if (r.rune == 0x7f) {
      out += "\u2421";
    } else {
      out.append(text, i, static_cast<std::size_t>(r.width));
    }
    i += static_cast<std::size_t>(r.width);
  }
  return out;
}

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
      pending_space = !out.empty();
      i += r.width;
      continue;
    }
    if (pending_space) {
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
  if (!text.empty()) return isolate(oneLine(text));
  return "[" + read_whatsapp_on_this_computer::shownKindName(kind) + "]";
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

std::string hhmm(absl::Time t, absl::TimeZone zone) {
  const absl::CivilSecond c = zone.At(t).cs;
  return absl::StrFormat("%02d:%02d", c.hour(), c.minute());
}

std::vector<std::string> chatLines(
    const std::vector<read_whatsapp_on_this_computer::ChatLine>& chats,
    absl::Time now, std::int64_t limit, const std::string& count_line) {
  std::vector<std::string> lines;
  const std::size_t n =
      std::min<std::size_t>(chats.size(), static_cast<std::size_t>(limit));
  // One person may have two chats (an old one keyed by the phone number and
  // a newer @lid one) with one name and number: their IDs tell them apart.
  std::map<std::string, int> times;
  for (std::size_t i = 0; i < n; ++i) {
    ++times[displayName(chats[i].name,
                        read_whatsapp_on_this_computer::shownID(chats[i]))];
  }
  for (std::size_t i = 0; i < n; ++i) {
    const read_whatsapp_on_this_computer::ChatLine& c = chats[i];
    std::string head =
        displayName(c.name, read_whatsapp_on_this_computer::shownID(c));
    if (times[head] > 1) head += " \u00b7 " + visible(c.id);
    if (c.kind != read_whatsapp_on_this_computer::ChatKind::kPerson) {
      head += " \u00b7 " +
              std::string(read_whatsapp_on_this_computer::chatKindName(c.kind));
    }
    if (c.unread != 0) head += " \u00b7 unread";
    if (c.archived) head += " \u00b7 archived";
    if (c.last_at != read_whatsapp_on_this_computer::kNoTime) {
      lines.push_back(absl::StrFormat("%8s  %s", Age(now - c.last_at), head));
      lines.push_back(absl::StrCat("          ",
                                   c.last_from_me ? "you" : "them", ": ",
                                   said(c.last_kind, c.last_text)));
    } else {
      lines.push_back(absl::StrFormat("%8s  %s", "", head));
    }
  }
  std::string last = count_line;
  if (chats.size() > n) {
    last += absl::StrFormat(" (showing %d; add --limit %d for all)", limit,
                            chats.size());
  }
  lines.push_back(std::move(last));
  return lines;
}

static std::string noticeText(
    const read_whatsapp_on_this_computer::MessageLine& m) {
  const bool event = m.kind == read_whatsapp_on_this_computer::kindName(
                                   read_whatsapp_on_this_computer::kindSystem);
  if (m.text.empty()) return event ? "group event" : "notice";
  return (event ? "group subject: " : "") + isolate(oneLine(m.text));
}

std::vector<std::string> messageLines(
    const std::vector<read_whatsapp_on_this_computer::MessageLine>& messages,
    absl::TimeZone zone, bool across_chats) {
  std::vector<std::string> lines;
  if (!across_chats && !messages.empty()) {
    lines.push_back("Chat with " + displayName(messages[0].chat_name,
                                               messages[0].chat_phone.empty()
                                                   ? messages[0].chat_id
                                                   : messages[0].chat_phone));
    lines.push_back("");
  }
  for (const read_whatsapp_on_this_computer::MessageLine& m : messages) {
    const std::string chat = displayName(
        m.chat_name, m.chat_phone.empty() ? m.chat_id : m.chat_phone);
    if (read_whatsapp_on_this_computer::notice(m)) {
      // Nobody's words: WhatsApp's notice, or what happened in a group.
      std::string line = shortTime(m.at, zone) + "  ";
      if (across_chats) line += "[" + chat + "] ";
      lines.push_back(line + "\u00b7 " + noticeText(m));
      continue;
    }
    std::string label;
    if (m.from == "me") {
      label = "You";
    } else if (read_whatsapp_on_this_computer::chatKind(m.chat_id) ==
                   read_whatsapp_on_this_computer::ChatKind::kPerson ||
               m.from == read_whatsapp_on_this_computer::handle(m.chat_id)) {
      label = chat;  // a person's chat, or a channel's own posts
    } else {
      label = m.from;
    }
    std::string line = shortTime(m.at, zone) + "  ";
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
  if (call.seconds >= 1) {
    what +=
        absl::StrFormat(", %dm %02ds", call.seconds / 60, call.seconds % 60);
  }
  std::string people;
  for (std::size_t i = 0; i < call.people.size(); ++i) {
    if (i > 0) people += ", ";
    people +=
        displayName(i < call.names.size() ? call.names[i] : "", call.people[i]);
  }
  if (call.people.empty()) people = "unknown";
  return shortTime(call.at, zone) + "  " + what + " \u00b7 " + people;
}

}  // namespace zk::desktop
