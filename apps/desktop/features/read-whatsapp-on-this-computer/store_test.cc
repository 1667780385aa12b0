/*
 * Checks the date, kind and chat ID helpers with plain values, and the store reader with real
 * SQLite files in temporary folders. The store tests share one path: a file is written, OpenStore
 * opens it, and a count, a lookup or a raw statement shows the result or the error. A file that is
 * not a database and a locked one both still open, so their errors are looked for at the first
 * statement. Two tests put a timeout on the Context and expect ErrDeadline: one computes without
 * end, the other waits for a lock.
 */
#include "apps/desktop/features/read-whatsapp-on-this-computer/store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/support.h"
#include "tools/fixture-store/fixture_store.h"

namespace zk::read_whatsapp_on_this_computer {
namespace {

using zk::testing::FixtureStore;
using zk::testing::TempDir;

TEST(VocabularyTest, FromAppleSecondsRounding) {
  // 2001-01-01 UTC in Unix seconds, written out instead of taken from kAppleEpochUnixSeconds, so a
  // change to that constant fails here.
  const absl::Time epoch = absl::FromUnixSeconds(978307200);
  struct Case {
    double in;
    absl::Duration want;
  };
  // Rounding goes to the nearest millisecond: 0.0004 s gives 0, while 0.0005 and 0.0006 give 1 ms.
  // Before the epoch, -0.0006 must give -1 ms, where plain truncation would give 0.
  const Case cases[] = {
      {0, absl::ZeroDuration()},
      {0.0004, absl::ZeroDuration()},
      {0.0006, absl::Milliseconds(1)},
      {-0.0006, absl::Milliseconds(-1)},
      {0.25, absl::Milliseconds(250)},
      {0.0005, absl::Milliseconds(1)},
      {86400.5, absl::Seconds(86400) + absl::Milliseconds(500)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(FromAppleSeconds(c.in), epoch + c.want);
  }
  // The way back cuts instead of rounding: 1.5009 s must come out as 1.5, not 1.501.
  EXPECT_DOUBLE_EQ(ToAppleSeconds(epoch + absl::Milliseconds(1500) +
                                  absl::Microseconds(900)),
                   1.5);
  // Nonsense dates still give a time.
  (void)FromAppleSeconds(1e300);
  (void)FromAppleSeconds(std::nan(""));
}

TEST(VocabularyTest, NamesNumbersAndIDs) {
  // A kind without a name keeps its number in the text, minus sign included, so unknown kinds stay
  // apart.
  EXPECT_EQ(KindName(10), "kind_10");
  EXPECT_EQ(KindName(-1), "kind_-1");
  EXPECT_EQ(KindName(59), "call");
  EXPECT_EQ(KindName(15), "sticker");
  // Only an all-digit part before @s.whatsapp.net becomes a + number. A letter in it, an empty
  // part or another server leaves the whole ID as it was.
  EXPECT_EQ(Handle("972501234567@s.whatsapp.net"), "+972501234567");
  EXPECT_EQ(Handle("0@s.whatsapp.net"), "+0");
  EXPECT_EQ(Handle("97250x@s.whatsapp.net"), "97250x@s.whatsapp.net");
  EXPECT_EQ(Handle("@s.whatsapp.net"), "@s.whatsapp.net");
  EXPECT_EQ(Handle("123-456@g.us"), "123-456@g.us");
  EXPECT_EQ(Handle("123@lid"), "123@lid");
  // One leading plus at most, then at least one digit and nothing else.
  for (const char* no : {"", "+", "++123", "+1 234", "12-3"}) {
    EXPECT_FALSE(IsNumber(no)) << no;
  }
  EXPECT_TRUE(IsNumber("0"));
  EXPECT_TRUE(IsNumber("+123456789"));
  EXPECT_EQ(NumberPart("123@g.us"), "123");
  EXPECT_EQ(NumberPart("nobody"), "nobody");
  // The plus goes without a check that digits follow it. An ID that already has a server passes
  // through, and empty text stays empty rather than turning into a bare "@s.whatsapp.net".
  EXPECT_EQ(ChatJid("+abc"), "abc@s.whatsapp.net");
  EXPECT_EQ(ChatJid("1-2@g.us"), "1-2@g.us");
  EXPECT_EQ(ChatJid(""), "");
  EXPECT_TRUE(IsGroup("1@g.us"));
  EXPECT_FALSE(IsGroup("1@G.US"));
  EXPECT_FALSE(IsGroup("g.us"));
}

TEST(StoreTest, MissingFileFailsBeforeSQLite) {
  TempDir dir;
  Result<std::unique_ptr<Store>> st =
      OpenStore(dir / "none/ChatStorage.sqlite");
  ASSERT_FALSE(st.Ok());
  EXPECT_EQ(st.Error().Message().rfind("whatsapp store: ", 0), 0u);
  EXPECT_NE(st.Error().Message().find("none/ChatStorage.sqlite"),
            std::string::npos);
  // The failed open must not leave a folder behind either.
  EXPECT_FALSE(std::filesystem::exists(dir / "none"));
}

TEST(StoreTest, PathsWithSpacesHashesAndQuestionMarksOpen) {
  TempDir dir;
  // In an SQLite URI filename, ? starts the parameters, # the fragment and % an escape, so each of
  // them would change which file is opened if it went in unencoded.
  const std::string odd = dir / "Group Containers #1 ?x% \u00e9";
  std::filesystem::create_directories(odd);
  FixtureStore f(odd);
  f.AddChat({.id = "1@s.whatsapp.net"});
  f.AddChat({.id = "2@g.us", .removed = 1});
  f.AddChat({.id = std::nullopt});
  Result<std::unique_ptr<Store>> st = OpenStore(f.Path());
  ASSERT_TRUE(st.Ok()) << st.Error().Message();
  Result<std::int64_t> n = (*st)->CountChats(Context::Background());
  ASSERT_TRUE(n.Ok()) << n.Error().Message();
  // Three rows give 2: the removed group counts, the row with a NULL chat ID does not.
  EXPECT_EQ(*n, 2);
  EXPECT_TRUE(*(*st)->HasChat(Context::Background(), "2@g.us"));
  EXPECT_FALSE(*(*st)->HasChat(Context::Background(), "3@g.us"));
  EXPECT_EQ(PercentEncodePath("/a b/#?%\u00e9-_.~$&+,/:;=@"),
            "/a%20b/%23%3F%25%C3%A9-_.~$&+,/:;=@");
}

TEST(StoreTest, TheConnectionRefusesWrites) {
  TempDir dir;
  FixtureStore f(dir.Path());
  Result<std::unique_ptr<Store>> st = OpenStore(f.Path());
  ASSERT_TRUE(st.Ok());
  Result<Stmt> q = (*st)->GetDb().Prepare(
      Context::Background(),
      "INSERT INTO ZWACHATSESSION (ZCONTACTJID) VALUES ('x')");
  // The refusal may come from Prepare or from Step; the test accepts either.
  Result<bool> r = q.Ok() ? q->Step() : Result<bool>(q.Error());
  EXPECT_FALSE(r.Ok());
}

TEST(StoreTest, ANonDatabaseFailsAtTheFirstStatement) {
  TempDir dir;
  // SQLite reads a file's header when a statement first needs it, so these 4096 bytes still open
  // and fail only at the count.
  zk::testing::WriteAll(dir / "ChatStorage.sqlite", std::string(4096, 'x'));
  Result<std::unique_ptr<Store>> st = OpenStore(dir / "ChatStorage.sqlite");
  ASSERT_TRUE(st.Ok());
  Result<std::int64_t> n = (*st)->CountChats(Context::Background());
  ASSERT_FALSE(n.Ok());
  EXPECT_EQ(n.Error().Message(), "whatsapp store: file is not a database");
}

TEST(StoreTest, AnExpiredDeadlineStopsALongStatement) {
  TempDir dir;
  FixtureStore f(dir.Path());
  Result<std::unique_ptr<Store>> st = OpenStore(f.Path());
  ASSERT_TRUE(st.Ok());
  const Context ctx =
      Context::Background().WithTimeout(std::chrono::milliseconds(100));
  // The recursion has no end and count(*) gives no row before it finishes, so only the deadline
  // can make Step return. Prepare merely compiles the statement, which is why it succeeds.
  Result<Stmt> q = (*st)->GetDb().Prepare(
      ctx,
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
      "SELECT count(*) FROM c");
  ASSERT_TRUE(q.Ok());
  const auto start = std::chrono::steady_clock::now();
  Result<bool> r = q->Step();
  ASSERT_FALSE(r.Ok());
  EXPECT_TRUE(r.Error().Is(ErrDeadline));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// WhatsApp holding its store in a write transaction: a reader waits, and
// stops at its deadline when that comes before the busy timeout.
TEST(StoreTest, ALockHeldByAnotherProcessEndsAtTheDeadline) {
  TempDir dir;
  {
    // The inner scope closes the fixture's own connection before the writer below asks for its
    // exclusive lock.
    FixtureStore f(dir.Path());
    f.AddChat({.id = "1@s.whatsapp.net"});
    // With a rollback journal an exclusive transaction shuts readers out. In WAL mode they could
    // go on reading, and the count would succeed.
    f.Exec("PRAGMA journal_mode=DELETE");
  }
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "ChatStorage.sqlite").c_str(), &writer),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
            SQLITE_OK);
  Result<std::unique_ptr<Store>> st = OpenStore(dir / "ChatStorage.sqlite");
  ASSERT_TRUE(st.Ok());
  const auto start = std::chrono::steady_clock::now();
  Result<std::int64_t> n = (*st)->CountChats(
      Context::Background().WithTimeout(std::chrono::milliseconds(300)));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(n.Ok());
  EXPECT_TRUE(n.Error().Is(ErrDeadline));
  EXPECT_EQ(n.Error().Message(), "whatsapp store: context deadline exceeded");
  // At least 250 ms shows that the reader waited instead of failing at once; under 3 s shows that
  // the 300 ms deadline ended the wait, not the 5000 ms of kBusyWaitMs.
  EXPECT_GE(took, std::chrono::milliseconds(250));
  EXPECT_LT(took, std::chrono::seconds(3));
  sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
}

}  // namespace
}  // namespace zk::read_whatsapp_on_this_computer
