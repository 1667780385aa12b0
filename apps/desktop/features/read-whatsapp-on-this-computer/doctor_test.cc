#include "apps/desktop/features/read-whatsapp-on-this-computer/doctor.h"

#include <gtest/gtest.h>

#include "tests/support/fixture_store.h"
#include "tests/support/support.h"

namespace zk::read_whatsapp_on_this_computer {
namespace {

using zk::testing::FixtureStore;
using zk::testing::TempDir;

const absl::Time kNow = absl::FromUnixSeconds(1800000000);

std::vector<std::string> lines(const std::vector<Finding>& f) {
  std::vector<std::string> out;
  for (const Finding& x : f) out.push_back(x.String());
  return out;
}

TEST(CheckStoreTest, AHealthyStoreGivesFourFindings) {
  TempDir dir;
  FixtureStore f(dir.path());
  const auto a = f.AddChat({.id = "1@s.whatsapp.net"});
  f.AddChat({.id = "2@g.us", .removed = 1});
  f.AddMessage({.chat = a, .at = kNow - absl::Hours(3) - absl::Minutes(7)});
  f.AddMessage({.chat = a, .at = std::nullopt});
  EXPECT_EQ(
      lines(CheckStore(Context::Background(), f.path(), kNow)),
      (std::vector<std::string>{
          "ok   the WhatsApp store opens read-only: yes",
          "ok   the store has every column the reader uses: yes",
          "ok   the store answers a count: 2 chats, 2 messages",
          "ok   the store has a recent message: the newest is 3h 07m old"}));
}

TEST(CheckStoreTest, EachFailureEndsTheList) {
  TempDir dir;
  std::vector<Finding> r =
      CheckStore(Context::Background(), dir / "none.sqlite", kNow);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].String().rfind(
                "FAIL the WhatsApp store opens read-only: whatsapp store: ", 0),
            0u);

  zk::testing::WriteAll(dir / "junk.sqlite", std::string(2048, 'j'));
  r = CheckStore(Context::Background(), dir / "junk.sqlite", kNow);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].String(),
            "FAIL the WhatsApp store opens read-only: whatsapp store: file is "
            "not a database");

  TempDir other;
  FixtureStore f(other.path());
  f.Exec("ALTER TABLE ZWAMEDIAITEM DROP COLUMN ZVCARDSTRING");
  f.Exec("DROP INDEX Z_WAChatSession_byRemovedIndex");
  f.Exec("ALTER TABLE ZWACHATSESSION DROP COLUMN ZREMOVED");
  EXPECT_EQ(lines(CheckStore(Context::Background(), f.path(), kNow)),
            (std::vector<std::string>{
                "ok   the WhatsApp store opens read-only: yes",
                "FAIL the store has every column the reader uses: missing "
                "ZWACHATSESSION.ZREMOVED, ZWAMEDIAITEM.ZVCARDSTRING"}));
}

TEST(CheckStoreTest, UndatedMessagesOnlyAndOldMessages) {
  TempDir dir;
  FixtureStore f(dir.path());
  const auto a = f.AddChat({.id = "1@s.whatsapp.net"});
  f.AddMessage({.chat = a, .at = std::nullopt});
  std::vector<Finding> r = CheckStore(Context::Background(), f.path(), kNow);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[2].found, "1 chats, 1 messages");
  EXPECT_EQ(r[3].String(),
            "FAIL the store has a recent message: it holds no message");
  f.AddMessage({.chat = a, .at = kNow - absl::Hours(24 * 365)});
  r = CheckStore(Context::Background(), f.path(), kNow);
  EXPECT_EQ(r[3].String(),
            "ok   the store has a recent message: the newest is 52w old");
}

TEST(FindingTest, Marks) {
  EXPECT_EQ((Finding{false, true, "sending", "off"}).String(),
            "--   sending: off");
  EXPECT_EQ((Finding{true, true, "a", "b"}).String(), "--   a: b");
  EXPECT_EQ((Finding{true, false, "a", "b"}).String(), "ok   a: b");
}

}  // namespace
}  // namespace zk::read_whatsapp_on_this_computer
