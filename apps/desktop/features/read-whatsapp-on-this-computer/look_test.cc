/*
 * Checks what a Look answers about a WhatsApp message store by building small SQLite stores row by
 * row and asking questions of them. A test usually adds chats, messages, calls or labels through a
 * FixtureStore, opens a Look on the same path and compares the returned lines with values worked
 * out by hand; the last test compares search with a reference fold instead. Message times are set
 * back from one fixed moment, which is also handed to the questions that need a clock. Rows added
 * after opening are still seen, but a test that changes the schema under an open Look opens
 * another.
 */
#include "apps/desktop/features/read-whatsapp-on-this-computer/look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "tests/support/fold_reference.h"
#include "tests/support/support.h"
#include "tools/fixture-store/fixture_store.h"

namespace zk::read_whatsapp_on_this_computer {
namespace {

using zk::testing::FixtureStore;
using zk::testing::TempDir;

// A fixed moment, not the machine's clock, so that an age such as "5 minutes" falls on the same
// side of a limit on every run.
const absl::Time kNow = absl::FromCivil(
    absl::CivilSecond(2026, 12, 15, 12, 0, 0), absl::UTCTimeZone());
// A positive duration lies in the past and a negative one in the future: ago(absl::Minutes(-5)) is
// 12:05 on the day of kNow.
absl::Time ago(absl::Duration d) { return kNow - d; }
const Context kBg = Context::Background();

// Keeps the order of the chats, so comparing its result with a list checks the sorting as well as
// the choice of chats.
std::vector<std::string> ids(const std::vector<ChatLine>& chats) {
  std::vector<std::string> out;
  for (const ChatLine& c : chats) out.push_back(c.id);
  return out;
}

// GoogleTest makes a new fixture object for each test, so every test starts with its own empty
// folder and store, and no rows carry over.
class LookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = std::make_unique<FixtureStore>(dir_.Path());
  }
  // Opens a reader on the store the test is filling; store_ stays open beside it and can still add
  // rows. The check is an EXPECT because a fatal ASSERT can only stand in a function that returns
  // void, and this one returns the Look.
  std::unique_ptr<Look> open() {
    Result<std::unique_ptr<Look>> l = OpenLook(store_->Path());
    EXPECT_TRUE(l.Ok()) << l.Error().Message();
    return std::move(*l);
  }
  // Returns the row key of the new chat, not its ID: msg and the fixture's Message tie a message
  // to its chat by that key.
  std::int64_t chat(const std::string& id, const std::string& name = "",
                    std::int64_t unread = 0, std::int64_t archived = 0) {
    return store_->AddChat(
        {.id = id, .name = name, .unread = unread, .archived = archived});
  }
  // The age counts back from kNow. The default type 0 is the one the questions call "text", so a
  // call without a type adds an ordinary message that can be a chat's last one.
  void msg(std::int64_t chat, absl::Duration before, bool from_me,
           const std::string& text = "hi", std::int64_t type = 0) {
    store_->AddMessage({.chat = chat,
                        .at = ago(before),
                        .type = type,
                        .from_me = from_me,
                        .text = text});
  }
  // Declared before store_ on purpose: members are destroyed in reverse order, so the store closes
  // while its folder still exists.
  TempDir dir_;
  std::unique_ptr<FixtureStore> store_;
};

TEST_F(LookTest, ChatsPickTheLastRealMessageAndSortStably) {
  const auto a = chat("1@s.whatsapp.net", "Ann");
  // Four messages of which the newest two, 1 and 2 minutes old, are system rows. They are passed
  // over, so the last message is the one from an hour ago.
  msg(a, absl::Hours(3), false, "old");
  msg(a, absl::Hours(1), true, "newest");
  msg(a, absl::Minutes(1), false, "joined", kIndSystem);
  msg(a, absl::Minutes(2), false, "", kIndSystemCall);
  const auto b = chat("2@s.whatsapp.net", "Ben");
  // Both messages carry the same time, so the row key breaks the tie: the one added second has the
  // larger key and becomes the last message.
  msg(b, absl::Minutes(30), false, "first of equal");
  msg(b, absl::Minutes(30), false, "larger key wins");
  chat("3@s.whatsapp.net", "No messages");
  const auto d = chat("4@s.whatsapp.net", "Only system");
  // The chat's only message is a system row 5 minutes old. If it counted, this chat would come
  // first; since it does not, the chat sorts with those that have no message.
  msg(d, absl::Minutes(5), false, "x", kIndSystem);
  const auto e = chat("5@s.whatsapp.net", "Undated");
  store_->AddMessage(
      {.chat = e, .at = std::nullopt, .from_me = true, .text = "no date"});
  // Neither this removed chat nor the next one, which has no ID, appears in the expected list.
  store_->AddChat({.id = "6@s.whatsapp.net", .removed = 1});
  store_->AddChat({.id = std::nullopt, .name = "no id"});
  // NULL in the unread count, the name, the message type and the text. The row must still count as
  // a real last message, 2 hours old, with the NULL name and text read as empty and the NULL type
  // as -1.
  const auto n = store_->AddChat(
      {.id = "7@s.whatsapp.net", .unread = std::nullopt, .null_name = true});
  store_->AddMessage({.chat = n,
                      .at = ago(absl::Hours(2)),
                      .type = std::nullopt,
                      .text = std::nullopt});

  auto look = open();
  Result<std::vector<ChatLine>> chats = look->Chats(kBg);
  ASSERT_TRUE(chats.Ok()) << chats.Error().Message();
  // Newest last message first: 30 minutes, 1 hour, 2 hours. The last three have no last message
  // and keep the order in which they were added.
  EXPECT_EQ(ids(*chats),
            (std::vector<std::string>{"2@s.whatsapp.net", "1@s.whatsapp.net",
                                      "7@s.whatsapp.net", "3@s.whatsapp.net",
                                      "4@s.whatsapp.net", "5@s.whatsapp.net"}));
  const ChatLine& ben = (*chats)[0];
  EXPECT_EQ(ben.last_text, "larger key wins");
  const ChatLine& ann = (*chats)[1];
  EXPECT_EQ(ann.last_text, "newest");
  EXPECT_TRUE(ann.last_from_me);
  EXPECT_EQ(ann.last_kind, "text");
  EXPECT_EQ(ann.last_at, ago(absl::Hours(1)));
  const ChatLine& nul = (*chats)[2];
  EXPECT_EQ(nul.last_kind, "kind_-1");
  EXPECT_EQ(nul.name, "");
  EXPECT_EQ(nul.last_text, "");
  const ChatLine& none = (*chats)[3];
  // A chat without a last message is told by kNoTime; its kind is empty too, unlike the chat
  // above, whose message has an unknown kind.
  EXPECT_EQ(none.last_at, kNoTime);
  EXPECT_EQ(none.last_kind, "");
  EXPECT_FALSE(none.last_from_me);
  // An undated message is left out everywhere, so never a last message.
  const ChatLine& undated = (*chats)[5];
  EXPECT_EQ(undated.last_at, kNoTime);
  EXPECT_EQ(undated.last_kind, "");
  EXPECT_FALSE(undated.last_from_me);
  EXPECT_EQ(undated.last_text, "");
}

