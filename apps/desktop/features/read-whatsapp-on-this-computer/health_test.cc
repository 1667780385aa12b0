/*
 * Drives CheckStore against real SQLite files in temporary folders and compares the report it
 * returns. One case is a sound store, one walks through a missing file, a junk file and a store
 * lacking columns, and one holds only an undated message.
 */
#include "apps/desktop/features/read-whatsapp-on-this-computer/health.h"

#include <gtest/gtest.h>

#include "tests/support/support.h"
#include "tools/fixture-store/fixture_store.h"

namespace zk::read_whatsapp_on_this_computer {
namespace {

using Failed = StoreHealth::Failed;
using zk::testing::FixtureStore;
using zk::testing::TempDir;

// A fixed instant, so the expected newest date doesn't depend on when the test runs.
const absl::Time kNow = absl::FromUnixSeconds(1800000000);

// The counts are of stored rows, not of what the chat list shows: the removed chat still makes 2
// chats, and the undated message still makes 2 messages while leaving the newest date alone.
TEST(CheckStoreTest, AHealthyStoreGivesItsCountsAndNewestMessage) {
  TempDir dir;
  FixtureStore f(dir.Path());
  const auto a = f.AddChat({.id = "1@s.whatsapp.net"});
  f.AddChat({.id = "2@g.us", .removed = 1});
  f.AddMessage({.chat = a, .at = kNow - absl::Hours(3)});
  f.AddMessage({.chat = a, .at = std::nullopt});
  const StoreHealth h = CheckStore(Context::Background(), f.Path());
  EXPECT_EQ(h.failed, Failed::kNone);
  EXPECT_EQ(h.chats, 2);
  EXPECT_EQ(h.messages, 2);
  EXPECT_EQ(h.newest, kNow - absl::Hours(3));
}

TEST(CheckStoreTest, EachFailureStopsTheChecks) {
  TempDir dir;
  StoreHealth h = CheckStore(Context::Background(), dir / "none.sqlite");
  EXPECT_EQ(h.failed, Failed::kOpens);
  EXPECT_EQ(h.why.rfind("whatsapp store: ", 0), 0u) << h.why;

  // A file of nothing but 'j' has no SQLite header. It exists, yet must fail the same check as the
  // absent one, with SQLite's own text after the prefix.
  zk::testing::WriteAll(dir / "junk.sqlite", std::string(2048, 'j'));
  h = CheckStore(Context::Background(), dir / "junk.sqlite");
  EXPECT_EQ(h.failed, Failed::kOpens);
  EXPECT_EQ(h.why, "whatsapp store: file is not a database");

  TempDir other;
  FixtureStore f(other.Path());
  f.Exec("ALTER TABLE ZWAMEDIAITEM DROP COLUMN ZVCARDSTRING");
  // SQLite refuses to drop a column that an index uses, so the index has to go first.
  f.Exec("DROP INDEX Z_WAChatSession_byRemovedIndex");
  f.Exec("ALTER TABLE ZWACHATSESSION DROP COLUMN ZREMOVED");
  h = CheckStore(Context::Background(), f.Path());
  EXPECT_EQ(h.failed, Failed::kColumns);
  EXPECT_EQ(h.missing, (std::vector<std::string>{"ZWACHATSESSION.ZREMOVED",
                                                 "ZWAMEDIAITEM.ZVCARDSTRING"}));
  // The count comes after the column check, so it never ran and the field keeps its initial 0.
  EXPECT_EQ(h.messages, 0);
}

TEST(CheckStoreTest, UndatedMessagesOnlyHaveNoNewest) {
  TempDir dir;
  FixtureStore f(dir.Path());
  const auto a = f.AddChat({.id = "1@s.whatsapp.net"});
  f.AddMessage({.chat = a, .at = std::nullopt});
  const StoreHealth h = CheckStore(Context::Background(), f.Path());
  EXPECT_EQ(h.failed, Failed::kNone);
  EXPECT_EQ(h.messages, 1);
  EXPECT_FALSE(h.newest);
}

}  // namespace
}  // namespace zk::read_whatsapp_on_this_computer
