// What a person reads: the lines of the listing commands, lengths of time
// as the options take them, and the resolution of a typed chat to one chat.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "absl/time/time.h"
#include "apps/desktop/features/read-whatsapp-on-this-computer/look.h"
#include "common/context.h"
#include "common/error.h"

namespace zk::desktop {

inline constexpr std::size_t maxTextRunes = 90;
inline constexpr std::size_t maxSuggested = 8;
inline constexpr absl::Duration day = absl::Hours(24);
inline constexpr absl::Duration week = absl::Hours(24 * 7);
inline constexpr absl::Duration widerWindow = absl::Hours(24 * 30);

// "1 " and the singular for exactly one, else the number and the plural.
std::string countLine(std::int64_t n, std::string_view one,
                      std::string_view many);
// Control characters as their Control Pictures (U+2400 on, U+2421 for
// DEL), C1 controls and bytes that are not UTF-8 as U+FFFD: nothing read
// from a store can move the cursor, clear the screen or make a link.
// kKeep leaves line feeds as they are, for a whole text of lines.
enum class LineFeeds { kShow, kKeep };
std::string visible(std::string_view text, LineFeeds feeds = LineFeeds::kShow);
// The visible text between U+2068 and U+2069, then U+200E, when any of its
// characters is Hebrew, Arabic, Syriac or Thaana; else the visible text.
std::string isolate(std::string_view text);
// Characters, not counting the three bidirectional marks isolate adds.
std::size_t shownWidth(std::string_view text);
// On one line: line breaks as " / ", white space collapsed, cut to 90
// characters and "…".
std::string oneLine(std::string_view text);
std::string displayName(std::string_view name, std::string_view chat_id);
std::string said(std::string_view kind, std::string_view text);
// "Mar 7 09:05" and "Mar 7" in the zone.
std::string shortTime(absl::Time t, absl::TimeZone zone);
std::string shortDate(absl::Time t, absl::TimeZone zone);

std::vector<std::string> chatLines(
    const std::vector<read_whatsapp_on_this_computer::ChatLine>& chats,
    absl::Time now, std::int64_t limit, const std::string& count_line);
std::vector<std::string> messageLines(
    const std::vector<read_whatsapp_on_this_computer::MessageLine>& messages,
    absl::TimeZone zone, bool across_chats);
std::string callLine(absl::TimeZone zone,
                     const read_whatsapp_on_this_computer::CallLine& call);

// A length of time as the options take it: "0" or empty (no limit), whole
// days or weeks ("30d", "8w"), or the usual notation ("90m", "1.5h",
// "2h30m", "1µs"); never negative.
Result<absl::Duration> span(std::string_view text);
// Whole days ("7d"), else whole hours ("36h"), else the age form.
std::string window(absl::Duration d);
std::string windowNote(absl::Duration d, std::string_view command);

// Writes the problems with the store settings under the "configuration:"
// heading, with the hint to run setup; gives exitUsage.
int storeConfigurationProblem(std::ostream& err, const Error& e);

// The one chat ID the typed text means, or an error that says what matched.
Result<std::string> resolveChat(const Context& ctx,
                                read_whatsapp_on_this_computer::Look& look,
                                std::string_view text);

}  // namespace zk::desktop