TEST_F(LookTest, Filters) {
  // The ages and flags are picked so that each question below has chats just inside and just
  // outside its limits. This one is 2 hours old, from the other side, and unread.
  const auto waiting = chat("1@s.whatsapp.net", "Customer", 2);
  msg(waiting, absl::Hours(2), false);
  const auto fresh = chat("2@s.whatsapp.net", "Fresh");
  msg(fresh, absl::Minutes(5), false);
  const auto now_msg = chat("3@s.whatsapp.net", "Now");
  msg(now_msg, absl::ZeroDuration(), false);
  const auto future = chat("4@s.whatsapp.net", "Future");
  msg(future, absl::Minutes(-5), false);
  // 10 days old, so beyond the 7 day limit but found when there is no limit.
  const auto old = chat("5@s.whatsapp.net", "Old");
  msg(old, absl::Hours(24 * 10), false);
  // An unread count of -1 is still unread for New, which shows that the test there is not "greater
  // than zero".
  const auto mine = chat("6@s.whatsapp.net", "Mine", -1);
  msg(mine, absl::Hours(30), true);
  const auto group = chat("7@g.us", "Group", 0, 1);
  msg(group, absl::Hours(1), false);
  // Fits the Waiting limits by age and sender, yet is expected in no list: this ID is of kind
  // other, not a person.
  const auto zero = chat("0@s.whatsapp.net", "Zero");
  msg(zero, absl::Hours(1), false);
  const auto archived_old = chat("8@s.whatsapp.net", "Arch", 0, 1);
  msg(archived_old, absl::Hours(24 * 9), true);
  chat("9@s.whatsapp.net", "Empty unread", 3, 1);
  auto look = open();

  // Between 15 minutes and 7 days only the first chat remains. The others are too fresh, too old,
  // answered by me, a group, of kind other, or without a message.
  Result<std::vector<ChatLine>> r =
      look->Waiting(kBg, kNow, absl::Minutes(15), absl::Hours(24 * 7));
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(ids(*r), std::vector<std::string>{"1@s.whatsapp.net"});
  // Dated 5 minutes ahead of the clock: a phone's clock ahead, so just now.
  r = look->Waiting(kBg, kNow, absl::ZeroDuration(), absl::ZeroDuration());
  EXPECT_EQ(ids(*r),
            (std::vector<std::string>{"4@s.whatsapp.net", "3@s.whatsapp.net",
                                      "2@s.whatsapp.net", "1@s.whatsapp.net",
                                      "5@s.whatsapp.net"}));
  // The mirror of Waiting: the last message is mine. Of the two such chats one is 30 hours old and
  // fits between 24 hours and 7 days; the other is 9 days old.
  r = look->Unanswered(kBg, kNow, absl::Hours(24), absl::Hours(24 * 7));
  EXPECT_EQ(ids(*r), std::vector<std::string>{"6@s.whatsapp.net"});
  // Goes by the unread count alone: an archived chat with no message at all is listed too, and
  // comes last because it has no time to sort by.
  r = look->New(kBg);
  EXPECT_EQ(ids(*r),
            (std::vector<std::string>{"1@s.whatsapp.net", "6@s.whatsapp.net",
                                      "9@s.whatsapp.net"}));
  // Who wrote last does not matter here, only its age. The group's message is an hour old; the
  // other archived chat with a message is 9 days old and needs the unlimited call below. The
  // archived chat without messages is in neither.
  r = look->ArchivedStillActive(kBg, kNow, absl::Hours(24 * 7));
  EXPECT_EQ(ids(*r), std::vector<std::string>{"7@g.us"});
  r = look->ArchivedStillActive(kBg, kNow, absl::ZeroDuration());
  EXPECT_EQ(ids(*r), (std::vector<std::string>{"7@g.us", "8@s.whatsapp.net"}));
}

TEST_F(LookTest, Find) {
  // None of these chats has a message, so the results keep the order of adding: the number
  // starting with 44 comes before the one starting with 12, which sorting by ID would turn round.
  chat("4412345@s.whatsapp.net", "Ann Lee");
  chat("123999@s.whatsapp.net", "\u05e9\u05e8\u05d4 ANNA");
  chat("1234-55@g.us", "Team 123");
  chat("77@lid", "");
  auto look = open();
  struct Case {
    const char* text;
    std::vector<std::string> want;
  };
  // Blank text finds every chat. "+123" is matched anywhere inside a person's number, so it finds
  // 4412345, but not the group whose ID and name also hold 123. A whole ID matches whatever its
  // case, a name by any part of it, and a no-break space around the text is dropped. "lid" finds
  // nothing, because the part after the @ is not searched.
  const Case cases[] = {
      {"  ",
       {"4412345@s.whatsapp.net", "123999@s.whatsapp.net", "1234-55@g.us",
        "77@lid"}},
      {"+123", {"4412345@s.whatsapp.net", "123999@s.whatsapp.net"}},
      {"999", {"123999@s.whatsapp.net"}},
      {"1234-55@G.US", {"1234-55@g.us"}},
      {"ann", {"4412345@s.whatsapp.net", "123999@s.whatsapp.net"}},
      {"\u00a0anna ", {"123999@s.whatsapp.net"}},
      {"team", {"1234-55@g.us"}},
      {"lid", {}},
  };
  for (const Case& c : cases) {
    // Adds the typed text to a failure message, since the checks in this loop share the same lines
    // for every case.
    SCOPED_TRACE(c.text);
    Result<std::vector<ChatLine>> r = look->Find(kBg, c.text);
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(ids(*r), c.want);
  }
}

TEST_F(LookTest, NameOfFallsBackToPushNames) {
  // The chat is removed, so no chat list shows it, but its saved name must still serve to name the
  // person.
  store_->AddChat(
      {.id = "1@s.whatsapp.net", .name = "Removed Ruth", .removed = 1});
  store_->AddPushName("2@s.whatsapp.net", "Pushed Paul");
  auto look = open();
  EXPECT_EQ(look->NameOf(kBg, "1@s.whatsapp.net"), "Removed Ruth");
  EXPECT_EQ(look->NameOf(kBg, "2@s.whatsapp.net"), "Pushed Paul");
  EXPECT_EQ(look->NameOf(kBg, "3@s.whatsapp.net"), "");
  // A store without the table must give an empty name, not a failed question. A second Look is
  // opened so that it starts from the changed schema.
  store_->Exec("DROP TABLE ZWAPROFILEPUSHNAME");
  auto again = open();
  EXPECT_EQ(again->NameOf(kBg, "2@s.whatsapp.net"), "");
}

TEST_F(LookTest, ReadAndSearch) {
  const auto a = chat("15551234@s.whatsapp.net", "Ann");
  // Message m0 is 100 minutes old and m29 is 71, so a higher number is newer. Even numbers are
  // from me, odd ones from Ann.
  for (int i = 0; i < 30; ++i) {
    msg(a, absl::Minutes(100 - i), i % 2 == 0, "m" + std::to_string(i));
  }
  // Added after the other thirty, so it has the largest key of this chat. It would end the Read
  // below if rows were taken by key without looking for a date.
  store_->AddMessage({.chat = a, .at = std::nullopt, .text = "undated"});
  const auto g = chat("99-1@g.us", "Team");
  const auto member = store_->AddGroupMember("4477@s.whatsapp.net");
  // The three group messages give their sender in three ways: through a member row, through
  // from_jid alone, and not at all.
  store_->AddMessage({.chat = g,
                      .at = ago(absl::Minutes(1)),
                      .text = "1000 apples",
                      .member = member});
  store_->AddMessage({.chat = g,
                      .at = ago(absl::Minutes(2)),
                      .text = "100% sure",
                      .from_jid = "55@lid"});
  store_->AddMessage(
      {.chat = g, .at = ago(absl::Minutes(3)), .text = "100% SURE"});
  auto look = open();

  // The limit keeps the newest ten, but they are returned oldest first: m20 to m29. The chat is
  // picked by its number with a plus, in place of its ID.
  Result<std::vector<MessageLine>> r = look->Read(kBg, "+15551234", 10);
  ASSERT_TRUE(r.Ok());
  ASSERT_EQ(r->size(), 10u);
  EXPECT_EQ(r->front().text, "m20");
  EXPECT_EQ(r->back().text, "m29");
  EXPECT_EQ(r->front().from, "me");
  EXPECT_EQ((*r)[1].from, "+15551234");
  EXPECT_EQ(r->front().chat_name, "Ann");
  // Read needs the whole number: "+1" is only the start of Ann's, so it gives an empty list, and
  // that is not an error. Find, by contrast, accepts a part.
  EXPECT_TRUE(look->Read(kBg, "+1", 10)->empty());

  // The percent sign is an ordinary character: as a wildcard it would also match "1000 apples".
  // Search returns the newest first, so the message from 2 minutes ago precedes the one from 3,
  // whose missing sender falls back to the group's ID.
  r = look->Search(kBg, "100%", "", 50);
  ASSERT_TRUE(r.Ok());
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].from, "55@lid");
  EXPECT_EQ((*r)[1].from, "99-1@g.us");
  r = look->Search(kBg, "sure", "99-1@g.us", 50);
  EXPECT_EQ(r->size(), 2u);  // ASCII letters ignore case
  // The sender comes from the member row, and a person's ID is shown as a number with a plus.
  r = look->Search(kBg, "apples", "", 50);
  EXPECT_EQ((*r)[0].from, "+4477");
  r = look->Search(kBg, " m2 ", "", 50);
  EXPECT_FALSE(r->empty());  // white space only separates the words
  // Text without a word is an error of its own, so a caller can tell it from a search that found
  // nothing.
  r = look->Search(kBg, " \t", "", 50);
  ASSERT_FALSE(r.Ok());
  EXPECT_TRUE(r.Error().Is(ErrNoSearchText));
  EXPECT_EQ(r.Error().Message(), "whatsapp search: no text to search for");
  // A limit of 0 gives no lines, while a negative one means no limit: "m" is in the thirty
  // numbered messages and in none of the group's or the undated one.
  EXPECT_EQ(look->Search(kBg, "m", "", 0)->size(), 0u);
  EXPECT_EQ(look->Search(kBg, "m", "", -1)->size(), 30u);
}

