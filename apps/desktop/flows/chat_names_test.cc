/*
 * Checks ResolveChat against a fixture WhatsApp store: which chat ID it settles on for a typed
 * name, number or ID, and how its refusals are worded. Each test gets its own temporary folder and
 * store, adds chats, then calls resolve, which opens the store, asks for the chat and folds the
 * answer into one Result. Chats can be added between two calls in the same test. Expected refusals
 * are spelled out as the user reads them, so a change of wording must be made here too.
 */
#include "apps/desktop/flows/chat_names.h"

#include <gtest/gtest.h>

#include "apps/desktop/commands/words.h"
#include "tests/support/support.h"
#include "tools/fixture-store/fixture_store.h"

namespace zk::desktop {
namespace {

namespace wa = read_whatsapp_on_this_computer;

class ResolveTest : public ::testing::Test {
 protected:
  std::unique_ptr<wa::Look> open() {
    Result<std::unique_ptr<wa::Look>> l = wa::OpenLook(store_.Path());
    EXPECT_TRUE(l.Ok());
    return std::move(*l);
  }
  // The chat ID, or the problem as the commands word it.
  Result<std::string> resolve(const std::string& text,
                              std::string_view account = "") {
    // Opened for each call, after the test has added its chats.
    auto look = open();
    Result<ChatAnswer> a =
        ResolveChat(Context::Background(), *look, text, account);
    // Two kinds of refusal come back as an error: a failure of the lookup, passed on as it is, and
    // a ChatProblem, worded with "zk" as the program name. That name is where "zk wp find" in the
    // expected texts comes from.
    if (!a.Ok()) return a.Error();
    if (const ChatProblem* p = std::get_if<ChatProblem>(&*a)) {
      return ChatProblemError(*p, "zk");
    }
    return std::get<ChatFound>(*a).id;
  }
  zk::testing::TempDir dir_;
  // Must stay below dir_: members are built in the order they are declared and destroyed in
  // reverse, so the folder is there before the store and outlives it.
  zk::testing::FixtureStore store_{dir_.Path()};
};

TEST_F(ResolveTest, ExactNamesAndNumbers) {
  store_.AddChat({.id = "15551234@s.whatsapp.net", .name = "Dar Ovad"});
  store_.AddChat({.id = "15551234999@s.whatsapp.net", .name = "Dar Ovad Co"});
  store_.AddChat({.id = "4477@s.whatsapp.net", .name = "\u0130stanbul Shop"});
  // "Dar Ovad Co" holds the typed text as well, but a name equal to it in whole, whatever the
  // case, wins over one that only contains it.
  EXPECT_EQ(*resolve("dar ovad"), "15551234@s.whatsapp.net");
  // The digits also begin 15551234999; the chat whose whole number they are wins.
  EXPECT_EQ(*resolve(" +15551234 "), "15551234@s.whatsapp.net");
  EXPECT_EQ(*resolve("4477"), "4477@s.whatsapp.net");
  // Part of a name is enough when a single chat has it.
  EXPECT_EQ(*resolve("shop"), "4477@s.whatsapp.net");
  EXPECT_EQ(*resolve("15551234@S.WHATSAPP.NET"), "15551234@s.whatsapp.net");
}

// A number reaches its chat in every form people type it, read in the
// country of the account where it has none.
TEST_F(ResolveTest, NumbersAsPeopleTypeThem) {
  store_.AddChat({.id = "972510031676@s.whatsapp.net", .name = "Dana Peretz"});
  store_.AddChat({.id = "447700900123@s.whatsapp.net", .name = "Olly Brown"});
  store_.AddChat({.id = "12125550123@s.whatsapp.net", .name = "Sam Diaz"});
  store_.AddChat({.id = "4915123456789@s.whatsapp.net", .name = "Jonas Weber"});
  // WhatsApp keys this older Brazilian account without the ninth digit.
  store_.AddChat({.id = "551187654321@s.whatsapp.net", .name = "Ana Souza"});
  store_.AddChat({.id = "919876543210@s.whatsapp.net", .name = "Ravi Iyer"});
  struct Case {
    const char* typed;
    const char* account;
    const char* want;
  };
  // Each row holds the typed text, the account's own number and the digits expected before "@".
  // With account +972500000001, "051-003-1676" loses its leading 0 and gains 972, giving
  // 972510031676. The North American row has no 0 to lose: 1 goes in front of 2125550123. "+55 11
  // 98765-4321" reads as 5511987654321 and must still reach the chat keyed 551187654321.
  const Case cases[] = {
      {"+972 51-003-1676", "", "972510031676"},
      {"051-003-1676", "+972500000001", "972510031676"},
      {"0510031676", "+972500000001", "972510031676"},
      {"‏+972 51‑003‑1676", "", "972510031676"},
      {"07700 900123", "+447700900001", "447700900123"},
      {"+44 7700 900123", "", "447700900123"},
      {"(212) 555-0123", "+19198887386", "12125550123"},
      {"+1 (212) 555-0123", "+972500000001", "12125550123"},
      {"0151 23456789", "+4930123456", "4915123456789"},
      {"+49 151 234 567 89", "", "4915123456789"},
      {"+55 11 98765-4321", "", "551187654321"},
      {"(11) 98765-4321", "+5511912345678", "551187654321"},
      {"+55 11 8765-4321", "", "551187654321"},
      {"098765 43210", "+919876500000", "919876543210"},
      {"+91 98765 43210", "", "919876543210"},
      // Digits that are part of a number still find it, and so does the
      // start of one as it is dialled at home.
      {"003-1676", "", "972510031676"},
      {"051-003", "+972500000001", "972510031676"},
  };
  for (const Case& c : cases) {
    Result<std::string> got = resolve(c.typed, c.account);
    // Stops the test at a row that fails, since the next line needs the value; the typed text in
    // the message tells which row it was.
    ASSERT_TRUE(got.Ok()) << c.typed << ": " << got.Error().Message();
    EXPECT_EQ(*got, std::string(c.want) + "@s.whatsapp.net") << c.typed;
  }
  // Without the account the country of a national number cannot be told:
  // the refusal says how to write it.
  Result<std::string> r = resolve("051-003-1676");
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(r.Error().Message(),
            "no chat matches \"051-003-1676\", which has no country code: "
            "write it with + and the country code, such as +44 7700 900123, "
            "or set ZARNIK_WHATSAPP_ACCOUNT to your own number so that "
            "numbers of your country may be written as you dial them");
}

TEST_F(ResolveTest, AmbiguityAndNoMatch) {
  store_.AddChat({.id = "1@s.whatsapp.net", .name = "Ruz Cafe"});
  store_.AddChat({.id = "2@s.whatsapp.net", .name = "Big Ruz"});
  // Both names contain the typed text and neither equals it, so nothing breaks the tie.
  Result<std::string> r = resolve("Ruz");
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(r.Error().Message(),
            "2 chats match \"Ruz\":\n  Ruz Cafe\n  Big Ruz\n"
            "Use more of the name, or the number");
  // Blanks and tabs around the text are dropped before it is quoted back.
  r = resolve("  nobody\t");
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(r.Error().Message(),
            "no chat matches \"nobody\". To list every chat: zk wp find");
}

// What zk printed can be typed back: direction marks are ignored, and
// chats that share a name are listed with their numbers.
TEST_F(ResolveTest, CopiedNamesAndTwins) {
  store_.AddChat({.id = "3@s.whatsapp.net",
                  .name = "\u05d3\u05e0\u05d4 \u05db\u05d4\u05df"});
  // Typed with the isolates U+2068 and U+2069 around the name and a U+200E after it, none of which
  // the stored name has.
  EXPECT_EQ(*resolve("\u2068\u05d3\u05e0\u05d4 \u05db\u05d4\u05df\u2069\u200e"),
            "3@s.whatsapp.net");
  store_.AddChat({.id = "972501@s.whatsapp.net", .name = "Lina Friedman"});
  store_.AddChat({.id = "77@lid",
                  .name = "Lina Friedman",
                  .contact_identifier = "972502@s.whatsapp.net"});
  // This twin keeps no number, so the list tells it apart by its whole ID. "Lina Friedmann" is
  // listed for containing the typed text, and without a number, as no other chat has that name.
  store_.AddChat({.id = "88@lid", .name = "Lina Friedman"});
  store_.AddChat({.id = "972503@s.whatsapp.net", .name = "Lina Friedmann"});
  Result<std::string> r = resolve("Lina Friedman");
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(r.Error().Message(),
            "4 chats match \"Lina Friedman\":\n"
            "  Lina Friedman (+972501)\n  Lina Friedman (+972502)\n"
            "  Lina Friedman (88@lid)\n  Lina Friedmann\n"
            "Use more of the name, or the number");
}

TEST_F(ResolveTest, PartOfANumberWithPlusNeverResolves) {
  store_.AddChat({.id = "15551234@s.whatsapp.net", .name = "Ann"});
  // A leading plus claims a whole number, so even a single chat with these digits is refused;
  // without the plus, the same digits find it below.
  Result<std::string> r = resolve("+1555");
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(
      r.Error().Message(),
      "1 chat matches \"+1555\":\n  Ann\nUse the whole number, or more of "
      "the name");
  EXPECT_EQ(*resolve("1555"), "15551234@s.whatsapp.net");
}

TEST_F(ResolveTest, TwelveMatchesListEightAndAnEllipsis) {
  for (int i = 0; i < 12; ++i) {
    store_.AddChat({.id = std::to_string(100 + i) + "@s.whatsapp.net",
                    .name = "Shop " + std::to_string(i)});
  }
  Result<std::string> r = resolve("shop");
  ASSERT_FALSE(r.Ok());
  const std::string& m = r.Error().Message();
  // Finding the text at position 0 makes this a test of how the message begins.
  EXPECT_EQ(m.rfind("12 chats match \"shop\":\n", 0), 0u);
  // The names run from Shop 0 to Shop 11; the eighth listed is Shop 7, and the ellipsis stands for
  // the other four.
  EXPECT_NE(m.find("\n  Shop 7\n  \u2026\nUse more of the name, or the number"),
            std::string::npos);
  EXPECT_EQ(m.find("Shop 8"), std::string::npos);
}

}  // namespace
}  // namespace zk::desktop
