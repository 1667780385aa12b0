// Lengths of time as the options take them ("--within 30d"), and as the
// notes under a listing show them.
#pragma once

#include <string>
#include <string_view>

#include "absl/time/time.h"
#include "common/error.h"

namespace zk::desktop {

inline constexpr absl::Duration day = absl::Hours(24);
inline constexpr absl::Duration week = absl::Hours(24 * 7);
inline constexpr absl::Duration widerWindow = absl::Hours(24 * 30);

// A length of time as the options take it: "0" or empty (no limit), whole
// days or weeks ("30d", "8w"), or the usual notation ("90m", "1.5h",
// "2h30m", "1µs"); never negative.
Result<absl::Duration> span(std::string_view text);
// Whole days ("7d"), else whole hours ("36h"), else the age form.
std::string window(absl::Duration d);
std::string windowNote(absl::Duration d, std::string_view command);

}  // namespace zk::desktop