// A chat row without an ID is never listed, so its messages are not
// either, and one such row fails no question.
TEST_F(LookTest, EveryChatLeavesOutAChatRowWithoutID) {
  // This chat's message is the newest in the store, so if it were let in it would show up in both
  // questions over every chat.
  const auto broken = store_->AddChat({.id = std::nullopt});
  msg(broken, absl::Minutes(1), false, "orphan");
  const auto a = chat("1@s.whatsapp.net", "Ann");
  msg(a, absl::Minutes(2), false, "orphan too");
  auto look = open();
  // An empty chat means every chat. Of the two messages only Ann's is returned.
  Result<std::vector<MessageLine>> r = look->Read(kBg, "", 10);
  ASSERT_TRUE(r.Ok()) << r.Error().Message();
  ASSERT_EQ(r->size(), 1u);
  r = look->Search(kBg, "orphan", "", 10);
  ASSERT_TRUE(r.Ok()) << r.Error().Message();
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].chat_id, "1@s.whatsapp.net");
  EXPECT_EQ(look->Read(kBg, "1@s.whatsapp.net", 10)->size(), 1u);
}

TEST_F(LookTest, CountByKindCountsEveryDatedMessage) {
  const auto a = chat("1@s.whatsapp.net");
  msg(a, absl::Minutes(1), false);
  msg(a, absl::Minutes(2), false);
  // Pictures and system calls count as well, each under its own kind; CountByKind does not skip
  // system rows as the last message does.
  msg(a, absl::Minutes(3), false, "", kIndImage);
  msg(a, absl::Minutes(4), false, "", kIndSystemCall);
  // Has neither a date nor a type. Without the rule about dates it would add a kind of its own to
  // the map, and the exact comparison below would fail.
  store_->AddMessage({.chat = a, .at = std::nullopt, .type = std::nullopt});
  // A removed chat with the only system message in the store, so the count over every chat shows
  // whether removed chats take part.
  const auto b = store_->AddChat({.id = "2@s.whatsapp.net", .removed = 1});
  msg(b, absl::Minutes(1), false, "", kIndSystem);
  auto look = open();
  Result<std::map<std::string, std::int64_t>> r = look->CountByKind(kBg, "+1");
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(*r, (std::map<std::string, std::int64_t>{
                    {"text", 2}, {"picture", 1}, {"kind_10", 1}}));
  // Without a chat the removed one is counted as well, which is where the one system message comes
  // from. A missing kind would be read as 0 here, because operator[] adds the key.
  r = look->CountByKind(kBg, "");
  EXPECT_EQ((*r)["system"], 1);
}

TEST_F(LookTest, NewCustomers) {
  // The first real message is 48 hours old and mine counts too, so there are 2. The system row is
  // 200 hours old, beyond the 168 of the limit: if it counted, the chat would be no new customer.
  const auto fresh = chat("1@s.whatsapp.net", "Fresh");
  msg(fresh, absl::Hours(48), false);
  msg(fresh, absl::Hours(1), true);
  msg(fresh, absl::Hours(200), false, "", kIndSystem);  // not counted
  // Has a recent message, but its first is 8 days old. What decides is the first message, not the
  // last.
  const auto old = chat("2@s.whatsapp.net", "Old");
  msg(old, absl::Hours(24 * 8), false);
  msg(old, absl::Hours(1), false);
  const auto sys = chat("3@s.whatsapp.net", "Sys");
  msg(sys, absl::Hours(1), false, "", kIndSystem);
  // The group suffix is in capitals, so the kind has to be found without regard to case for this
  // chat to be left out.
  const auto group = chat("4@G.US", "Group");
  msg(group, absl::Hours(1), false);
  const auto zero = chat("0@s.whatsapp.net", "Zero");
  msg(zero, absl::Hours(1), false);
  auto look = open();
  Result<std::vector<NewChat>> r =
      look->NewCustomers(kBg, kNow, absl::Hours(24 * 7));
  ASSERT_TRUE(r.Ok());
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].id, "1@s.whatsapp.net");
  EXPECT_EQ((*r)[0].messages, 2);
  EXPECT_EQ((*r)[0].first_at, ago(absl::Hours(48)));
  // A zero limit again means any age. The chat whose first message is the more recent, 48 hours
  // against 8 days, comes first.
  r = look->NewCustomers(kBg, kNow, absl::ZeroDuration());
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[1].id, "2@s.whatsapp.net");
}

TEST_F(LookTest, SentSince) {
  const auto a = chat("1@s.whatsapp.net", "Ann");
  const auto b = chat("2@s.whatsapp.net", "Ben");
  // Of the five messages two fit. This one was received, the third lies before the limit of 30
  // seconds, and the last is a picture, although its text is the same.
  msg(a, absl::Seconds(10), false, "Hello there");  // received
  msg(a, absl::Seconds(9), true, "hello there");    // other case
  msg(a, absl::Seconds(60), true, "Hello there");   // too early
  msg(b, absl::Seconds(3), true, "Hello there");
  msg(a, absl::Seconds(2), true, "Hello there", kIndImage);
  auto look = open();
  Result<std::vector<MessageLine>> r =
      look->SentSince(kBg, "Hello there", ago(absl::Seconds(30)));
  ASSERT_TRUE(r.Ok());
  // The newest comes first: Ben's from 3 seconds ago, then Ann's from 9. Hers is the one with a
  // small h, so letter case does not matter in the comparison.
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].chat_id, "2@s.whatsapp.net");
  EXPECT_EQ((*r)[1].chat_id, "1@s.whatsapp.net");
  EXPECT_EQ((*r)[1].kind, "text");
  EXPECT_EQ((*r)[1].from, "me");
}

TEST_F(LookTest, CallsWithParticipantsAndNames) {
  chat("15550001@s.whatsapp.net", "Ann");
  // One person is given twice and the list is out of order, to show that people come back once
  // each and sorted.
  store_->AddCall({.at = ago(absl::Hours(2)),
                   .incoming = true,
                   .missed = true,
                   .participants = {"zz@lid", "15550001@s.whatsapp.net",
                                    "15550001@s.whatsapp.net"}});
  // The durations add up to 59.9 seconds and are reported as 59: the fraction is dropped, not
  // rounded. A call without participants has an empty list of people.
  store_->AddCall(
      {.at = ago(absl::Hours(1)), .video = true, .durations = {30.5, 29.4}});
  auto look = open();
  Result<std::vector<CallLine>> r = look->Calls(kBg, false, 50);
  ASSERT_TRUE(r.Ok()) << r.Error().Message();
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].seconds, 59);
  EXPECT_TRUE((*r)[0].video);
  EXPECT_TRUE((*r)[0].people.empty());
  // People and names run in step: the name at a position belongs to the person there, and is empty
  // where no chat gives one.
  EXPECT_EQ((*r)[1].people, (std::vector<std::string>{"+15550001", "zz@lid"}));
  EXPECT_EQ((*r)[1].names, (std::vector<std::string>{"Ann", ""}));
  EXPECT_EQ((*r)[1].seconds, 0);
  // The flag keeps only missed calls, and the last argument limits the number of lines.
  r = look->Calls(kBg, true, 50);
  ASSERT_EQ(r->size(), 1u);
  EXPECT_TRUE((*r)[0].missed);
  EXPECT_EQ(look->Calls(kBg, false, 1)->size(), 1u);
}

