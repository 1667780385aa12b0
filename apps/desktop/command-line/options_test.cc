/*
 * Runs the option parser over one sample set of options and checks what each parse leaves behind.
 * A test builds the set, parses a list of words, then looks at the words left over, the values now
 * held, or the error. Errors are carried on through OptionProblem and Outcome to the printed text,
 * so a change to the refusal form in outcome.cc breaks tests here too.
 */
#include "apps/desktop/command-line/options.h"

#include <gtest/gtest.h>

#include <sstream>

#include "apps/desktop/command-line/outcome.h"

namespace zk::desktop {
namespace {

// The options are defined in an order that is not alphabetical (limit, chat, missed, seed, csv),
// so the list of names in the "not an option" refusal shows that sorting took place. "limit" is a
// text option, which is why the tests compare it with "5" and not with a number.
OptionSet listing() {
  OptionSet s("zk wp read");
  s.Text("limit", "how many lines to print at most", "50");
  s.Text("chat", "limit to one chat", "");
  s.OnOff("missed", "list missed calls only", false);
  s.Number("seed", "seed", 7);
  s.OnOffAction("csv", "the same as --format csv",
                [](const std::string& v) -> std::string {
                  // A bare --csv reaches the action as "true" and is accepted; --csv=yes arrives
                  // as "yes", and the returned text becomes the refusal.
                  if (v == "true") return "";
                  return "--csv takes no value, got \"" + v + "\"";
                });
  return s;
}

struct Refusal {
  int status;
  std::string out;
  std::string err;
};

// The refusal the command line prints for a parse error.
Refusal refused(const OptionSet& s, const ParseError& e) {
  // Nothing is captured from a stream: Text gives what belongs on standard error, and `out` is
  // simply filled in as empty.
  const Outcome o = Outcome::Refused(OptionProblem(s, e));
  return {o.Status(), "", o.Text("zk", s.Name())};
}

TEST(OptionsTest, SpellingsOfAValue) {
  // The first element spells out its type because the loop deduces the list's element type from
  // it; the bare braces after it cannot supply one.
  for (std::vector<std::string> args : {std::vector<std::string>{"--limit=5"},
                                        {"-limit=5"},
                                        {"--limit", "5"},
                                        {"-limit", "5"}}) {
    // A new set for each spelling, so a "5" left by an earlier round cannot hide a failure.
    OptionSet s = listing();
    auto r = s.Parse(args);
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(r));
    EXPECT_EQ(s.GetText("limit"), "5");
  }
  OptionSet s = listing();
  (void)s.Parse({"--limit="});
  // Nothing after "=" is still a value: it replaces the fallback "50" and counts as given.
  EXPECT_EQ(s.GetText("limit"), "");
  EXPECT_TRUE(s.Given("limit"));
  (void)s.Parse({"--chat", "-x"});
  // A text option takes the next word even when it starts with a dash.
  EXPECT_EQ(s.GetText("chat"), "-x");
}

TEST(OptionsTest, OnOffNeverTakesTheNextWord) {
  OptionSet s = listing();
  auto r = s.Parse({"--missed", "false"});
  EXPECT_TRUE(s.GetOnOff("missed"));
  // An on/off option gets a value through "=" alone, so the separate "false" is the first word and
  // ends the parse.
  EXPECT_EQ(std::get<std::vector<std::string>>(r),
            std::vector<std::string>{"false"});
  (void)s.Parse({"--missed=0"});
  // The same set is parsed again, and the later value replaces the one from the parse before.
  EXPECT_FALSE(s.GetOnOff("missed"));
  (void)s.Parse({"--missed=True"});
  EXPECT_TRUE(s.GetOnOff("missed"));
}

TEST(OptionsTest, WholeNumbers) {
  struct Case {
    const char* in;
    // Compared only when the row parses; the 0 in a failing row is filler.
    std::int64_t want;
    const char* reason;  // empty when it parses
  };
  // A leading 0 means octal: "017" is 1*8+7 = 15, and "08" fails because 8 is no octal digit. "_"
  // may follow a base prefix but may not lead, trail or be doubled. The lowest value has a
  // magnitude one above the highest, so the range check must take the sign into account.
  const Case cases[] = {
      {"31", 31, ""},
      {"0x1F", 31, ""},
      {"0X1f", 31, ""},
      {"0o17", 15, ""},
      {"017", 15, ""},
      {"0b101", 5, ""},
      {"1_000", 1000, ""},
      {"0x_1F", 31, ""},
      {"-5", -5, ""},
      {"+5", 5, ""},
      {"0", 0, ""},
      {"9223372036854775807", INT64_MAX, ""},
      {"-9223372036854775808", INT64_MIN, ""},
      {"9223372036854775808", 0, "value out of range"},
      {"99999999999999999999999999999", 0, "value out of range"},
      {"12x", 0, "parse error"},
      {"08", 0, "parse error"},
      {"_1", 0, "parse error"},
      {"1__0", 0, "parse error"},
      {"1_", 0, "parse error"},
      {"", 0, "parse error"},
      {"-", 0, "parse error"},
      {"0x", 0, "parse error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    auto r = ParseWholeNumber(c.in);
    if (*c.reason == '\0') {
      ASSERT_TRUE(std::holds_alternative<std::int64_t>(r));
      EXPECT_EQ(std::get<std::int64_t>(r), c.want);
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(r));
      EXPECT_EQ(std::get<std::string>(r), c.reason);
    }
  }
}

TEST(OptionsTest, ErrorsTranslateIntoRefusals) {
  struct Case {
    std::vector<std::string> args;
    const char* problem;
  };
  // A malformed number and one out of range share the same wording. The tab in a value is printed
  // as \t, which keeps the problem on one line.
  const Case cases[] = {
      {{"--limit"}, "--limit needs a value"},
      {{"---limit"}, "bad flag syntax: ---limit"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"--foo=1"},
       "--foo is not an option of this command; it takes --chat, --csv, "
       "--limit, --missed, --seed"},
      {{"--missed=maybe"}, "--missed cannot be \"maybe\""},
      {{"--seed=12x"}, "--seed must be a whole number, got \"12x\""},
      {{"--seed", "99999999999999999999"},
       "--seed must be a whole number, got \"99999999999999999999\""},
      {{"--csv=yes"}, "--csv takes no value, got \"yes\""},
      {{"--missed=a\tb"}, "--missed cannot be \"a\\tb\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    OptionSet s = listing();
    auto r = s.Parse(c.args);
    ASSERT_TRUE(std::holds_alternative<ParseError>(r));
    Refusal f = refused(s, std::get<ParseError>(r));
    EXPECT_EQ(f.status, 2);
    EXPECT_EQ(f.out, "");
    EXPECT_EQ(f.err,
              std::string("zk wp read: ") + c.problem + "\nSee: zk help\n");
  }
}

// The parser only reports a help request (the command line answers it
// before a command runs); one with a value is refused, printing nothing.
TEST(OptionsTest, HelpRequestIsReportedNotPrinted) {
  // The set defines no "help" option, so these spellings are recognised by the parser itself.
  for (const char* h : {"-h", "--help", "-help"}) {
    OptionSet s = listing();
    auto r = s.Parse({h});
    ASSERT_TRUE(std::holds_alternative<ParseError>(r)) << h;
    EXPECT_EQ(std::get<ParseError>(r).kind, ParseError::kHelp);
  }
  OptionSet s = listing();
  auto r = s.Parse({"--help=x"});
  Refusal f = refused(s, std::get<ParseError>(r));
  EXPECT_EQ(f.status, 2);
  EXPECT_EQ(f.out, "");
  EXPECT_EQ(f.err,
            "zk wp read: --help takes no value; for this command's page type "
            "--help alone\nSee: zk help\n");
}

TEST(OptionsTest, OptionsFirstStopsAtAWord) {
  OptionSet s = listing();
  auto r = s.Parse({"--limit", "3", "word", "--chat", "x"});
  EXPECT_EQ(std::get<std::vector<std::string>>(r),
            (std::vector<std::string>{"word", "--chat", "x"}));
  // --chat stands after the first word, so it was left unread.
  EXPECT_EQ(s.GetText("chat"), "");
  r = s.Parse({"--", "--chat"});
  // "--" ends the options and is dropped from the words, while a lone "-" below is a word and is
  // kept.
  EXPECT_EQ(std::get<std::vector<std::string>>(r),
            std::vector<std::string>{"--chat"});
  r = s.Parse({"--limit", "3", "--"});
  EXPECT_TRUE(std::get<std::vector<std::string>>(r).empty());
  r = s.Parse({"-", "x"});
  EXPECT_EQ(std::get<std::vector<std::string>>(r),
            (std::vector<std::string>{"-", "x"}));
}

TEST(OptionsTest, AnywhereCollectsWordsAroundOptions) {
  OptionSet s = listing();
  auto r = ParseAnywhere(s, {"Ruz", "--limit", "5", "chai"});
  EXPECT_EQ(std::get<std::vector<std::string>>(r),
            (std::vector<std::string>{"Ruz", "chai"}));
  EXPECT_EQ(s.GetText("limit"), "5");
  OptionSet t = listing();
  r = ParseAnywhere(t, {"a", "--", "-weird-", "--limit"});
  EXPECT_EQ(std::get<std::vector<std::string>>(r),
            (std::vector<std::string>{"a", "-weird-", "--limit"}));
  // The --limit after "--" is a word, so the fallback stands.
  EXPECT_EQ(t.GetText("limit"), "50");
  // "--" is the separator even where it could have been a value.
  OptionSet u = listing();
  r = ParseAnywhere(u, {"--chat", "--", "x"});
  ASSERT_TRUE(std::holds_alternative<ParseError>(r));
  // The error's own text writes the name with one dash, however it was typed; OptionProblem words
  // it anew for the refusal.
  EXPECT_EQ(std::get<ParseError>(r).text, "flag needs an argument: -chat");
  OptionSet v = listing();
  // Here a lone "-" does not end the options: --missed after it is still consumed.
  r = ParseAnywhere(v, {"-", "--missed", "false"});
  EXPECT_EQ(std::get<std::vector<std::string>>(r),
            (std::vector<std::string>{"-", "false"}));
}

}  // namespace
}  // namespace zk::desktop
