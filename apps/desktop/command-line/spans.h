// Lengths of time as the options take them ("--within 30d"), and as the
// listings, their notes and wp doctor show them.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "absl/time/time.h"
#include "common/error.h"

namespace zk::desktop {

inline constexpr absl::Duration kDay = absl::Hours(24);
inline constexpr absl::Duration kWeek = absl::Hours(24 * 7);
inline constexpr absl::Duration kWiderWindow = absl::Hours(24 * 30);
// From this many days on, an age is told in weeks.
inline constexpr int kWeeksFromDays = 14;

// A length of time as the options take it: "0" or empty (no limit), whole
// days or weeks ("30d", "8w"), or the usual notation ("90m", "1.5h",
// "2h30m", "1µs"); never negative.
Result<absl::Duration> LengthOfTime(std::string_view text);
// The short age text of a duration, as the listings and wp doctor print it:
// "%dm" below an hour (negative durations too), "%dh %02dm" below a day,
// "%dd" below weeksFromDays days, "%dw" from then on; whole units are cut,
// not rounded.
std::string Age(absl::Duration d);
// A wait as a message names it: "2 minutes", "1 minute", "15 seconds", or
// "600 milliseconds" when it is no whole number of seconds.
std::string WaitInWords(std::chrono::milliseconds d);
// Whole days ("7d"), else whole hours ("36h"), else the age form.
std::string Window(absl::Duration d);
// The note under a listing of the window `d` it covers, with how to widen
// it: `command` is the command line as typed so far ("zk wp waiting").
std::string WindowNote(absl::Duration d, std::string_view command);

}  // namespace zk::desktop
