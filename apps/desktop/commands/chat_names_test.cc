/*
 * Checks how resolveChat turns typed text into one chat ID, and the full text of its errors. Each
 * test fills a fixture store with chats, then resolves text through a Look opened on that store.
 * The cases cover exact against partial matches, phone numbers, copied text, chats that share a
 * name and the cap on a long list.
 */
#include "apps/desktop/commands/chat_names.h"

#include <gtest/gtest.h>

#include "apps/desktop/program.h"
#include "common/text.h"
#include "tests/support/support.h"
#include "tools/fixture-store/fixture_store.h"

namespace zk::desktop {
namespace {

// dir_ must be declared before store_, because store_ is built from its path. Members are
// destroyed in reverse, so the store also goes before its folder.
class ResolveTest : public ::testing::Test {
 protected:
  std::unique_ptr<read_whatsapp_on_this_computer::Look> open() {
    Result<std::unique_ptr<read_whatsapp_on_this_computer::Look>> l =
        read_whatsapp_on_this_computer::OpenLook(store_.path());
    EXPECT_TRUE(l.ok());
    return std::move(*l);
  }
  // Opens a fresh Look for each call, so a test can add chats between two calls and still resolve
  // against them.
  Result<std::string> resolve(const std::string& text) {
    auto look = open();
    return resolveChat(Context::Background(), *look, text, "zk");
  }
  zk::testing::TempDir dir_;
  zk::testing::FixtureStore store_{dir_.path()};
};

// An exact match beats a longer one that contains it: "dar ovad" is not held up by "Dar Ovad Co",
// nor 15551234 by 15551234999. Letter case, outer spaces and a leading plus make no difference
// here.
TEST_F(ResolveTest, ExactNamesAndNumbers) {
  store_.AddChat({.id = "15551234@s.whatsapp.net", .name = "Dar Ovad"});
  store_.AddChat({.id = "15551234999@s.whatsapp.net", .name = "Dar Ovad Co"});
  store_.AddChat({.id = "4477@s.whatsapp.net", .name = "\u0130stanbul Shop"});
  EXPECT_EQ(*resolve("dar ovad"), "15551234@s.whatsapp.net");
  EXPECT_EQ(*resolve(" +15551234 "), "15551234@s.whatsapp.net");
  EXPECT_EQ(*resolve("4477"), "4477@s.whatsapp.net");
  // Part of a name is enough when a single chat has it.
  EXPECT_EQ(*resolve("shop"), "4477@s.whatsapp.net");
  EXPECT_EQ(*resolve("15551234@S.WHATSAPP.NET"), "15551234@s.whatsapp.net");
}

// "Ruz" is part of both names and the whole of neither, so no match wins and both are listed.
TEST_F(ResolveTest, AmbiguityAndNoMatch) {
  store_.AddChat({.id = "1@s.whatsapp.net", .name = "Ruz Cafe"});
  store_.AddChat({.id = "2@s.whatsapp.net", .name = "Big Ruz"});
  Result<std::string> r = resolve("Ruz");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().Message(),
            "2 chats match \"Ruz\":\n  Ruz Cafe\n  Big Ruz\n"
            "Use more of the name, or the number");
  // The error quotes the text without its outer spaces and tab.
  r = resolve("  nobody\t");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().Message(),
            "no chat matches \"nobody\". To list every chat: zk wp find");
}

// What zk printed can be typed back: direction marks are ignored, and
// chats that share a name are listed with their numbers.
TEST_F(ResolveTest, CopiedNamesAndTwins) {
  store_.AddChat({.id = "3@s.whatsapp.net",
                  .name = "\u05d3\u05e0\u05d4 \u05db\u05d4\u05df"});
  // The typed name is wrapped in U+2068 and U+2069, the isolate marks, and followed by U+200E, a
  // left-to-right mark; the stored name has none of them.
  EXPECT_EQ(*resolve("\u2068\u05d3\u05e0\u05d4 \u05db\u05d4\u05df\u2069\u200e"),
            "3@s.whatsapp.net");
  store_.AddChat({.id = "972501@s.whatsapp.net", .name = "Lina Friedman"});
  store_.AddChat({.id = "77@lid",
                  .name = "Lina Friedman",
                  .contact_identifier = "972502@s.whatsapp.net"});
  // This chat has no contact_identifier, so its full ID is listed where the other two twins show a
  // phone number.
  store_.AddChat({.id = "88@lid", .name = "Lina Friedman"});
  // A longer name that also matches. With several exact matches it is listed too, but without a
  // number, since its name is already unique in the list.
  store_.AddChat({.id = "972503@s.whatsapp.net", .name = "Lina Friedmann"});
  Result<std::string> r = resolve("Lina Friedman");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().Message(),
            "4 chats match \"Lina Friedman\":\n"
            "  Lina Friedman (+972501)\n  Lina Friedman (+972502)\n"
            "  Lina Friedman (88@lid)\n  Lina Friedmann\n"
            "Use more of the name, or the number");
}

// A leading plus asks for a whole number, so "+1555" is refused even though a single chat matches.
// The same digits without the plus are taken as a part and resolve.
TEST_F(ResolveTest, PartOfANumberWithPlusNeverResolves) {
  store_.AddChat({.id = "15551234@s.whatsapp.net", .name = "Ann"});
  Result<std::string> r = resolve("+1555");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(
      r.error().Message(),
      "1 chat matches \"+1555\":\n  Ann\nUse the whole number, or more of "
      "the name");
  EXPECT_EQ(*resolve("1555"), "15551234@s.whatsapp.net");
}

// The heading counts all 12 matches, while the list stops after maxSuggested names, Shop 0 to Shop
// 7, and ends in an ellipsis.
TEST_F(ResolveTest, TwelveMatchesListEightAndAnEllipsis) {
  for (int i = 0; i < 12; ++i) {
    store_.AddChat({.id = std::to_string(100 + i) + "@s.whatsapp.net",
                    .name = "Shop " + std::to_string(i)});
  }
  Result<std::string> r = resolve("shop");
  ASSERT_FALSE(r.ok());
  const std::string& m = r.error().Message();
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(m.rfind("12 chats match \"shop\":\n", 0), 0u);
  EXPECT_NE(m.find("\n  Shop 7\n  \u2026\nUse more of the name, or the number"),
            std::string::npos);
  EXPECT_EQ(m.find("Shop 8"), std::string::npos);
}

}  // namespace
}  // namespace zk::desktop
