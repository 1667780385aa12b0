/*
 * Pins the edges of number reading with tables of accepted and refused texts: the first covers
 * value limits and stray characters, the second runs each text through both phone checks.
 */
#include "common/numbers.h"

#include <gtest/gtest.h>

namespace zk {
namespace {

TEST(NumbersTest, DigitsAndTheirLimit) {
  struct Case {
    std::string_view text;
    std::uint64_t max;
    // nullopt means refused, which keeps it apart from the valid 0 of the first row.
    std::optional<std::uint64_t> want;
  } cases[] = {
      {"0", INT64_MAX, 0},
      {"007", INT64_MAX, 7},
      {"9223372036854775807", INT64_MAX, INT64_MAX},
      {"9223372036854775808", INT64_MAX, std::nullopt},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, std::nullopt},
      {"", INT64_MAX, std::nullopt},
      {"+1", INT64_MAX, std::nullopt},
      {"1 ", INT64_MAX, std::nullopt},
      {"1_000", INT64_MAX, std::nullopt},
      {"\u0661", INT64_MAX, std::nullopt},  // an Arabic-Indic one
  };
  for (const Case& c : cases) {
    // At the INT64_MAX limit the last digit decides: after 922337203685477580, a 7 still fits and
    // an 8 is refused.
    EXPECT_EQ(ParseDigits(c.text, c.max), c.want) << c.text;
  }
  EXPECT_EQ(ParseSignedDecimal("-42"), -42);
  EXPECT_EQ(ParseSignedDecimal("+42"), 42);
  EXPECT_EQ(ParseSignedDecimal("-9223372036854775807"), -INT64_MAX);
  // Only one sign is taken off, so ParseDigits meets the second "-" and refuses it.
  EXPECT_EQ(ParseSignedDecimal("--1"), std::nullopt);
  EXPECT_EQ(ParseSignedDecimal("-"), std::nullopt);
}

// The settings take one digit fewer than the command line: both are
// defined here, side by side.
TEST(NumbersTest, PhoneNumbersInTheSettingsAndOnTheCommandLine) {
  struct Case {
    std::string_view text;
    bool phone;
    bool whole;
  } cases[] = {
      {"+1234567", true, false},
      {"+12345678", true, true},
      {"+123456789012345", true, true},
      {"+1234567890123456", false, false},
      {"+123456", false, false},
      {"+0123456789", false, false},
      {"12345678", false, false},
      {"+1234 5678", false, false},
      {"+", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    // "+1234 5678" passes the length and first-digit tests with nine characters after the "+", and
    // fails only when ParseDigits reaches the blank.
    EXPECT_EQ(PhoneNumber(c.text), c.phone) << c.text;
    EXPECT_EQ(WholeNumber(c.text), c.whole) << c.text;
  }
}

}  // namespace
}  // namespace zk