TEST_F(LookTest, MissingCallStoreNamesTheFile) {
  // Removed before the Look is opened: opening must work without the call history, and only the
  // question about calls may fail.
  std::filesystem::remove(store_->Dir() + "/CallHistory.sqlite");
  auto look = open();
  Result<std::vector<CallLine>> r = look->Calls(kBg, false, 50);
  ASSERT_FALSE(r.Ok());
  EXPECT_TRUE(r.Error().Is(ErrNoCallStore));
  EXPECT_EQ(r.Error().Message(),
            "whatsapp call store: this WhatsApp keeps no call history: "
            "CallHistory.sqlite is not beside the message store in " +
                store_->Dir());
  EXPECT_TRUE(look->Chats(kBg).Ok());
  // A regular WhatsApp keeps no labels file at all.
  std::filesystem::remove(store_->Dir() + "/Labels.sqlite");
  EXPECT_TRUE(look->Labels(kBg).Error().Is(ErrNoLabelStore));
  EXPECT_TRUE(look->Labelled(kBg, "VIP").Error().Is(ErrNoLabelStore));
}

TEST_F(LookTest, LabelsAndLabelled) {
  const auto a = chat("1@s.whatsapp.net", "Ann");
  msg(a, absl::Hours(1), false, "latest");
  chat("2@s.whatsapp.net", "Ben");
  // Two labels have the same name and one has none. Labels keeps the twins as separate lines and
  // leaves out the nameless one, so four rows give three lines.
  const auto customers = store_->AddLabel("Customers");
  store_->AddLabel("Empty");
  store_->AddLabel(std::nullopt);
  const auto twin = store_->AddLabel("Customers");
  // No chat row has this ID, but the label still names it, so it counts for the label and is
  // listed with only what its ID tells.
  store_->Label(customers, "9@g.us");
  store_->Label(customers, "2@s.whatsapp.net");
  store_->Label(customers, "1@s.whatsapp.net");
  store_->Label(customers, std::nullopt);
  store_->Label(twin, "1@s.whatsapp.net");
  auto look = open();
  Result<std::vector<LabelLine>> labels = look->Labels(kBg);
  ASSERT_TRUE(labels.Ok()) << labels.Error().Message();
  // Chats, each once, as Labelled lists them: not the entity without one.
  ASSERT_EQ(labels->size(), 3u);
  EXPECT_EQ((*labels)[0].name, "Customers");
  // Four entities carry the first label and one of them has no chat ID, which leaves 3. The twin
  // below has its own count of 1.
  EXPECT_EQ((*labels)[0].chats, 3);
  EXPECT_EQ((*labels)[1].chats, 1);
  EXPECT_EQ((*labels)[2].name, "Empty");
  EXPECT_EQ((*labels)[2].chats, 0);

  // Letter case is ignored, and the chats of both labels of that name are joined: the first chat
  // carries both and is listed once.
  Result<std::vector<ChatLine>> r = look->Labelled(kBg, "customers");
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(ids(*r), (std::vector<std::string>{"1@s.whatsapp.net",
                                               "2@s.whatsapp.net", "9@g.us"}));
  EXPECT_EQ((*r)[0].last_text, "latest");
  // Without a chat row the kind is worked out from the ID, here the group suffix, and the name
  // stays empty.
  EXPECT_EQ((*r)[2].kind, ChatKind::kGroup);
  EXPECT_EQ((*r)[2].name, "");
  // A label without chats is an empty answer, while an unknown label is an error that lists the
  // names there are, the doubled one once.
  EXPECT_TRUE(look->Labelled(kBg, "empty")->empty());
  r = look->Labelled(kBg, "nobody");
  ASSERT_FALSE(r.Ok());
  EXPECT_TRUE(r.Error().Is(ErrNoSuchLabel));
  EXPECT_EQ(r.Error().Message(),
            "there is no label \"nobody\". The labels are: \"Customers\", "
            "\"Empty\"");
}

// A store WhatsApp closed (no -wal, no -shm beside it) is read without a
// file made beside it; one with its log is read under SQLite's locks.
TEST(StoreFolderTest, NothingIsWrittenBesideTheStore) {
  // Does not use LookTest, because its fixture store stays open for the whole test, and this one
  // needs a store that has been closed.
  TempDir dir;
  {
    // The block ends before the files are listed, so that the fixture closes its databases first
    // and SQLite can clear away its logs.
    FixtureStore f(dir.Path());
    const auto a = f.AddChat({.id = "1@s.whatsapp.net", .name = "Ann"});
    f.AddMessage({.chat = a, .at = ago(absl::Hours(1)), .text = "hi"});
    f.AddCall({.at = ago(absl::Hours(2))});
    f.Label(f.AddLabel("VIP"), "1@s.whatsapp.net");
  }
  // Sorted because a directory iterator gives its entries in no set order, and the two listings
  // are compared as lists.
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = listing();
  // Makes sure of the starting point: with a log left behind, the test would be about a store that
  // is still in use.
  ASSERT_EQ(before,
            (std::vector<std::string>{"CallHistory.sqlite",
                                      "ChatStorage.sqlite", "Labels.sqlite"}));
  {
    Result<std::unique_ptr<Look>> look =
        OpenLook(dir.Path() + "/ChatStorage.sqlite");
    ASSERT_TRUE(look.Ok()) << look.Error().Message();
    // The questions below touch all three files: messages, calls and labels. A file made while
    // reading one of them would show in the last listing.
    Look& l = **look;
    EXPECT_EQ(l.Chats(kBg)->size(), 1u);
    EXPECT_EQ(l.Read(kBg, "1@s.whatsapp.net", 10)->size(), 1u);
    EXPECT_EQ(l.Search(kBg, "hi", "", 10)->size(), 1u);
    EXPECT_TRUE(l.CountByKind(kBg, "").Ok());
    EXPECT_TRUE(l.NewCustomers(kBg, kNow, absl::ZeroDuration()).Ok());
    EXPECT_EQ(l.Calls(kBg, false, 10)->size(), 1u);
    EXPECT_EQ(l.Labels(kBg)->size(), 1u);
    EXPECT_EQ(l.Labelled(kBg, "vip")->size(), 1u);
    EXPECT_TRUE(l.SentSince(kBg, "hi", ago(absl::Hours(5))).Ok());
  }
  EXPECT_EQ(listing(), before);
}

