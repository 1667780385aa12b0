// What a person reads: the lines of the listing commands, with every text
// from a store made harmless at a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "absl/time/time.h"
#include "apps/desktop/features/read-whatsapp-on-this-computer/answers.h"

namespace zk::desktop {

inline constexpr std::size_t kMaxTextRunes = 90;

// "1 " and the singular for exactly one, else the number and the plural.
std::string CountLine(std::int64_t n, std::string_view one,
                      std::string_view many);
// Control characters as their Control Pictures (U+2400 on, U+2421 for
// DEL), C1 controls and bytes that are not UTF-8 as U+FFFD: nothing read
// from a store can move the cursor, clear the screen or make a link.
// kKeep leaves line feeds as they are, for a whole text of lines.
enum class LineFeeds { kShow, kKeep };
std::string Visible(std::string_view text, LineFeeds feeds = LineFeeds::kShow);
// The visible text between U+2068 and U+2069, then U+200E, when any of its
// characters is Hebrew, Arabic, Syriac or Thaana; else the visible text.
std::string Isolate(std::string_view text);
// Characters, not counting the three bidirectional marks isolate adds.
std::size_t ShownWidth(std::string_view text);
// On one line: line breaks as " / ", white space collapsed, cut to 90
// characters and "…".
std::string OneLine(std::string_view text);
// The window of at most maxTextRunes characters of the text on one line
// (as OneLine) around the first place the first word of `found` is
// (compared as search compares), with "…" where it cuts; the start when it
// is not there.
std::string AroundMatch(std::string_view text, std::string_view found);
std::string DisplayName(std::string_view name, std::string_view chat_id);
// A person's shown name as a line shows it: a number ("+972510031676") as
// WhatsApp shows it, "+972 51-003-1676"; any other name isolated.
std::string PersonName(std::string_view name);
// A chat's name: yours for it, else (a person's) the name they chose, as
// WhatsApp shows it ("~Moshe Store"), else the number or ID.
std::string ChatName(std::string_view name, std::string_view push_name,
                     std::string_view chat_id);
// A message's text on one line; a picture, video, document or poll keeps
// its kind before its caption ("[picture] Price list").
std::string Said(std::string_view kind, std::string_view text);
// "Mar 7 09:05" and "Mar 7" in the zone; "Mar 7 2025 09:05" and
// "Mar 7 2025" in another calendar year than `now`'s.
std::string ShortTime(absl::Time t, absl::TimeZone zone, absl::Time now);
std::string ShortDate(absl::Time t, absl::TimeZone zone, absl::Time now);
// "09:05" in the zone.
std::string Hhmm(absl::Time t, absl::TimeZone zone);

std::vector<std::string> ChatLines(
    const std::vector<read_whatsapp_on_this_computer::ChatLine>& chats,
    absl::Time now, std::int64_t limit, const std::string& count_line);
// read: one chat's messages, each whole (its lines kept, continuation lines
// under its first), with its reactions. search: messages across chats,
// each the window around what was found.
struct MessageView {
  bool across_chats = false;
  std::string_view found;  // search: the text searched for
};
// The message lines, without a count line (the caller's, which knows
// whether a limit left rows out).
std::vector<std::string> MessageLines(
    const std::vector<read_whatsapp_on_this_computer::MessageLine>& messages,
    absl::TimeZone zone, absl::Time now, const MessageView& view);
std::string FormatCallLine(
    absl::TimeZone zone, absl::Time now,
    const read_whatsapp_on_this_computer::CallLine& call);

}  // namespace zk::desktop
