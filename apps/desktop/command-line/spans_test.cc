/*
 * Pins down the accepted notations, the range limits and the exact output of the span functions.
 * Most tests walk a table of inputs and expected results, so a new case is usually one more row.
 * The window notes are compared as whole strings, with the leading space that joins them to the
 * text before.
 */
#include "apps/desktop/command-line/spans.h"

#include <gtest/gtest.h>

#include "common/text.h"

namespace zk::desktop {
namespace {

// A row with nullopt expects a refusal. The rows pair limits with their neighbours: 2562047h is
// the most whole hours that fit 64-bit nanoseconds and 2562048h is refused, as is 106752d, one day
// past the largest count of days.
TEST(HumanTest, Span) {
  struct Case {
    const char* in;
    std::optional<absl::Duration> want;
  };
  using absl::Hours, absl::Minutes;
  const Case cases[] = {
      {"", absl::ZeroDuration()},
      {" 0 ", absl::ZeroDuration()},
      {"7d", Hours(24 * 7)},
      {"+07d", Hours(24 * 7)},
      {"-0d", absl::ZeroDuration()},
      {"8w", Hours(24 * 56)},
      {"90m", Minutes(90)},
      {"1.5h", Minutes(90)},
      {"2h30m", Minutes(150)},
      {"1\u00b5s", absl::Microseconds(1)},
      {"1\u03bcs", absl::Microseconds(1)},
      {"3us", absl::Microseconds(3)},
      {".5s", absl::Milliseconds(500)},
      {"1.s", absl::Seconds(1)},
      {"+5m", Minutes(5)},
      {"-0", absl::ZeroDuration()},
      {"2562047h", Hours(2562047)},
      {"2x", std::nullopt},
      {"1d12h", std::nullopt},
      {"1.5d", std::nullopt},
      {"5", std::nullopt},
      {"-3h", std::nullopt},
      {"-1d", std::nullopt},
      {"inf", std::nullopt},
      {".s", std::nullopt},
      {"1H", std::nullopt},
      {"2562048h", std::nullopt},
      {"106752d", std::nullopt},
      {"99999999999999999999d", std::nullopt},
  };
  for (const Case& c : cases) {
    // Names the input in a failure message, since all rows share the same checks.
    SCOPED_TRACE(c.in);
    Result<absl::Duration> r = LengthOfTime(c.in);
    if (c.want) {
      // ASSERT leaves the whole test when it fails, so *r is not read without a value, and later
      // rows do not run.
      ASSERT_TRUE(r.Ok()) << r.Error().Message();
      EXPECT_EQ(*r, *c.want);
    } else {
      ASSERT_FALSE(r.Ok());
      // The message quotes the text after trimming, so the expected string is trimmed as well.
      EXPECT_EQ(r.Error().Message(), "\"" + std::string(TrimSpace(c.in)) +
                                         "\" is not a length of time");
    }
  }
}

// The suggestion changes at kWiderWindow: 7 days is offered 30d, while exactly 30 days already
// gets the wording for everything.
TEST(HumanTest, WindowNotes) {
  EXPECT_EQ(WindowNote(absl::ZeroDuration(), "zk wp waiting"), "");
  EXPECT_EQ(WindowNote(absl::Hours(24 * 7), "zk wp waiting"),
            " in the last 7d. For longer: zk wp waiting --within 30d");
  EXPECT_EQ(WindowNote(absl::Hours(12), "zk wp archived"),
            " in the last 12h. For longer: zk wp archived --within 30d");
  EXPECT_EQ(WindowNote(absl::Minutes(90), "zk wp waiting"),
            " in the last 1h 30m. For longer: zk wp waiting --within 30d");
  EXPECT_EQ(WindowNote(absl::Hours(24 * 30), "zk wp new-customers"),
            " in the last 30d. For everything: zk wp new-customers --within 0");
  EXPECT_EQ(WindowNote(absl::Hours(24 * 56), "zk wp waiting"),
            " in the last 56d. For everything: zk wp waiting --within 0");
  // Not a whole number of days, so it is told in hours and not as "1d 12h".
  EXPECT_EQ(Window(absl::Hours(36)), "36h");
}

TEST(SpansTest, Age) {
  using absl::Hours, absl::Minutes, absl::Seconds;
  struct Case {
    absl::Duration in;
    const char* want;
  };
  // Rows sit on both sides of each change of form: 59m 59s and 1h, 13d 23h 59m and 14d. Units are
  // cut, so 20 days is "2w" and 365 days, 52 weeks and one day, is "52w".
  const Case cases[] = {
      {Seconds(30), "0m"},
      {Minutes(59) + Seconds(59), "59m"},
      // A little ahead of the clock is just now; far ahead stays odd.
      {Minutes(-3), "0m"},
      {Hours(-24), "0m"},
      {Hours(-30), "-1800m"},
      {Hours(1), "1h 00m"},
      {Hours(1) + Minutes(5), "1h 05m"},
      {Hours(24), "1d"},
      {Hours(13 * 24 + 23) + Minutes(59), "13d"},
      {Hours(14 * 24), "2w"},
      {Hours(20 * 24), "2w"},
      {Hours(365 * 24), "52w"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(Age(c.in), c.want);
  }
}

TEST(SpansTest, WaitInWords) {
  using namespace std::chrono_literals;
  struct Case {
    std::chrono::milliseconds in;
    const char* want;
  };
  // 60 s and 1 s check the singular; 90 s and 600 ms check that a unit which does not divide the
  // wait is passed over.
  const Case cases[] = {
      {120s, "2 minutes"}, {60s, "1 minute"},   {90s, "90 seconds"},
      {1s, "1 second"},    {15s, "15 seconds"}, {600ms, "600 milliseconds"},
      {0ms, "0 seconds"},
  };
  for (const Case& c : cases) EXPECT_EQ(WaitInWords(c.in), c.want);
}

}  // namespace
}  // namespace zk::desktop
