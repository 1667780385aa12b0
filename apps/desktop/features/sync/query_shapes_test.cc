// The reader's statements against the statements as first worded, on the
// same stores, with each index set a WhatsApp version may have: the same
// rows in the same order. And the plans: where the chat is known, no
// statement walks the whole message table.
#include <gtest/gtest.h>

#include <random>

#include "apps/desktop/features/read-whatsapp-on-this-computer/look.h"
#include "apps/desktop/features/sync/sync.h"
#include "tests/support/support.h"
#include "tools/fixture-store/fixture_store.h"

namespace zk::read_whatsapp_on_this_computer {
namespace {

using zk::testing::FixtureStore;
using zk::testing::TempDir;

const absl::Time kNow = absl::FromUnixSeconds(1797000000);
const Context kBg = Context::Background();

// A store with the odd cases: chat rows without an ID, two rows with one ID,
// removed chats, undated and system messages, equal dates, starred and
// unstarred messages (seed 3: one starred with a value other than 0 or 1).
void fill(FixtureStore& f, int seed) {
  // mt19937 gives the same numbers for one seed on every platform, and plain remainders are used
  // in place of the library's distributions, whose results may differ between implementations. The
  // order of the rng calls below is part of the data: one more call shifts the rows after it.
  std::mt19937 rng(seed);
  f.Begin();
  std::vector<std::int64_t> chats;
  for (int i = 0; i < 40; ++i) {
    FixtureStore::Chat c;
    // With 40 chats and 37 numbers, i = 38 and 39 repeat the IDs of 1 and 2. i = 37 repeats only
    // the number of 0, because 0 is a group and 37 is not.
    c.id = std::to_string(9725000 + i % 37) +
           (i % 9 == 0 ? "@g.us" : "@s.whatsapp.net");
    if (i == 5) c.id = std::nullopt;
    c.name = i % 4 ? "Name " + std::to_string(i) : "";
    c.removed = i % 13 == 0;
    chats.push_back(f.AddChat(c));
  }
  for (int i = 0; i < 3000; ++i) {
    FixtureStore::Message m;
    m.chat = chats[rng() % chats.size()];
    if (m.chat == chats[5] && i % 2)
      m.chat = chats[6];  // keep the NULL-ID chat small
    // One roll from 0 to 99 decides several fields at once. 0 to 2 leave the message undated, and
    // those are also type 6; 50 leaves the type NULL.
    const int r = static_cast<int>(rng() % 100);
    // 3000 messages on 5000 whole minutes make equal dates likely, so the tie-break on Z_PK is put
    // to use. The oldest lies under 84 hours back, which puts the bounds of 40 and 72 hours used
    // below inside the range.
    if (r > 2) m.at = kNow - absl::Seconds(static_cast<int>(rng() % 5000) * 60);
    m.type = r < 8     ? 6
             : r < 10  ? 10
             : r < 20  ? 1
             : r == 50 ? std::optional<std::int64_t>()
                       : 0;
    m.from_me = rng() % 2;
    m.text = (r % 7 == 0) ? "hello there" : "msg " + std::to_string(i % 50);
    m.stanza = "S" + std::to_string(i);
    if (r % 3) m.starred = r % 5 == 0 ? 1 : 0;
    if (seed == 3 && i == 1500) m.starred = 2;
    f.AddMessage(m);
  }
  f.Commit();
}

using zk::testing::Indexes;

// The parameters are the seed and the index set. The tests ask db_ the plainly worded statement
// and look_ the same question, on two openings of one store, and compare the rows.
class ShapesTest : public ::testing::TestWithParam<std::tuple<int, Indexes>> {
 protected:
  void SetUp() override {
    fill(store_, std::get<0>(GetParam()));
    db_ = std::move(OpenReadOnly(store_.Path()).Value());
    look_ = std::move(OpenLook(store_.Path()).Value());
  }
  // Rows of a worded statement, each column as text.
  std::vector<std::vector<std::string>> worded(
      const std::string& sql, std::vector<std::string> params) {
    Result<Stmt> st = db_->Prepare(kBg, sql);
    EXPECT_TRUE(st.Ok()) << st.Error().Message();
    for (std::size_t i = 0; i < params.size(); ++i) {
      // Every parameter is bound as text, so the statements below that take a number cast it.
      st->Bind(static_cast<int>(i + 1), std::string_view(params[i]));
    }
    std::vector<std::vector<std::string>> rows;
    while (*st->Step()) {
      std::vector<std::string> row;
      for (int c = 0; c < 5; ++c) row.push_back(st->Text(c));
      rows.push_back(row);
    }
    return rows;
  }
  // Order matters: store_ is built from dir_, and reverse destruction lets go of look_ and db_
  // before the store and its folder.
  TempDir dir_;
  FixtureStore store_{dir_.Path(), std::get<1>(GetParam())};
  std::unique_ptr<Db> db_;
  std::unique_ptr<Look> look_;
};

// An empty ?1 means every chat, and then removed chats and those without an ID are left out; a
// named chat is read even when removed. An empty ?3 turns the text filter off.
const char* k_worded_messages = R"(
SELECT m.ZMESSAGEDATE, s.ZCONTACTJID, coalesce(m.ZTEXT, '')
FROM ZWAMESSAGE m JOIN ZWACHATSESSION s ON s.Z_PK = m.ZCHATSESSION
LEFT JOIN ZWAGROUPMEMBER g ON g.Z_PK = m.ZGROUPMEMBER
WHERE m.ZMESSAGEDATE IS NOT NULL AND (?1 = '' OR s.ZCONTACTJID = ?2)
  AND (?1 <> '' OR (coalesce(s.ZREMOVED, 0) = 0 AND s.ZCONTACTJID IS NOT NULL))
  AND (?3 = '' OR m.ZTEXT LIKE ?4 ESCAPE '\') ORDER BY m.ZMESSAGEDATE DESC, m.Z_PK DESC LIMIT 50)";

// Searches of every chat too: one whose matches fill the limit among the
// newest messages, one whose do not, and one that matches nothing.
TEST_P(ShapesTest, ReadAndSearchGiveTheWordedRows) {
  for (const char* chat : {"9725003@s.whatsapp.net", "9725000@g.us",
                           "9725033@s.whatsapp.net", ""}) {
    for (const std::string& text :
         {std::string(""), std::string("hello"), std::string("msg 49"),
          std::string("absent")}) {
      if (*chat == '\0' && text.empty()) continue;
      SCOPED_TRACE(std::string(chat) + " " + text);
      auto want =
          worded(k_worded_messages, {chat, chat, text, "%" + text + "%"});
      Result<std::vector<MessageLine>> got =
          text.empty() ? look_->Read(kBg, chat, 50)
                       : look_->Search(kBg, text, chat, 50);
      ASSERT_TRUE(got.Ok()) << got.Error().Message();
      // Read gives the oldest first and the worded statement the newest first; Search already
      // gives the newest first.
      if (text.empty()) std::reverse(got->begin(), got->end());
      ASSERT_EQ(got->size(), want.size());
      for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ((*got)[i].at, FromAppleSeconds(std::stod(want[i][0])));
        EXPECT_EQ((*got)[i].chat_id, want[i][1]);
        EXPECT_EQ((*got)[i].text, want[i][2]);
      }
    }
  }
}

TEST_P(ShapesTest, CountsAndNewCustomersGiveTheWordedRows) {
  for (const char* chat : {"9725003@s.whatsapp.net", "9725009@g.us"}) {
    auto want = worded(
        "SELECT coalesce(m.ZMESSAGETYPE, -1), count(*) FROM ZWAMESSAGE m JOIN "
        "ZWACHATSESSION s ON s.Z_PK = m.ZCHATSESSION WHERE (?1 = '' OR "
        "s.ZCONTACTJID = "
        "?2) AND m.ZMESSAGEDATE IS NOT NULL GROUP BY 1",
        {chat, chat});
    std::map<std::string, std::int64_t> expected;
    // Added up rather than assigned, so types that share one KindName are counted together. A NULL
    // type arrives as -1.
    for (auto& row : want)
      expected[KindName(std::stoll(row[0]))] += std::stoll(row[1]);
    EXPECT_EQ(*look_->CountByKind(kBg, chat), expected);
  }
  for (absl::Duration within : {absl::ZeroDuration(), absl::Hours(24 * 3)}) {
    // A zero duration means no limit here, so the bound is the lowest double and no first date
    // falls below it.
    const double bound = within > absl::ZeroDuration()
                             ? ToAppleSeconds(kNow - within)
                             : std::numeric_limits<double>::lowest();
    // The cast in HAVING is needed: min() carries no column affinity, and SQLite sorts text above
    // every number, so an uncast text bound would drop every chat.
    auto want = worded(
        "SELECT s.ZCONTACTJID, coalesce(s.ZPARTNERNAME, ''), "
        "min(m.ZMESSAGEDATE), count(*) "
        "FROM ZWACHATSESSION s JOIN ZWAMESSAGE m ON m.ZCHATSESSION = s.Z_PK "
        "WHERE "
        "s.ZCONTACTJID IS NOT NULL AND coalesce(s.ZREMOVED, 0) = 0 AND "
        "s.ZCONTACTJID NOT "
        "LIKE '%@g.us' AND s.ZCONTACTJID <> '0@s.whatsapp.net' AND "
        "coalesce(m.ZMESSAGETYPE, -1) NOT IN (6, 10) AND m.ZMESSAGEDATE IS NOT "
        "NULL "
        "GROUP BY s.Z_PK HAVING min(m.ZMESSAGEDATE) >= CAST(?1 AS REAL) ORDER "
        "BY 3 DESC, "
        "s.Z_PK",
        {std::to_string(bound)});
    Result<std::vector<NewChat>> got = look_->NewCustomers(kBg, kNow, within);
    ASSERT_TRUE(got.Ok());
    // Both sides are sorted because chats with equal first dates are not held to one order; the
    // loop below checks the dates alone.
    std::vector<std::string> want_ids, got_ids;
    for (auto& row : want) want_ids.push_back(row[0] + "/" + row[3]);
    for (auto& c : *got)
      got_ids.push_back(c.id + "/" + std::to_string(c.messages));
    std::sort(want_ids.begin(), want_ids.end());
    std::sort(got_ids.begin(), got_ids.end());
    EXPECT_EQ(got_ids, want_ids);
    for (std::size_t i = 1; i < got->size(); ++i) {
      EXPECT_GE((*got)[i - 1].first_at, (*got)[i].first_at);
    }
  }
}

TEST_P(ShapesTest, SyncPagesAndSentSinceGiveTheWordedRows) {
  for (const char* chat : {"9725003@s.whatsapp.net", "9725000@g.us"}) {
    auto want = worded(
        "SELECT m.Z_PK FROM ZWAMESSAGE m JOIN ZWACHATSESSION s ON s.Z_PK = "
        "m.ZCHATSESSION "
        "WHERE s.ZCONTACTJID = ?1 AND m.Z_PK > CAST(?2 AS INTEGER) ORDER BY "
        "m.Z_PK LIMIT 40",
        {chat, "100"});
    // The store has 3000 messages, below the 10000 of kSmallChat, so this covers only the paging
    // through the index. BigChatTest covers the other way.
    Result<std::vector<sync::Row>> got =
        sync::MessagesAfter(look_->GetStore(), kBg, chat, 100, 40);
    ASSERT_TRUE(got.Ok());
    ASSERT_EQ(got->size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
      EXPECT_EQ((*got)[i].pk, std::stoll(want[i][0]));
  }
  const absl::Time since = kNow - absl::Hours(40);
  auto want = worded(
      "SELECT m.ZMESSAGEDATE, s.ZCONTACTJID FROM ZWAMESSAGE m JOIN "
      "ZWACHATSESSION s ON "
      "s.Z_PK = m.ZCHATSESSION WHERE coalesce(m.ZISFROMME, 0) = 1 AND m.ZTEXT "
      "= ?1 AND "
      "m.ZMESSAGEDATE >= CAST(?2 AS REAL) AND s.ZCONTACTJID IS NOT NULL ORDER "
      "BY "
      "m.ZMESSAGEDATE ASC, m.Z_PK ASC",
      {"hello there", std::to_string(ToAppleSeconds(since))});
  Result<std::vector<MessageLine>> got =
      look_->SentSince(kBg, "hello there", since);
  ASSERT_TRUE(got.Ok());
  ASSERT_EQ(got->size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ((*got)[i].chat_id, want[i][1]);
}

TEST_P(ShapesTest, ChatsGiveTheWordedRows) {
  auto want = worded(R"(
SELECT s.ZCONTACTJID, l.ZMESSAGEDATE, coalesce(l.ZTEXT, ''), l.Z_PK, s.Z_PK
FROM ZWACHATSESSION s
LEFT JOIN ZWAMESSAGE l ON l.Z_PK = (
  SELECT m.Z_PK FROM ZWAMESSAGE m
  WHERE m.ZCHATSESSION = s.Z_PK AND coalesce(m.ZMESSAGETYPE, -1) NOT IN (6, 10)
    AND m.ZMESSAGEDATE IS NOT NULL
  ORDER BY m.ZMESSAGEDATE DESC, m.Z_PK DESC LIMIT 1)
WHERE s.ZCONTACTJID IS NOT NULL AND coalesce(s.ZREMOVED, 0) = 0
ORDER BY s.Z_PK)",
                     {});
  // The statement gives chat-key order, and a stable sort keeps it among chats with equal last
  // dates. A chat for which the join found no message has an empty date and sorts as kNoTime.
  std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) {
    const auto at = [](const std::vector<std::string>& r) {
      return r[1].empty() ? kNoTime : FromAppleSeconds(std::stod(r[1]));
    };
    return at(a) > at(b);
  });
  Result<std::vector<ChatLine>> got = look_->Chats(kBg);
  ASSERT_TRUE(got.Ok()) << got.Error().Message();
  ASSERT_EQ(got->size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((*got)[i].id, want[i][0]);
    EXPECT_EQ((*got)[i].last_text, want[i][2]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stores, ShapesTest,
    ::testing::Combine(::testing::Values(1, 2, 3),
                       ::testing::Values(Indexes::kReal, Indexes::kToOneLinks,
                                         Indexes::kNone, Indexes::kInvented)));

// A scan of the message table, by any index, walks every message.
void expectNoMessageScan(const std::string& path,
                         const std::vector<std::string>& statements) {
  auto db = std::move(OpenReadOnly(path).Value());
  for (const std::string& sql : statements) {
    SCOPED_TRACE(sql);
    // EXPLAIN QUERY PLAN only plans the statement, so its parameters can stay unbound.
    Result<Stmt> plan = db->Prepare(kBg, "EXPLAIN QUERY PLAN " + sql);
    ASSERT_TRUE(plan.Ok()) << plan.Error().Message();
    while (*plan->Step()) {
      const std::string detail = plan->Text(3);
      // "SCAN m" is six characters, so detail[6] is the one after the alias. "SCAN m" alone or
      // followed by a space fails, with or without an index, while a longer name that starts with
      // m passes.
      EXPECT_NE(detail.rfind("SCAN m", 0) == 0 &&
                    (detail.size() == 6 || detail[6] == ' '),
                true)
          << detail;
      EXPECT_NE(detail.rfind("SCAN ZWAMESSAGE", 0), 0u) << detail;
    }
  }
}

// Where the chat is known, no statement scans ZWAMESSAGE.
TEST(PlanTest, KnownChatsUseTheMessageIndex) {
  TempDir dir;
  FixtureStore f(dir.Path());
  fill(f, 4);
  std::vector<std::string> statements;
  // Set before OpenLook so that statements prepared on opening are gathered too. It refers to this
  // test's vector, and is cleared below before the EXPLAIN statements could join the list being
  // walked.
  sql_observer = [&](std::string_view sql) { statements.emplace_back(sql); };
  auto look = std::move(OpenLook(f.Path()).Value());
  ASSERT_TRUE(look->Read(kBg, "9725003@s.whatsapp.net", 50).Ok());
  ASSERT_TRUE(look->Search(kBg, "hello", "9725003@s.whatsapp.net", 50).Ok());
  ASSERT_TRUE(look->CountByKind(kBg, "9725003@s.whatsapp.net").Ok());
  ASSERT_TRUE(look->SentSince(kBg, "hello there", kNow).Ok());
  ASSERT_TRUE(look->NewCustomers(kBg, kNow, absl::Hours(24)).Ok());
  ASSERT_TRUE(sync::MessagesAfter(look->GetStore(), kBg,
                                  "9725003@s.whatsapp.net", 0, 500)
                  .Ok());
  sql_observer = nullptr;
  // Six calls were made, so fewer statements would mean that some went unobserved and their plans
  // unchecked.
  ASSERT_GE(statements.size(), 6u);
  expectNoMessageScan(f.Path(), statements);
}

// A chat big enough to be paged from the table near its cursor: a stretch
// where it has every row, a long stretch where it has few, its rows on two
// chat rows with one ID, dates that do not follow the row keys, and other
// chats after its last row. Every page is the worded statement's page.
TEST(BigChatTest, PagesAreTheWordedPagesWhereverTheCursorIs) {
  TempDir dir;
  FixtureStore f(dir.Path());
  std::mt19937 rng(7);
  f.Begin();
  const std::string id = "972501110000@s.whatsapp.net";
  const std::int64_t big_a = f.AddChat({.id = id, .name = "Big"});
  const std::int64_t big_b = f.AddChat({.id = id, .name = "Big again"});
  const std::int64_t other = f.AddChat({.id = "972502220000@s.whatsapp.net"});
  auto add = [&](std::int64_t chat) {
    FixtureStore::Message m;
    m.chat = chat;
    m.at = kNow - absl::Seconds(static_cast<int>(rng() % 100000));
    m.text = "t";
    return f.AddMessage(m);
  };
  std::vector<std::int64_t> cursors = {0};
  // This stretch is all the chat's, split over its two chat rows. With the 400 and 1200 rows added
  // below the chat has 10600, past kSmallChat, so MessagesAfter takes its path for big chats.
  for (int i = 0; i < 9000; ++i) add(i % 7 ? big_a : big_b);
  cursors.push_back(4000);
  for (int i = 0; i < 40000; ++i) {
    const std::int64_t pk = add(i % 100 == 0 ? big_a : other);
    // i = 20000 falls on one of the chat's own rows. The next 10000 keys hold about 100 more, less
    // than a page of 500, so the page must come through the index.
    if (i == 20000) cursors.push_back(pk);
  }
  std::int64_t last = 0;
  for (int i = 0; i < 1200; ++i) last = add(big_b);
  cursors.push_back(last - 700);
  cursors.push_back(last);
  // Keeps rows in the table more than 10000 keys past the chat's last one, so the cursor there
  // finds no near rows but more beyond, and goes on to the index.
  for (int i = 0; i < 15000; ++i) add(other);
  f.Commit();

  auto db = std::move(OpenReadOnly(f.Path()).Value());
  auto look = std::move(OpenLook(f.Path()).Value());
  std::vector<std::string> statements;
  sql_observer = [&](std::string_view sql) { statements.emplace_back(sql); };
  auto worded = [&](std::int64_t after) {
    // The LIMIT of 500 has to match kRowsPerRead, or the pages would differ in length.
    Stmt st = std::move(db->Prepare(kBg, R"(
SELECT m.Z_PK FROM ZWAMESSAGE m JOIN ZWACHATSESSION s ON s.Z_PK = m.ZCHATSESSION
WHERE s.ZCONTACTJID = ?1 AND m.Z_PK > ?2 ORDER BY m.Z_PK LIMIT 500)")
                            .Value());
    st.Bind(1, std::string_view(id)).Bind(2, after);
    std::vector<std::int64_t> keys;
    while (*st.Step()) keys.push_back(st.Int(0));
    return keys;
  };
  for (std::int64_t after : cursors) {
    SCOPED_TRACE(after);
    Result<std::vector<sync::Row>> got = sync::MessagesAfter(
        look->GetStore(), kBg, id, after, sync::kRowsPerRead);
    ASSERT_TRUE(got.Ok()) << got.Error().Message();
    std::vector<std::int64_t> keys;
    for (const sync::Row& r : *got) keys.push_back(r.pk);
    EXPECT_EQ(keys, worded(after));
  }
  // Paged from the start, the chat comes whole and in order.
  std::size_t read = 0;
  // 10600 rows make 21 full pages and one of 100, and the short page ends the loop. An empty page
  // is short as well, so rows.back() is never called on one.
  for (std::int64_t after = 0;;) {
    std::vector<sync::Row> rows =
        std::move(sync::MessagesAfter(look->GetStore(), kBg, id, after,
                                      sync::kRowsPerRead)
                      .Value());
    ASSERT_EQ(rows.empty() ? std::vector<std::int64_t>() : worded(after), [&] {
      std::vector<std::int64_t> k;
      for (const sync::Row& r : rows) k.push_back(r.pk);
      return k;
    }());
    read += rows.size();
    if (rows.size() < sync::kRowsPerRead) break;
    after = rows.back().pk;
  }
  EXPECT_EQ(read, 9000u + 400u + 1200u);
  sql_observer = nullptr;
  // Both ways of reading a page were taken: near the cursor, and through
  // the index where the near rows held less than a page.
  const auto ran = [&](std::string_view part) {
    // The parts looked for tell the two page statements apart by their text: only the near one has
    // ?4, and only the index one orders by Z_PK without the alias m. Rewording either means
    // changing these strings.
    return std::count_if(statements.begin(), statements.end(),
                         [&](const std::string& sql) {
                           return sql.find(part) != std::string::npos;
                         });
  };
  EXPECT_GT(ran("m.Z_PK <= ?4"), 0);
  EXPECT_GT(ran("ORDER BY Z_PK ASC LIMIT ?3"), 0);
  expectNoMessageScan(f.Path(), statements);
}

}  // namespace
}  // namespace zk::read_whatsapp_on_this_computer