// One odd value in one row never fails a question: a flag is set when it
// is a non-zero number, whatever its type; a date that is no number makes
// that message undated, left out everywhere; an unknown session type makes
// the chat of kind other.
TEST_F(LookTest, OddValuesNeverFailAQuestion) {
  struct Case {
    const char* name;
    const char* sql;  // on the chat row 1 and its message row 1
    // What Find should report for the chat. Text and blobs are no numbers, so they leave the flag
    // unset, while 2 and -1 set it.
    bool archived;
    bool waiting;  // the message from the customer still waits
    int messages;  // read and count give this many
  };
  // Each statement has no WHERE, as there is only one row to hit. A session type that is unknown
  // ends the waiting, because the chat is no longer a person, but its message can still be read; a
  // bad date takes the message away from both.
  const Case cases[] = {
      {"archived 2", "UPDATE ZWACHATSESSION SET ZARCHIVED = 2", true, true, 1},
      {"archived -1", "UPDATE ZWACHATSESSION SET ZARCHIVED = -1", true, true,
       1},
      {"archived text", "UPDATE ZWACHATSESSION SET ZARCHIVED = 'yes'", false,
       true, 1},
      {"archived blob", "UPDATE ZWACHATSESSION SET ZARCHIVED = x'01'", false,
       true, 1},
      {"unread text", "UPDATE ZWACHATSESSION SET ZUNREADCOUNT = 'many'", false,
       true, 1},
      {"removed 2", "UPDATE ZWACHATSESSION SET ZREMOVED = 2", false, false, 0},
      {"from me 2", "UPDATE ZWAMESSAGE SET ZISFROMME = 2", false, false, 1},
      {"from me text", "UPDATE ZWAMESSAGE SET ZISFROMME = 'no'", false, true,
       1},
      {"date text", "UPDATE ZWAMESSAGE SET ZMESSAGEDATE = '2023-05-02'", false,
       false, 0},
      {"date blob", "UPDATE ZWAMESSAGE SET ZMESSAGEDATE = x'00ff'", false,
       false, 0},
      {"session type text", "UPDATE ZWACHATSESSION SET ZSESSIONTYPE = 'person'",
       false, false, 1},
      {"session type 9", "UPDATE ZWACHATSESSION SET ZSESSIONTYPE = 9", false,
       false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new store for each case, since the statements change the row for good and would otherwise
    // pile up. The store of the fixture class is not used here.
    TempDir dir;
    FixtureStore f(dir.Path());
    const auto a = f.AddChat({.id = "1@s.whatsapp.net", .name = "Ann"});
    f.AddMessage({.chat = a,
                  .at = ago(absl::Hours(2)),
                  .text = "price?",
                  .stanza = "S1"});
    // Runs before the store is opened, so the Look meets the odd value from its first question on.
    f.Exec(c.sql);
    Result<std::unique_ptr<Look>> look = OpenLook(f.Path());
    ASSERT_TRUE(look.Ok());
    Result<std::vector<ChatLine>> all = (*look)->Find(kBg, "");
    ASSERT_TRUE(all.Ok()) << all.Error().Message();
    // A removed chat is not listed, so there would be no first line to look at.
    if (std::string_view(c.name) != "removed 2") {
      ASSERT_EQ(all->size(), 1u);
      EXPECT_EQ((*all)[0].archived, c.archived);
    }
    Result<std::vector<ChatLine>> waiting =
        (*look)->Waiting(kBg, kNow, absl::Minutes(15), absl::ZeroDuration());
    ASSERT_TRUE(waiting.Ok()) << waiting.Error().Message();
    EXPECT_EQ(waiting->size(), c.waiting ? 1u : 0u);
    ASSERT_TRUE((*look)->New(kBg).Ok());
    ASSERT_TRUE(
        (*look)
            ->Unanswered(kBg, kNow, absl::ZeroDuration(), absl::ZeroDuration())
            .Ok());
    ASSERT_TRUE(
        (*look)->ArchivedStillActive(kBg, kNow, absl::ZeroDuration()).Ok());
    Result<std::vector<NewChat>> fresh =
        (*look)->NewCustomers(kBg, kNow, absl::ZeroDuration());
    ASSERT_TRUE(fresh.Ok()) << fresh.Error().Message();
    // May have nothing to check, as some cases leave no new customer. Where there is one, its
    // first message is the single one in the store.
    for (const NewChat& n : *fresh) EXPECT_EQ(n.first_at, ago(absl::Hours(2)));
    Result<std::vector<MessageLine>> read =
        (*look)->Read(kBg, "1@s.whatsapp.net", 50);
    ASSERT_TRUE(read.Ok()) << read.Error().Message();
    Result<std::vector<MessageLine>> found =
        (*look)->Search(kBg, "price", "", 50);
    ASSERT_TRUE(found.Ok()) << found.Error().Message();
    Result<std::map<std::string, std::int64_t>> counted =
        (*look)->CountByKind(kBg, "");
    ASSERT_TRUE(counted.Ok()) << counted.Error().Message();
    std::int64_t total = 0;
    for (const auto& [kind, n] : *counted) total += n;
    // CountByKind without a chat also counts messages of removed chats, so the 0 in the table does
    // not hold for its total. Search leaves them out, and is checked below for every case.
    if (std::string_view(c.name) != "removed 2") {
      EXPECT_EQ(read->size(), static_cast<std::size_t>(c.messages));
      EXPECT_EQ(total, c.messages);
    }
    EXPECT_EQ(found->size(), static_cast<std::size_t>(c.messages));
  }
}

}  // namespace
}  // namespace zk::read_whatsapp_on_this_computer

