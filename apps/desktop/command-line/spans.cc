/*
 * Reads typed lengths of time into absl::Duration and writes durations back as short text.
 * LengthOfTime takes whole days and weeks itself and leaves other text to usualDuration; both
 * refuse what does not fit a signed 64-bit count of nanoseconds. In the other direction WindowNote
 * builds on Window, which falls back to Age when the span is no whole number of days or hours. The
 * functions share no state beyond the constants in the header.
 */
#include "apps/desktop/command-line/spans.h"

#include <cmath>
#include <limits>
#include <optional>

#include "absl/strings/str_format.h"
#include "common/numbers.h"
#include "common/text.h"

namespace zk::desktop {

namespace {

Error notALength(std::string_view text) {
  return Error::New(absl::StrFormat("%s is not a length of time", Quote(text)));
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
  // The sign is already gone, so "-0" is zero too. Other numbers without a unit, such as "5", are
  // refused further down.
  if (s == "0") return absl::ZeroDuration();
  if (s.empty()) return std::nullopt;
  // Nanoseconds as a 128-bit sum, so overflow can be seen.
  __int128 total = 0;
  // The signed 64-bit range reaches one further below zero than above it, so a negative total may
  // be larger by one.
  const __int128 limit =
      static_cast<__int128>(std::numeric_limits<std::int64_t>::max()) +
      (negative ? 1 : 0);
  while (!s.empty()) {
    std::size_t i = 0;
    __int128 whole = 0;
    bool digits = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      whole = whole * 10 + (s[i] - '0');
      // Checked at each digit, so a long run of digits cannot overflow even the 128-bit value, and
      // whole * ns below stays far within it.
      if (whole > limit) return std::nullopt;
      digits = true;
      ++i;
    }
    __int128 frac = 0, scale = 1;
    if (i < s.size() && s[i] == '.') {
      ++i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // After 18 fraction digits the rest are read but no longer counted, which keeps frac and
        // scale bounded.
        if (scale < static_cast<__int128>(1000000000000000000LL)) {
          frac = frac * 10 + (s[i] - '0');
          scale *= 10;
        }
        digits = true;
        ++i;
      }
    }
    // A number needs a digit on at least one side of the point: ".5s" and "1.s" pass, ".s" does
    // not.
    if (!digits) return std::nullopt;
    // The unit runs to the next digit or point, which is how "2h30m" splits into 2h and 30m.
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
    // For "1.5h", whole is 1, frac 5 and scale 10: 3600 s + 5 * 3600 s / 10 = 5400 s. Multiplying
    // before dividing keeps the fraction; what is below a nanosecond is cut.
    total += whole * ns + frac * ns / scale;
    if (total > limit) return std::nullopt;
    s.remove_prefix(u);
  }
  // Negated while still 128 bits wide, since the lowest 64-bit value has no positive counterpart.
  const std::int64_t n = static_cast<std::int64_t>(negative ? -total : total);
  return absl::Nanoseconds(n);
}

}  // namespace

Result<absl::Duration> LengthOfTime(std::string_view raw) {
  const std::string_view text = TrimSpace(raw);
  if (text.empty() || text == "0") return absl::ZeroDuration();
  const char last = text.back();
  // The last letter alone picks this branch, so "1d12h" goes to usualDuration, which knows no "d"
  // and refuses it.
  if (last == 'd' || last == 'w') {
    std::optional<std::int64_t> n =
        ParseSignedDecimal(text.substr(0, text.size() - 1));
    const std::int64_t unit_hours = last == 'd' ? 24 : 24 * 7;
    // Beyond the range of a signed 64-bit count of nanoseconds is refused.
    const std::int64_t max_units = std::numeric_limits<std::int64_t>::max() /
                                   (unit_hours * 3600000000000LL);
    // The bound is tested before the multiplication below, so that cannot overflow. For days it is
    // 106751, for weeks 15250.
    if (!n || *n < 0 || *n > max_units) return notALength(text);
    return absl::Hours(*n * unit_hours);
  }
  std::optional<absl::Duration> d = usualDuration(text);
  if (!d || *d < absl::ZeroDuration()) return notALength(text);
  return *d;
}

std::string Window(absl::Duration d) {
  absl::Duration rest;
  // 36h leaves a rest of 12h here and is told in hours as "36h"; 90m leaves a rest both times and
  // becomes "1h 30m" through Age.
  const std::int64_t days = absl::IDivDuration(d, kDay, &rest);
  if (rest == absl::ZeroDuration()) return absl::StrFormat("%dd", days);
  const std::int64_t hours = absl::IDivDuration(d, absl::Hours(1), &rest);
  if (rest == absl::ZeroDuration()) return absl::StrFormat("%dh", hours);
  return Age(d);
}

std::string WindowNote(absl::Duration d, std::string_view command) {
  // Zero stands for no limit, so there is no window to name or widen.
  if (d == absl::ZeroDuration()) return "";
  if (d < kWiderWindow) {
    return absl::StrFormat(" in the last %s. For longer: %s --within 30d",
                           Window(d), command);
  }
  return absl::StrFormat(" in the last %s. For everything: %s --within 0",
                         Window(d), command);
}

std::string Age(absl::Duration d) {
  // A date a little ahead of this computer's clock (a phone's clock that
  // runs ahead) is just now.
  if (d < absl::ZeroDuration() && d >= -kDay) d = absl::ZeroDuration();
  // A duration more than a day below zero was not raised to zero and ends up here: -30h prints as
  // "-1800m".
  if (d < absl::Hours(1)) {
    return absl::StrFormat("%dm", absl::IDivDuration(d, absl::Minutes(1), &d));
  }
  if (d < kDay) {
    // The division leaves the rest in d, and the minutes below are taken from that rest. It must
    // therefore be finished in its own statement first.
    const std::int64_t hours = absl::IDivDuration(d, absl::Hours(1), &d);
    return absl::StrFormat("%dh %02dm", hours,
                           absl::IDivDuration(d, absl::Minutes(1), &d));
  }
  if (d < kWeeksFromDays * kDay) {
    return absl::StrFormat("%dd", absl::IDivDuration(d, kDay, &d));
  }
  return absl::StrFormat("%dw", absl::IDivDuration(d, kWeek, &d));
}

std::string WaitInWords(std::chrono::milliseconds d) {
  using std::chrono::minutes, std::chrono::seconds;
  // Adds the plural "s" for every number but 1, zero included.
  const auto count = [](std::int64_t n, const char* unit) {
    return absl::StrFormat("%d %s%s", n, unit, n == 1 ? "" : "s");
  };
  // A unit is used only when it divides the wait exactly, so 90 s stays "90 seconds". The lower
  // bound keeps zero out of the minutes; it becomes "0 seconds".
  if (d >= minutes(1) && d % minutes(1) == d.zero()) {
    return count(std::chrono::duration_cast<minutes>(d).count(), "minute");
  }
  if (d % seconds(1) == d.zero()) {
    return count(std::chrono::duration_cast<seconds>(d).count(), "second");
  }
  return count(d.count(), "millisecond");
}

}  // namespace zk::desktop
