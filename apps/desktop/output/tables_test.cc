/*
 * Pins, character by character, the text that the table output code produces. The small pieces
 * come first (times, CSV fields, JSON strings), then whole tables printed in the three forms, then
 * the cells built from chat lines. Times are fixed or measured from kNow, so the results do not
 * depend on the clock.
 */
#include "apps/desktop/output/tables.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zk::desktop {
namespace {

namespace wa = read_whatsapp_on_this_computer;

const absl::Time kNow = absl::FromCivil(
    absl::CivilSecond(2026, 12, 15, 12, 0, 0), absl::UTCTimeZone());

// A failed load is recorded but does not stop the test; z is then UTC, so later comparisons may
// fail as well.
absl::TimeZone zone(const char* name) {
  absl::TimeZone z;
  EXPECT_TRUE(absl::LoadTimeZone(name, &z));
  return z;
}

TEST(TableTest, Rfc3339) {
  const absl::Time t =
      absl::FromUnixSeconds(1700000000) + absl::Milliseconds(999);
  // The 999 ms are dropped, not rounded up to :21. London in November has a zero offset and so
  // prints "Z" like UTC; America/St_Johns covers a negative offset with a half hour.
  EXPECT_EQ(Rfc3339(t, absl::UTCTimeZone()), "2023-11-14T22:13:20Z");
  EXPECT_EQ(Rfc3339(t, zone("Europe/London")), "2023-11-14T22:13:20Z");
  EXPECT_EQ(Rfc3339(t, zone("Asia/Bangkok")), "2023-11-15T05:13:20+07:00");
  EXPECT_EQ(Rfc3339(t, zone("America/St_Johns")), "2023-11-14T18:43:20-03:30");
}

TEST(TableTest, CsvFields) {
  struct Case {
    std::string in, want;
  };
  // A comma, a quote, a line break, leading white space (the no-break space too) or a cell that is
  // exactly \. forces quotes. A trailing space and \.x do not.
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"say \"x\"", "\"say \"\"x\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {" lead", "\" lead\""},
      {"\u00a0nbsp", "\"\u00a0nbsp\""},
      {"\\.", "\"\\.\""},
      {"\\.x", "\\.x"},
      {"trail ", "trail "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(CsvField(c.in), c.want);
  }
}

TEST(TableTest, JsonStrings) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"<a & b>", "\"<a & b>\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {"\u2028\u2029", "\"\\u2028\\u2029\""},
      {"bad\xff\xc3", "\"bad\\ufffd\\ufffd\""},
      {"\u05e9\U0001F600", "\"\u05e9\U0001F600\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(JsonString(c.in), c.want);
  }
}

std::string printed(const Table& t, const std::string& format) {
  std::ostringstream out;
  EXPECT_TRUE(Print(t, out, format).Ok());
  return out.str();
}

TEST(TableTest, ThreeForms) {
  const std::string arabic = "\u0643\u0631\u064a\u0645";
  Table t{{"name", "text", "n"},
          {{arabic, "line one\nline two", "1"},
           {"Ann", std::string(100, 'x'), ""}}};
  // The 100 x's are cut to 90 plus an ellipsis, so that column is 91 wide: "text" is followed by
  // 87 spaces of padding and the gap of 2, 89 in all. The direction marks around the Arabic name
  // count for no width, and the empty last cell leaves no trailing spaces.
  EXPECT_EQ(printed(t, "table"),
            "name  text" + std::string(89, ' ') + "n\n" + "\u2068" + arabic +
                "\u2069\u200e  line one / line two" + std::string(74, ' ') +
                "1\n" + "Ann   " + std::string(90, 'x') + "\u2026\n");
  EXPECT_EQ(printed(t, "csv"), "name,text,n\n" + arabic +
                                   ",\"line one\nline two\",1\nAnn," +
                                   std::string(100, 'x') + ",\n");
  // The keys come out in alphabetical order, not in column order as in the CSV.
  EXPECT_EQ(printed(t, "json"),
            "[\n  {\n    \"n\": \"1\",\n    \"name\": \"" + arabic +
                "\",\n    \"text\": \"line one\\nline two\"\n  },\n  {\n"
                "    \"n\": \"\",\n    \"name\": \"Ann\",\n    \"text\": \"" +
                std::string(100, 'x') + "\"\n  }\n]\n");
  Table empty{{"label", "chats"}, {}};
  EXPECT_EQ(printed(empty, "table"), "label  chats\n");
  EXPECT_EQ(printed(empty, "csv"), "label,chats\n");
  EXPECT_EQ(printed(empty, "json"), "[]\n");
}

TEST(TableTest, ChatTableCells) {
  wa::ChatLine a;
  a.id = "1@s.whatsapp.net";
  a.last_at = kNow - absl::Seconds(59);
  a.last_kind = "text";
  a.last_text = "hi";
  wa::ChatLine future = a;
  future.last_at = kNow + absl::Seconds(150);
  wa::ChatLine none;
  none.id = "2@g.us";
  none.kind = wa::ChatKind::kGroup;
  none.unread = -1;
  Table t = ChatTable({a, future, none}, absl::UTCTimeZone(), kNow, 50);
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[0], (std::vector<std::string>{
                           "1@s.whatsapp.net", "", "direct", "0", "false",
                           "2026-12-15T11:59:01Z", "them", "0", "text", "hi"}));
  // 150 s ahead is -2.5 minutes, cut toward zero to -2; in the same way 59 s ago is "0".
  EXPECT_EQ(t.rows[1][7], "-2");
  // With no last message, the cells that describe one are empty, not "0" or "them".
  EXPECT_EQ(t.rows[2], (std::vector<std::string>{"2@g.us", "", "group", "-1",
                                                 "false", "", "", "", "", ""}));
  EXPECT_EQ(ChatTable({a, a, a}, absl::UTCTimeZone(), kNow, 2).rows.size(), 2u);
}

}  // namespace
}  // namespace zk::desktop