namespace zk::read_whatsapp_on_this_computer {
namespace {

// The five kinds of chat a real store holds, each with an unread message
// from the other side: only persons wait and are new customers; status
// feeds, broadcast lists and channels are in no chat list; find names each
// kind.
TEST_F(LookTest, OnlyPersonsArePeopleAndOnlyTheChatListIsListed) {
  struct Case {
    std::string id;
    std::optional<std::int64_t> session_type;
    ChatKind kind;
  };
  // The session type usually wins over the ID: 555 looks like a person but type 5 makes it a
  // channel. Without a type the ID decides, as for 333, 444 and 777. The ID 0 is of kind other in
  // spite of type 0, and an unknown type such as 9 is of kind other too.
  const std::vector<Case> cases = {
      {"111@s.whatsapp.net", 0, ChatKind::kPerson},
      {"222@lid", 0, ChatKind::kPerson},
      {"333@s.whatsapp.net", std::nullopt, ChatKind::kPerson},
      {"120363001@g.us", 1, ChatKind::kGroup},
      {"status@broadcast", 3, ChatKind::kStatus},
      {"444@status", std::nullopt, ChatKind::kStatus},
      {"1700000000@broadcast", 2, ChatKind::kBroadcast},
      {"120363777@newsletter", 5, ChatKind::kChannel},
      {"555@s.whatsapp.net", 5, ChatKind::kChannel},
      {"0@s.whatsapp.net", 0, ChatKind::kOther},
      {"666@s.whatsapp.net", 9, ChatKind::kOther},
      {"777@example.net", std::nullopt, ChatKind::kOther},
  };
  for (const Case& c : cases) {
    // Every chat is unread and archived, and has a message from the other side, so it meets every
    // other condition of the questions below and only its kind can keep it out.
    const auto pk = store_->AddChat({.id = c.id,
                                     .name = "Chat " + c.id,
                                     .unread = 1,
                                     .archived = 1,
                                     .session_type = c.session_type});
    msg(pk, absl::Hours(2), false, "hello " + c.id);
  }
  auto look = open();
  Result<std::vector<ChatLine>> all = look->Find(kBg, "");
  ASSERT_TRUE(all.Ok());
  std::map<std::string, ChatKind> found;
  for (const ChatLine& c : *all) found[c.id] = c.kind;
  std::vector<std::string> people, listed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(found[c.id], c.kind);
    // The expected lists are drawn from the table, so a new kind of chat needs just one more row
    // there. InChatList, which is the rule itself, tells which kinds belong to the chat list.
    if (c.kind == ChatKind::kPerson) people.push_back(c.id);
    if (InChatList(c.kind)) listed.push_back(c.id);
  }
  // Order is not what this test is about, so both sides are sorted by ID before they are compared.
  const auto sorted = [](Result<std::vector<ChatLine>> r) {
    std::vector<std::string> v = ids(*r);
    std::sort(v.begin(), v.end());
    return v;
  };
  std::sort(people.begin(), people.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(sorted(look->Waiting(kBg, kNow, absl::ZeroDuration(),
                                 absl::ZeroDuration())),
            people);
  // Unread and archived chats are not limited to people: groups are expected here, but not in
  // Waiting or NewCustomers.
  EXPECT_EQ(sorted(look->New(kBg)), listed);
  EXPECT_EQ(sorted(look->ArchivedStillActive(kBg, kNow, absl::ZeroDuration())),
            listed);
  Result<std::vector<NewChat>> fresh =
      look->NewCustomers(kBg, kNow, absl::ZeroDuration());
  ASSERT_TRUE(fresh.Ok()) << fresh.Error().Message();
  std::vector<std::string> fresh_ids;
  for (const NewChat& c : *fresh) fresh_ids.push_back(c.id);
  std::sort(fresh_ids.begin(), fresh_ids.end());
  EXPECT_EQ(fresh_ids, people);
}

// Newer stores key a person's chat by a private ID and keep the number in
// ZCONTACTIDENTIFIER: the number finds the chat, reads it and shows it.
TEST_F(LookTest, LidChatsAreFoundAndShownByTheirNumber) {
  // The chat has no name, so only the number in its contact identifier can find it.
  const auto lid =
      store_->AddChat({.id = "98765@lid",
                       .name = "",
                       .contact_identifier = "972501234567@s.whatsapp.net"});
  store_->AddMessage({.chat = lid,
                      .at = ago(absl::Hours(1)),
                      .text = "from the lid chat",
                      .from_jid = "98765@lid"});
  // A contact identifier that is no number must not disturb the search or match any of the texts
  // below.
  store_->AddChat({.id = "55555@lid", .contact_identifier = "not a number"});
  auto look = open();
  // The number with a plus, a piece from its middle, and the whole ID built from it lead to the
  // same chat, although the chat is keyed by none of them.
  for (const char* typed :
       {"+972501234567", "501234", "972501234567@s.whatsapp.net"}) {
    SCOPED_TRACE(typed);
    Result<std::vector<ChatLine>> r = look->Find(kBg, typed);
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(ids(*r), std::vector<std::string>{"98765@lid"});
    EXPECT_EQ(ShownId((*r)[0]), "972501234567@s.whatsapp.net");
  }
  EXPECT_TRUE(
      look->Find(kBg, "98765")->empty());  // the private ID is no number
  Result<std::vector<MessageLine>> read = look->Read(kBg, "+972501234567", 10);
  ASSERT_TRUE(read.Ok());
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ((*read)[0].chat_phone, "972501234567@s.whatsapp.net");
  // The row gives the private ID as sender, and the line shows the number the chat is known by
  // instead.
  EXPECT_EQ((*read)[0].from, "+972501234567");
  EXPECT_TRUE(*look->GetStore().HasChat(kBg, "972501234567@s.whatsapp.net"));
  // A store without the column finds nothing by the number.
  store_->Exec("ALTER TABLE ZWACHATSESSION DROP COLUMN ZCONTACTIDENTIFIER");
  auto old = open();
  EXPECT_TRUE(old->Find(kBg, "+972501234567")->empty());
  EXPECT_EQ(old->Read(kBg, "98765@lid", 10)->size(), 1u);
}

// Captions and documents named only in the media item are the message's
// text everywhere; notices and group events have no sender and are never a
// chat's last message.
TEST_F(LookTest, CaptionsNoticesAndGroupEventsAreWhatTheyAre) {
  const auto c = chat("111@s.whatsapp.net", "Dana");
  // The oldest row of the chat, and a notice: it is read like the others but has no sender,
  // although it was not sent by me.
  msg(c, absl::Hours(9), false, "", kIndSystemCall);
  const auto pic = store_->AddMedia(0, "the blue sofa", "image/jpeg");
  // The text is NULL here and an empty string for the document below; in both cases the title of
  // the media item takes its place.
  store_->AddMessage({.chat = c,
                      .at = ago(absl::Hours(3)),
                      .type = kIndImage,
                      .text = std::nullopt,
                      .from_jid = "111@s.whatsapp.net",
                      .media = pic});
  const auto doc = store_->AddMedia(0, "offer.pdf", "application/pdf");
  store_->AddMessage({.chat = c,
                      .at = ago(absl::Hours(2)),
                      .type = kIndDocument,
                      .from_me = true,
                      .text = "",
                      .media = doc});
  const auto g = chat("120363001@g.us", "Team");
  msg(g, absl::Hours(5), false, "hello group");
  // The newest row of the group, with the group itself as its sender. It must not become the last
  // message, or the group would come before Dana's chat.
  store_->AddMessage({.chat = g,
                      .at = ago(absl::Hours(1)),
                      .type = kIndSystem,
                      .text = "New name",
                      .from_jid = "120363001@g.us"});
  auto look = open();
  Result<std::vector<MessageLine>> read =
      look->Read(kBg, "111@s.whatsapp.net", 10);
  ASSERT_TRUE(read.Ok());
  ASSERT_EQ(read->size(), 3u);
  EXPECT_EQ((*read)[0].from, "");
  EXPECT_EQ((*read)[0].kind, "kind_10");
  EXPECT_EQ((*read)[1].text, "the blue sofa");
  EXPECT_EQ((*read)[2].text, "offer.pdf");
  Result<std::vector<MessageLine>> found = look->Search(kBg, "sofa", "", 10);
  ASSERT_TRUE(found.Ok());
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0].kind, "picture");
  Result<std::vector<MessageLine>> group =
      look->Read(kBg, "120363001@g.us", 10);
  ASSERT_TRUE(group.Ok());
  ASSERT_EQ(group->size(), 2u);
  EXPECT_EQ((*group)[1].from, "");
  Result<std::vector<ChatLine>> chats = look->Chats(kBg);
  ASSERT_TRUE(chats.Ok());
  // Dana's last message is 2 hours old and the group's is 5, once the group event is passed over.
  // The document's name serves as last text as well.
  EXPECT_EQ((*chats)[0].last_text, "offer.pdf");
  EXPECT_EQ((*chats)[1].last_text, "hello group");
  EXPECT_EQ(ShownKindName(KindName(kIndLocation)), "location");
  EXPECT_EQ(ShownKindName(KindName(kIndPoll)), "poll");
  // A type without a name keeps its number, so nothing is shown as something it is not.
  EXPECT_EQ(ShownKindName(KindName(99)), "kind_99");
}

}  // namespace
}  // namespace zk::read_whatsapp_on_this_computer

namespace zk::read_whatsapp_on_this_computer {
namespace {

// An index's name comes from the store: one with a quote in it is still
// only a name.
TEST_F(LookTest, AnIndexNameFromTheStoreIsQuoted) {
  // Replaces the fixture's index by one named: by "chat"; DROP TABLE x. Within the quoted name
  // each quote is doubled, as SQL asks for, and the backslashes are only for C++.
  store_->Exec(
      "DROP INDEX ZWAMESSAGE_ZCHATSESSION_INDEX; CREATE INDEX "
      "\"by \"\"chat\"\"; DROP TABLE x\" ON ZWAMESSAGE (ZCHATSESSION)");
  const auto a = chat("1@s.whatsapp.net", "Ann");
  msg(a, absl::Hours(2), false, "one");
  msg(a, absl::Hours(1), true, "two");
  auto look = open();
  Result<Shape> sh = look->GetStore().GetShape(kBg);
  ASSERT_TRUE(sh.Ok());
  // The quotes in the name are doubled again when it is put back into SQL. Otherwise the name
  // would end at the first of them and the rest would be read as statements.
  EXPECT_EQ(sh->by_chat_in_key_order,
            "INDEXED BY \"by \"\"chat\"\"; DROP TABLE x\"");
  // SQLite refuses a statement whose INDEXED BY names an index that does not exist, so one that
  // uses the clause runs only if the name arrives whole.
  Result<std::map<std::string, std::int64_t>> counts =
      look->CountByKind(kBg, "1@s.whatsapp.net");
  ASSERT_TRUE(counts.Ok()) << counts.Error().Message();
  EXPECT_EQ(counts->at("text"), 2);
  Result<std::vector<NewChat>> fresh =
      look->NewCustomers(kBg, kNow, absl::ZeroDuration());
  ASSERT_TRUE(fresh.Ok()) << fresh.Error().Message();
  ASSERT_EQ(fresh->size(), 1u);
  EXPECT_EQ((*fresh)[0].messages, 2);
}

}  // namespace
}  // namespace zk::read_whatsapp_on_this_computer

