/*
 * Checks quoting, trimming, line splitting and the removal of direction marks against exact
 * results, with malformed UTF-8 beside ordinary text in places.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace zk {
namespace {

TEST(QuoteTest, MatchesTheProgramsQuotedForm) {
  struct Case {
    // A std::string and not a char pointer, so that the row with a zero byte keeps all five of its
    // bytes.
    std::string in;
    std::string want;
  };
  // Bytes of a broken sequence are escaped one by one: the surrogate ED A0 80 gives three escapes,
  // and a lead byte cut off at the end gives one.
  const Case cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"a\tb\nc", "\"a\\tb\\nc\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"\r\a\b\f\v", "\"\\r\\a\\b\\f\\v\""},
      {std::string("nul\0x", 5), "\"nul\\x00x\""},
      {"\x1b[0m\x7f", "\"\\x1b[0m\\x7f\""},
      {"line\u2028sep\u2029", "\"line\\u2028sep\\u2029\""},
      {"no\u00a0break", "\"no\\u00a0break\""},
      {"zero\u200bwidth", "\"zero\\u200bwidth\""},
      {"\u05e9\u05dc\u05d5\u05dd", "\"\u05e9\u05dc\u05d5\u05dd\""},  // Hebrew
      {"\U0001F600 smile", "\"\U0001F600 smile\""},
      {"bad\xff", "\"bad\\xff\""},
      {"cut\xc3", "\"cut\\xc3\""},
      {"surrogate\xed\xa0\x80", "\"surrogate\\xed\\xa0\\x80\""},
      {"overlong\xc0\xaf", "\"overlong\\xc0\\xaf\""},
      {"\U000E0001", "\"\\U000e0001\""},  // a format character above U+FFFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Quote(c.in), c.want);
  }
}

TEST(TextTest, TrimSpaceUsesUnicodeWhiteSpace) {
  EXPECT_EQ(TrimSpace(" \t\u00a0x y\u3000\n"), "x y");
  EXPECT_EQ(TrimSpace("\u200bx"), "\u200bx");  // zero width space is no space
  EXPECT_EQ(TrimSpace(" \u00a0 "), "");
  // An invalid byte counts as text, so only the space after it goes.
  EXPECT_EQ(TrimSpace("a\xff "), "a\xff");
}

TEST(TextTest, SplitLinesAtLineFeeds) {
  using Lines = std::vector<std::string_view>;
  struct Case {
    std::string_view in;
    Lines want;
  };
  // A carriage return isn't a line end and stays on its line.
  for (const Case& c : std::vector<Case>{
           {"", {}},
           {"a", {"a"}},
           {"a\n", {"a"}},
           {"a\n\nb", {"a", "", "b"}},
           {"\n", {""}},
           {"a\r\nb\n\n", {"a\r", "b", ""}},
       }) {
    EXPECT_EQ(SplitLines(c.in), c.want) << c.in;
  }
}

}  // namespace
}  // namespace zk

namespace zk {
namespace {

TEST(TextTest, WithoutDirectionMarks) {
  struct Case {
    std::string in, want;
  };
  // U+200D, U+2065 and U+206A lie just outside the removed ranges and catch a bound that is off by
  // one.
  for (const Case& c : std::vector<Case>{
           {"\u2068\u05d3\u05e0\u05d4\u2069\u200e", "\u05d3\u05e0\u05d4"},
           {"\u200fAnn\u2066 \u2067Lee\u200e", "Ann Lee"},
           {"plain", "plain"},
           {"\u200d\u2065\u206a", "\u200d\u2065\u206a"},  // other marks stay
           {"bad \xff byte", "bad \xff byte"},
       }) {
    EXPECT_EQ(WithoutDirectionMarks(c.in), c.want) << c.in;
  }
}

}  // namespace
}  // namespace zk