namespace zk::read_whatsapp_on_this_computer {
namespace {

// One name for every sender, from each source in WhatsApp's order: your
// name for the person (their person chat's, however keyed), the member's
// own names, the name they chose ("~"), the number, the ID. An @lid member
// is matched to a number through an @lid chat and through LID.sqlite.
TEST_F(LookTest, OneNameForEverySender) {
  // The sources of names for the cases below. Eitan's chat is keyed by his number and Avi's by a
  // private ID that holds the number beside it.
  chat("972510293003@s.whatsapp.net", "Eitan Levi");
  store_->AddChat({.id = "180000000000001@lid",
                   .name = "Avi Mizrahi",
                   .contact_identifier = "972510459302@s.whatsapp.net"});
  // One chosen name is kept under a private ID and one under a number, as both have to be found.
  store_->AddPushName("201234567890123@lid", "Nour B.");
  store_->AddPushName("972527654321@s.whatsapp.net", "Moshe Store");
  // Written before the store is opened. It ties a private ID that has no chat to Eitan's number,
  // and through the number to his chat's name.
  zk::testing::WriteLidStore(store_->Dir(),
                             {{"180000000000077@lid", "+972510293003"}});
  const auto g = store_->AddChat(
      {.id = "120363001@g.us", .name = "Sales team", .session_type = 1});
  struct Case {
    std::string member;
    std::string contact, first;
    std::string want;
  };
  // From the strongest source to the weakest. Eitan's chat name wins over the member's own "Eitan
  // L.", a member's contact name over the first name, and only a chosen name gets the "~". With no
  // name left the number is shown, or the ID where no number is known.
  const std::vector<Case> cases = {
      {"972510293003@s.whatsapp.net", "Eitan L.", "", "Eitan Levi"},
      {"972510459302@s.whatsapp.net", "", "", "Avi Mizrahi"},
      {"180000000000077@lid", "", "", "Eitan Levi"},
      {"972500000001@s.whatsapp.net", "Shira (work)", "Shira", "Shira (work)"},
      {"972500000002@s.whatsapp.net", "", "Yael", "Yael"},
      {"201234567890123@lid", "", "", "~Nour B."},
      {"972527654321@s.whatsapp.net", "", "", "~Moshe Store"},
      {"972500000003@s.whatsapp.net", "", "", "+972500000003"},
      {"209999999999999@lid", "", "", "209999999999999@lid"},
  };
  int minute = 0;
  for (const Case& c : cases) {
    const auto member = store_->AddGroupMember(c.member, g, c.contact, c.first);
    // Each message is a minute newer than the one before, starting at 99 minutes, so Read returns
    // them in the order of the table. The text is the expected name, which lets every line carry
    // its own answer. The sender given is the group, so the person can only come from the member
    // row.
    store_->AddMessage({.chat = g,
                        .at = ago(absl::Minutes(100 - ++minute)),
                        .text = c.want,
                        .from_jid = "120363001@g.us",
                        .member = member});
  }
  auto look = open();
  Result<std::vector<MessageLine>> read = look->Read(kBg, "120363001@g.us", 50);
  ASSERT_TRUE(read.Ok()) << read.Error().Message();
  ASSERT_EQ(read->size(), cases.size());
  for (const MessageLine& m : *read) EXPECT_EQ(m.from_name, m.text);
  // Machine formats keep the handle they always had.
  EXPECT_EQ((*read)[0].from, "+972510293003");
  EXPECT_EQ((*read)[2].from, "180000000000077@lid");
  // A person with no saved name is found by the name they chose.
  const auto moshe = chat("972527654321@s.whatsapp.net");
  msg(moshe, absl::Hours(1), false, "hello");
  Result<std::vector<ChatLine>> found = look->Find(kBg, "moshe");
  ASSERT_TRUE(found.Ok());
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0].push_name, "Moshe Store");
  EXPECT_EQ((*found)[0].name, "");
}

// Reactions follow their message, each emoji with who; a blob that does
// not parse is passed over, never a failed read.
TEST_F(LookTest, ReactionsWholeAndDamaged) {
  const auto c = chat("972511111111@s.whatsapp.net", "Dana Cohen");
  // Has no receipt data, so its list of reactions is simply empty.
  store_->AddMessage({.chat = c,
                      .at = ago(absl::Hours(3)),
                      .from_me = true,
                      .text = "Offer: 2 sofas"});
  const auto offer = store_->AddMessage(
      {.chat = c, .at = ago(absl::Hours(2)), .from_me = true, .text = "Offer"});
  // The first argument lists reactions of others and the second is my own, which the line shows
  // after them under the name "You".
  store_->SetReceiptInfo(
      offer,
      zk::testing::ReceiptInfo({{"972511111111@s.whatsapp.net", "\U0001F44D"}},
                               "\u2764\ufe0f"));
  const auto torn = store_->AddMessage(
      {.chat = c, .at = ago(absl::Hours(1)), .text = "torn"});
  // Starts as a whole blob and loses its last three bytes, so it breaks off in the middle, while
  // the next one does not parse from the start. Both messages must still be read.
  std::string bad = zk::testing::ReceiptInfo({{"9@s.whatsapp.net", "x"}});
  store_->SetReceiptInfo(torn, bad.substr(0, bad.size() - 3));
  const auto junk = store_->AddMessage(
      {.chat = c, .at = ago(absl::Minutes(30)), .text = "junk"});
  store_->SetReceiptInfo(junk, "\xff\xff\xff\xff\xff");
  auto look = open();
  Result<std::vector<MessageLine>> read =
      look->Read(kBg, "972511111111@s.whatsapp.net", 10);
  ASSERT_TRUE(read.Ok()) << read.Error().Message();
  ASSERT_EQ(read->size(), 4u);
  EXPECT_TRUE((*read)[0].reactions.empty());
  // The lines come oldest first, so the offer 2 hours old is the second. The reaction of the other
  // person is named through their chat.
  ASSERT_EQ((*read)[1].reactions.size(), 2u);
  EXPECT_EQ((*read)[1].reactions[0].emoji, "\U0001F44D");
  EXPECT_EQ((*read)[1].reactions[0].name, "Dana Cohen");
  EXPECT_EQ((*read)[1].reactions[1].emoji, "\u2764\ufe0f");
  EXPECT_EQ((*read)[1].reactions[1].name, "You");
  EXPECT_TRUE((*read)[2].reactions.empty());
  EXPECT_TRUE((*read)[3].reactions.empty());
}

// Rows WhatsApp never shows (type 66) are never shown, counted or a
// chat's last message; group events keep their type for the words.
TEST_F(LookTest, HiddenRowsAndEventTypes) {
  const auto c = chat("1@s.whatsapp.net", "Ann");
  msg(c, absl::Hours(2), false, "visible");
  // Newer than the visible message, so it would take its place as the last one if it were not left
  // out.
  msg(c, absl::Hours(1), false, "album link", kIndHidden);
  const auto g = chat("9@g.us", "Team");
  // The text of this group event is an ID, not words to show, so the line has to carry the event
  // type for its meaning.
  store_->AddMessage({.chat = g,
                      .at = ago(absl::Hours(1)),
                      .type = kIndSystem,
                      .text = "972500000001@s.whatsapp.net",
                      .from_jid = "9@g.us",
                      .group_event_type = 2});
  auto look = open();
  EXPECT_EQ(look->Read(kBg, "1@s.whatsapp.net", 10)->size(), 1u);
  // Ann's chat comes first although the group's row is newer, because the group holds only an
  // event and so has no last message.
  EXPECT_EQ((*look->Chats(kBg))[0].last_text, "visible");
  // The size is the number of kinds, not of messages: a hidden row would add a second kind.
  EXPECT_EQ(look->CountByKind(kBg, "1@s.whatsapp.net")->size(), 1u);
  Result<std::vector<MessageLine>> events = look->Read(kBg, "9@g.us", 10);
  ASSERT_EQ(events->size(), 1u);
  EXPECT_EQ((*events)[0].event_type, 2);
}

}  // namespace
}  // namespace zk::read_whatsapp_on_this_computer

namespace zk::read_whatsapp_on_this_computer {
namespace {

// Several words find what holds every word, in any order; words in double
// quotes stay one phrase. The same for a name in find.
TEST_F(LookTest, SeveralWordsInAnyOrder) {
  // Runs of white space separate words and add no empty ones. A quote that is not closed reaches
  // to the end, and an empty pair gives no word.
  EXPECT_EQ(SearchWords("  blue   boxes "),
            (std::vector<std::string>{"blue", "boxes"}));
  EXPECT_EQ(SearchWords("\"blue boxes\" 12"),
            (std::vector<std::string>{"blue boxes", "12"}));
  EXPECT_EQ(SearchWords("\"unclosed phrase"),
            (std::vector<std::string>{"unclosed phrase"}));
  EXPECT_TRUE(SearchWords(" \"\" ").empty());
  const auto c = chat("1@s.whatsapp.net", "Dana Cohen");
  msg(c, absl::Hours(2), false, "I need 12 boxes of the blue ones");
  msg(c, absl::Hours(1), false, "blue sky");
  auto look = open();
  struct Case {
    std::string typed;
    std::size_t found;
  };
  // The first message holds both words but not side by side in this order, so "blue boxes" is
  // found as two words and not as a phrase. One missing word is enough to drop a message, as with
  // green.
  const Case cases[] = {{"blue boxes", 1},     {"BOXES blue", 1},
                        {"\"blue boxes\"", 0}, {"\"of the blue\"", 1},
                        {"blue", 2},           {"blue 12 ones", 1},
                        {"blue green", 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    Result<std::vector<MessageLine>> r = look->Search(kBg, k.typed, "", 50);
    ASSERT_TRUE(r.Ok()) << r.Error().Message();
    EXPECT_EQ(r->size(), k.found);
    // Asked again within one chat. The store has no other chat, so both ways must give the same
    // number.
    r = look->Search(kBg, k.typed, "1@s.whatsapp.net", 50);
    ASSERT_TRUE(r.Ok()) << r.Error().Message();
    EXPECT_EQ(r->size(), k.found);
  }
  EXPECT_TRUE(look->Search(kBg, "\"\"", "", 50).Error().Is(ErrNoSearchText));
  // What a pattern would take for a wildcard is a character like any other.
  msg(c, absl::Minutes(30), false, "get 50%_off\\ now");
  msg(c, absl::Minutes(20), false, "50a_off\\");
  msg(c, absl::Minutes(10), false, "50%xoff\\");
  Result<std::vector<MessageLine>> literal =
      look->Search(kBg, "50%_off\\", "", 50);
  ASSERT_TRUE(literal.Ok());
  ASSERT_EQ(literal->size(), 1u);
  EXPECT_EQ((*literal)[0].text, "get 50%_off\\ now");
  // Find follows the same rule as Search: the order of the words is free, but each has to be in
  // the name.
  EXPECT_EQ(look->Find(kBg, "cohen dana")->size(), 1u);
  EXPECT_EQ(look->Find(kBg, "dana levi")->size(), 0u);
}

// On a generated store of messages in many scripts, some with a caption,
// search finds exactly the messages whose text and caption, folded by the
// reference fold, hold every folded word: in every chat and in one, with a
// limit the newest messages fill and one they do not.
TEST_F(LookTest, SearchFindsWhatTheReferenceFoldFinds) {
  // Holds several spellings of the same words, with and without accents, points, vowel marks or
  // skin tone, beside near misses that differ in one letter, such as заказ and закат.
  const std::vector<std::string> texts = {
      "École ouverte", "ecole fermee",   "José Pérez",     "ZOË MÜLLER",
      "Hauptstraße 5", "it\u2019s here", "it's there",     "Josh",
      "ΚΑΛΗΜΕΡΑ",      "καλημέρα σας",   "ΣΟΦΌΣ",          "σοφία",
      "ЗАКАЗ готов",   "заказ",          "Ёлка",           "закат",
      "İSTANBUL",      "istanbul",       "ıstanbul",       "שָׁלוֹם לכולם",
      "שלום",          "שלוש",           "בְּרֵאשִׁ֖ית",         "مَرْحَبًا",
      "مـرحـبا",       "مرحلة",          "great 👍🏽", "with \u2764 from",
      "🎉 party",       "e\u0301cole NFD"};
  // The script only labels a failure; the search is given nothing but the typed text.
  struct Case {
    const char* script;
    const char* typed;
  };
  const Case cases[] = {
      {"Latin", "ecole"},      {"Latin", "ÉCOLE"},
      {"Latin", "jose"},       {"Latin", "zoe muller"},
      {"Latin", "strasse"},    {"Latin", "it's"},
      {"Greek", "καλημερα"},   {"Greek", "σοφος"},
      {"Cyrillic", "заказ"},   {"Cyrillic", "елка"},
      {"Turkish", "istanbul"}, {"Turkish", "İstanbul"},
      {"Hebrew", "שלום"},      {"Hebrew", "שָׁלוֹם"},
      {"Hebrew", "בראשית"},    {"Arabic", "مرحبا"},
      {"Emoji", "👍"},          {"Emoji", "\u2764\ufe0f"},
  };
  // A fixed seed, and plain remainders in place of the library's distributions, whose results may
  // differ between standard libraries, so the generated store is the same everywhere.
  std::mt19937 rng(7);
  std::vector<std::int64_t> chats;
  for (int i = 0; i < 4; ++i) {
    chats.push_back(chat(std::to_string(100 + i) + "@s.whatsapp.net"));
  }
  // The test's own record of each message, from which the expected results are computed without
  // asking the store.
  struct Row {
    std::string chat_id;
    absl::Time at;
    std::string shown;     // what the line shows
    std::string searched;  // the text and the caption
  };
  std::vector<Row> rows;  // newest first
  // One transaction for all the rows, so SQLite need not commit 400 messages one at a time.
  store_->Begin();
  for (int i = 0; i < 400; ++i) {
    const std::size_t c = rng() % chats.size();
    const std::string text = texts[rng() % texts.size()];
    const std::string caption = texts[rng() % texts.size()];
    // Each message is a minute older than the one before, so no two share a time, and rows fills
    // up newest first, in the order Search returns.
    FixtureStore::Message m{.chat = chats[c], .at = ago(absl::Minutes(i))};
    Row row{std::to_string(100 + c) + "@s.whatsapp.net", *m.at, text, text};
    // One message in four on average has only a caption, one has text and caption, and the other
    // half has text alone.
    switch (rng() % 4) {
      case 0:  // a picture with only its caption
        m.type = kIndImage;
        m.media = store_->AddMedia(0, caption, "image/jpeg");
        row.shown = row.searched = caption;
        break;
      case 1:  // a text and a caption
        m.text = text;
        m.media = store_->AddMedia(0, caption, "image/jpeg");
        // The line still shows only the text. The line break keeps the end of the text and the
        // start of the caption from joining into a word that neither of them holds.
        row.searched = text + "\n" + caption;
        break;
      default:
        m.text = text;
    }
    store_->AddMessage(m);
    rows.push_back(row);
  }
  store_->Commit();
  auto look = open();
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.script) + ": " + k.typed);
    std::vector<std::string> words;
    for (const std::string& w : SearchWords(k.typed)) {
      words.push_back(zk::testing::ReferenceFold(w));
    }
    // Every chat, then one. The chat of the newest row is certain to hold at least one message.
    for (const std::string& chat_id : {std::string(""), rows[0].chat_id}) {
      std::vector<const Row*> want;
      for (const Row& r : rows) {
        const std::string folded = zk::testing::ReferenceFold(r.searched);
        const bool all = std::all_of(words.begin(), words.end(), [&](auto& w) {
          return folded.find(w) != std::string::npos;
        });
        if (all && (chat_id.empty() || r.chat_id == chat_id)) {
          want.push_back(&r);
        }
      }
      if (chat_id.empty()) {
        // With at least 4 matches a limit of 3 really cuts the list off, and a search that finds
        // nothing cannot pass unnoticed.
        ASSERT_GE(want.size(), 4u) << "too few to test";
      }
      // 3 is filled by the newest matches, while 1000 is more than the 400 rows and so returns
      // every match.
      for (std::int64_t limit : {std::int64_t{3}, std::int64_t{1000}}) {
        Result<std::vector<MessageLine>> got =
            look->Search(kBg, k.typed, chat_id, limit);
        ASSERT_TRUE(got.Ok()) << got.Error().Message();
        const std::size_t n =
            std::min(want.size(), static_cast<std::size_t>(limit));
        ASSERT_EQ(got->size(), n) << "chat " << chat_id << " limit " << limit;
        for (std::size_t i = 0; i < n; ++i) {
          // Times are unique, so an equal time means it is the same message, in the right place.
          // The text then shows whether the line gives the caption only where there is no text.
          EXPECT_EQ((*got)[i].at, want[i]->at);
          EXPECT_EQ((*got)[i].text, want[i]->shown);
        }
      }
    }
  }
}

}  // namespace
}  // namespace zk::read_whatsapp_on_this_computer
