// The listing commands through the built program, under both names, against
// WhatsApp-shaped stores: what a salesperson sees, what bad stores do, and
// that the store is never changed.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "absl/time/clock.h"
#include "tests/support/support.h"
#include "tools/fixture-store/fixture_store.h"

namespace zk::testing {
namespace {

// Starts the built program as a process of its own on a SQLite store the test has just filled,
// then checks the exit status, the text printed and, in some tests, the store's files. The user's
// home and WhatsApp's folder are kept apart, so a file written beside the store can be told from
// the program's own. Rows go in through store_ before a command runs; a test that needs WhatsApp
// closed resets store_ and from then on passes the path itself. Ages count back from now_.
class LookE2eTest : public ::testing::Test {
 protected:
  // Reads the path through store_, so it must not be called after store_.reset(). It sets no
  // account, and the refusal of national numbers depends on that.
  Ran zk(const std::vector<std::string>& args, const std::string& name = "zk") {
    std::map<std::string, std::string> env = {
        {"HOME", home_.Path()},
        {"ZARNIK_WHATSAPP_STORE", store_->Path()},
        {"ZARNIK_TIME_ZONE", "Asia/Jerusalem"}};
    return RunProgram(name, args, env);
  }
  // Both folders stand before store_ because members are made in this order and destroyed in
  // reverse: the store needs dir_ when it opens, and is closed before dir_ is destroyed.
  TempDir home_, dir_;
  std::unique_ptr<FixtureStore> store_ =
      std::make_unique<FixtureStore>(dir_.Path());
  const absl::Time now_ = absl::Now();
};

// A store WhatsApp closed (no -wal or -shm beside it): no command makes a
// file in WhatsApp's folder.
TEST_F(LookE2eTest, NoCommandWritesBesideAClosedStore) {
  const auto a = store_->AddChat(
      {.id = "972501234567@s.whatsapp.net", .name = "Dana", .unread = 1});
  store_->AddMessage({.chat = a, .at = now_ - absl::Hours(1), .text = "hi"});
  store_->AddCall({.at = now_ - absl::Hours(2)});
  store_->Label(store_->AddLabel("VIP"), "972501234567@s.whatsapp.net");
  const std::string path = store_->Path();
  store_.reset();  // WhatsApp quits: its log goes
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.Path())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = listing();
  // Three files mean that no -wal or -shm is left from the filling. With one still there, before
  // would already hold it, and a command that makes such a file would pass unseen.
  ASSERT_EQ(before.size(), 3u);
  const std::vector<std::vector<std::string>> commands = {
      {"wp", "find"},         {"wp", "waiting"},
      {"wp", "unanswered"},   {"wp", "new"},
      {"wp", "archived"},     {"wp", "new-customers"},
      {"wp", "read", "Dana"}, {"wp", "search", "hi"},
      {"wp", "count"},        {"wp", "calls"},
      {"wp", "labels"},       {"wp", "labelled", "VIP"},
      {"wp", "doctor"},       {"wp", "send", "Dana", "hi", "--dry-run"}};
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[1]);
    // The state folder lies under home_, so what the program keeps for itself cannot show up in
    // the listing. /bin/false fails whenever it is run, yet doctor and the dry run must still end
    // with 0.
    Ran r = RunProgram("zk", args,
                       {{"HOME", home_.Path()},
                        {"ZARNIK_WHATSAPP_STORE", path},
                        {"ZARNIK_STATE_DIR", home_ / "state"},
                        {"ZARNIK_SHORTCUTS_COMMAND", "/bin/false"},
                        {"ZARNIK_TIME_ZONE", "Asia/Jerusalem"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listing(), before);
  }
}

TEST_F(LookE2eTest, ADayOfQuestionsUnderBothNames) {
  // Dana asked 50 hours ago, shown as 2d (50 / 24, rounded down) and well within the default 7
  // days. Avi's chat ends with a message from the user, so it belongs to unanswered and must not
  // raise the count of 1 person.
  const auto a =
      store_->AddChat({.id = "972501234567@s.whatsapp.net",
                       .name = "\u05d3\u05e0\u05d4 \u05db\u05d4\u05df",
                       .unread = 1});
  store_->AddMessage(
      {.chat = a, .at = now_ - absl::Hours(50), .text = "Order?"});
  const auto b =
      store_->AddChat({.id = "972509999999@s.whatsapp.net", .name = "Avi"});
  store_->AddMessage({.chat = b,
                      .at = now_ - absl::Hours(80),
                      .from_me = true,
                      .text = "Price list attached"});
  for (const char* name : {"zk", "zarnik"}) {
    SCOPED_TRACE(name);
    Ran r = zk({"wp", "waiting"}, name);
    EXPECT_EQ(r.status, 0) << r.err;
    // The Hebrew name stands between U+2068 and U+2069 with U+200E after it, which keeps its
    // right-to-left order from moving the text that follows. The hint must repeat the name the
    // program was started under, so that it can be typed as shown.
    EXPECT_EQ(
        r.out,
        "      2d  \u2068\u05d3\u05e0\u05d4 \u05db\u05d4\u05df\u2069\u200e "
        "\u00b7 unread\n"
        "          them: Order?\n"
        "1 person waiting for your answer in the last 7d. For longer: " +
            std::string(name) +
            " wp waiting --within 30d. Only those waiting 15m or more; "
            "--at-least 0 for all\n");
    r = zk({"wp", "unanswered", "--json"}, name);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\"last_text\": \"Price list attached\""),
              std::string::npos);
    r = zk({"wp", "find"}, name);
    EXPECT_EQ(r.out.substr(r.out.size() - 8), "2 chats\n");
  }
}

// A salesperson types numbers as WhatsApp shows them and words without
// their case and marks; text shows a number as WhatsApp does, and the
// machine formats keep its digits.
TEST_F(LookE2eTest, NumbersAndWordsAsASalespersonTypesThem) {
  const auto dana = store_->AddChat({.id = "972510031676@s.whatsapp.net"});
  // The text carries a diaeresis, an umlaut, a curly apostrophe and capitals, which the plain
  // words typed further down must see past.
  store_->AddMessage(
      {.chat = dana,
       .at = now_ - absl::Hours(1),
       .text = "Zo\u00eb M\u00fcller: it\u2019s the \u00c9COLE order"});
  const auto sam =
      store_->AddChat({.id = "12125550123@s.whatsapp.net", .name = "Sam Diaz"});
  store_->AddMessage({.chat = sam,
                      .at = now_ - absl::Hours(2),
                      .text = "boxes of the blue ones"});
  // The account's country code turns a national number into a full one: 051-003-1676 loses its 0
  // and gains 972, which gives 972510031676, the digits of dana's ID.
  const std::map<std::string, std::string> israel = {
      {"HOME", home_.Path()},
      {"ZARNIK_WHATSAPP_STORE", store_->Path()},
      {"ZARNIK_WHATSAPP_ACCOUNT", "+972 50-000-0001"},
      {"ZARNIK_TIME_ZONE", "Asia/Jerusalem"}};
  for (const char* name : {"zk", "zarnik"}) {
    SCOPED_TRACE(name);
    // The fifth form carries an invisible left-to-right mark, a no-break space and no-break
    // hyphens. The last is just the start of the number: 051-003 becomes 51003, which is found
    // inside 972510031676.
    for (const char* typed :
         {"+972 51-003-1676", "051-003-1676", "0510031676", "+972510031676",
          "\u200e+972\u00a051\u2011003\u20111676", "051-003"}) {
      SCOPED_TRACE(typed);
      Ran r = RunProgram(name, {"wp", "find", typed}, israel);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.out.find("+972 51-003-1676"), std::string::npos) << r.out;
      EXPECT_EQ(r.out.substr(r.out.size() - 7), "1 chat\n");
      r = RunProgram(name, {"wp", "read", typed}, israel);
      EXPECT_EQ(r.status, 0) << r.err;
      // rfind with position 0 can match just at the start, so this asks that the output begin with
      // the heading.
      EXPECT_EQ(r.out.rfind("Chat with +972 51-003-1676\n", 0), 0u) << r.out;
      r = RunProgram(name, {"wp", "count", "--chat", typed}, israel);
      EXPECT_EQ(r.status, 0) << r.err;
      r = RunProgram(name, {"wp", "search", "ecole", "--chat", typed}, israel);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.out.find("\u00c9COLE"), std::string::npos) << r.out;
    }
    // Another account gives another country: with +1, (212) 555-0123 becomes 12125550123, the
    // digits of Sam's ID. The account's own area code, 919, must not matter.
    Ran r = RunProgram(name, {"wp", "find", "(212) 555-0123"},
                       {{"HOME", home_.Path()},
                        {"ZARNIK_WHATSAPP_STORE", store_->Path()},
                        {"ZARNIK_WHATSAPP_ACCOUNT", "+1 919-888-7386"},
                        {"ZARNIK_TIME_ZONE", "Asia/Jerusalem"}});
    EXPECT_NE(r.out.find("Sam Diaz"), std::string::npos) << r.out << r.err;
    // Without the account a national number has no country: the refusal
    // says how to write it.
    for (const char* command : {"read", "find"}) {
      r = zk({"wp", command, "051-003-1676"}, name);
      EXPECT_EQ(r.status, 1) << command;
      EXPECT_NE(r.err.find("with + and the country code"), std::string::npos)
          << r.err;
    }
    // Words in any order, without case or marks, in every chat.
    for (const char* words : {"zoe muller", "it's ecole", "BLUE boxes"}) {
      // Two messages are in the store and each phrase fits one of them: the first two phrases
      // dana's, the third Sam's, with its words turned round and in another case.
      r = zk({"wp", "search", words}, name);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.out.find("1 message"), std::string::npos) << words << r.out;
    }
    // The machine formats keep the digits.
    r = zk({"wp", "find", "--csv"}, name);
    EXPECT_NE(r.out.find("972510031676@s.whatsapp.net"), std::string::npos);
    EXPECT_EQ(r.out.find("51-003-1676"), std::string::npos) << r.out;
  }
}

// What a real store holds, odd values included: a channel, the status feed
// and a broadcast list beside the people; an @lid customer; captions; a
// chat row without an ID; NULL names and texts; dates as INTEGER and REAL;
// a group member row that is not there; an unknown session type and
// server. Every question answers, in every format, under both names.
TEST_F(LookE2eTest, ARealStoresChatsAndOddValues) {
  // The ID holds no phone number. The number sits in contact_identifier, which is how read finds
  // this chat by +972501112222 below.
  const auto lid =
      store_->AddChat({.id = "180000000001@lid",
                       .name = "Lior Katz",
                       .unread = 1,
                       .session_type = 0,
                       .contact_identifier = "972501112222@s.whatsapp.net"});
  store_->AddMessage({.chat = lid,
                      .at = now_ - absl::Hours(5),
                      .type = 10,
                      .text = std::nullopt,
                      .from_jid = "180000000001@lid"});
  // The caption lives with the media while the message's own text is null, so waiting, read and
  // search must all look there to find the sofa.
  const auto pic = store_->AddMedia(0, "new sofa, in blue", "image/jpeg");
  store_->AddMessage({.chat = lid,
                      .at = absl::FromUnixSeconds(absl::ToUnixSeconds(now_)) -
                            absl::Hours(2),  // a whole second: INTEGER
                      .type = 1,
                      .text = std::nullopt,
                      .from_jid = "180000000001@lid",
                      .media = pic});
  // Each pair sets an ID against a session type; the last two have an unknown server and an
  // unknown type. All five posts are an hour old and unread, so one of them taken for a waiting
  // person would break the count of 1 person below.
  for (const auto& [id, type] :
       {std::pair{"120363777@newsletter", 5}, std::pair{"status@broadcast", 3},
        std::pair{"1765432100@broadcast", 2}, std::pair{"42@example.net", 0},
        std::pair{"972503334444@s.whatsapp.net", 7}}) {
    const auto c = store_->AddChat(
        {.id = id, .name = "", .unread = 2, .session_type = type});
    store_->AddMessage({.chat = c,
                        .at = now_ - absl::Hours(1) - absl::Milliseconds(250),
                        .text = "post",
                        .from_jid = id});
  }
  store_->AddChat({.id = std::nullopt, .name = "no ID"});
  const auto g = store_->AddChat(
      {.id = "120363001@g.us", .null_name = true, .session_type = 1});
  store_->AddMessage({.chat = g,
                      .at = now_ - absl::Hours(3),
                      .text = std::nullopt,
                      .from_jid = "120363001@g.us",
                      .member = 999});
  store_->AddMessage({.chat = g,
                      .at = now_ - absl::Hours(4),
                      .type = 6,
                      .text = "Orders this week",
                      .from_jid = "120363001@g.us"});
  for (const char* name : {"zk", "zarnik"}) {
    SCOPED_TRACE(name);
    Ran r = zk({"wp", "waiting"}, name);
    EXPECT_EQ(r.status, 0) << r.err;
    // One comparison covers several rules: the contact's name instead of the ID, the picture's
    // caption as the question, the age of the newest message (2 hours, not 5) and a list in which
    // no other chat appears.
    EXPECT_EQ(r.out.rfind("  2h 00m  Lior Katz \u00b7 unread\n"
                          "          them: [picture] new sofa, in blue\n"
                          "1 person",
                          0),
              0u)
        << r.out;
    r = zk({"wp", "new", "--csv"}, name);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* hidden : {"newsletter", "status@", "@broadcast"}) {
      EXPECT_EQ(r.out.find(hidden), std::string::npos) << r.out;
    }
    r = zk({"wp", "find", "--json"}, name);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* kind :
         {"\"kind\": \"channel\"", "\"kind\": \"status\"",
          "\"kind\": \"broadcast\"", "\"kind\": \"other\""}) {
      EXPECT_NE(r.out.find(kind), std::string::npos) << kind;
    }
    r = zk({"wp", "read", "+972501112222"}, name);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\u00b7 notice\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Lior Katz: [picture] new sofa, in blue\n"),
              std::string::npos);
    r = zk({"wp", "read", "120363001@g.us", "--json"}, name);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"kind\": \"system\""), std::string::npos);
    r = zk({"wp", "search", "sofa"}, name);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1 message"), std::string::npos) << r.out;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{
             {"wp", "new-customers", "--within", "0"},
             {"wp", "unanswered", "--table"},
             {"wp", "archived"},
             {"wp", "count", "--json"}}) {
      r = zk(args, name);
      EXPECT_EQ(r.status, 0) << args[1] << ": " << r.err;
    }
  }
}

TEST_F(LookE2eTest, TheStoreIsNeverChanged) {
  const auto a = store_->AddChat({.id = "1@s.whatsapp.net", .name = "Ann"});
  store_->AddMessage({.chat = a, .at = now_ - absl::Hours(1), .text = "hi"});
  store_->AddCall({.at = now_, .participants = {"1@s.whatsapp.net"}});
  store_->AddLabel("VIP");
  store_.reset();  // WhatsApp closed: the WAL is folded into the file
  // Read after the reset, since until then part of the rows could sit in the log, and the file
  // would change when the log is folded in.
  const std::string before = ReadAll(dir_ / "ChatStorage.sqlite");
  const std::string calls = ReadAll(dir_ / "CallHistory.sqlite");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"wp", "find"},
                                             {"wp", "read", "ann"},
                                             {"wp", "search", "hi"},
                                             {"wp", "new"},
                                             {"wp", "waiting"},
                                             {"wp", "unanswered"},
                                             {"wp", "archived"},
                                             {"wp", "count"},
                                             {"wp", "calls"},
                                             {"wp", "new-customers"},
                                             {"wp", "labels"},
                                             {"wp", "labelled", "vip"}}) {
    SCOPED_TRACE(args[1]);
    Ran r = RunProgram("zk", args,
                       {{"HOME", home_.Path()},
                        {"ZARNIK_WHATSAPP_STORE", dir_ / "ChatStorage.sqlite"},
                        {"ZARNIK_TIME_ZONE", "UTC"}});
    EXPECT_EQ(r.status, 0) << r.err;
  }
  EXPECT_EQ(ReadAll(dir_ / "ChatStorage.sqlite"), before);
  EXPECT_EQ(ReadAll(dir_ / "CallHistory.sqlite"), calls);
}

TEST_F(LookE2eTest, BadStoresEndInTheProgramsOwnMessage) {
  // An empty sql stands for the case without a call store, where the file is removed instead of a
  // statement run. err_start is a beginning and not the whole text, because that message ends with
  // a folder that differs from run to run.
  struct Case {
    const char* what;
    std::string sql;
    std::vector<std::string> args;
    const char* err_start;
  };
  const Case cases[] = {
      {"missing table",
       "DROP TABLE ZWAGROUPMEMBER",
       {"wp", "read", "+1"},
       "zk wp read: whatsapp store: no such table: ZWAGROUPMEMBER"},
      {"missing column",
       "ALTER TABLE ZWACHATSESSION DROP COLUMN ZARCHIVED",
       {"wp", "new"},
       "zk wp new: whatsapp store: no such column: s.ZARCHIVED"},
      {"missing call store",
       "",
       {"wp", "calls"},
       "zk wp calls: whatsapp call store: this WhatsApp keeps no call "
       "history: CallHistory.sqlite is not beside the message store in "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    FixtureStore f(dir.Path());
    f.AddChat({.id = "1@s.whatsapp.net"});
    if (!c.sql.empty()) f.Exec(c.sql);
    if (c.sql.empty()) std::remove((dir / "CallHistory.sqlite").c_str());
    Ran r = RunProgram("zk", c.args,
                       {{"HOME", home_.Path()},
                        {"ZARNIK_WHATSAPP_STORE", f.Path()},
                        {"ZARNIK_TIME_ZONE", "UTC"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << r.err;
  }
  TempDir junk;
  // SQLite looks into a file at its first use, not when opening it, so the error comes late and
  // must still carry the command and the store's prefix.
  WriteAll(junk / "ChatStorage.sqlite", "this is not a database at all, sorry");
  Ran r = RunProgram("zk", {"wp", "new"},
                     {{"HOME", home_.Path()},
                      {"ZARNIK_WHATSAPP_STORE", junk / "ChatStorage.sqlite"},
                      {"ZARNIK_TIME_ZONE", "UTC"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zk wp new: whatsapp store: file is not a database\n");
}

TEST_F(LookE2eTest, OddRowsAndTextsNeverCrash) {
  store_->AddChat({.id = std::nullopt, .name = "no id"});
  const auto a =
      store_->AddChat({.id = "1@s.whatsapp.net", .name = "Bad\xff name"});
  // c3 opens a two-byte character, but 28, a bracket, cannot continue it. JSON must therefore show
  // the replacement character for c3 and keep the bracket, as the end of the string looked for
  // below has it.
  store_->AddMessage(
      {.chat = a,
       .at = now_ - absl::Hours(1),
       .text = std::string("ctl\x01\x1b[31m bell\x07 \xc3\x28")});
  store_->AddMessage({.chat = a,
                      .at = now_ - absl::Hours(2),
                      .text = std::string(1 << 20, 'y')});
  for (const char* format : {"--text", "--table", "--csv", "--json"}) {
    for (const char* command : {"find", "waiting"}) {
      SCOPED_TRACE(std::string(command) + format);
      Ran r = zk({"wp", command, format});
      EXPECT_EQ(r.status, 0) << r.err;
    }
    Ran r = zk({"wp", "read", "+1", format});
    EXPECT_EQ(r.status, 0) << r.err;
  }
  Ran r = zk({"wp", "read", "+1", "--json"});
  EXPECT_NE(r.out.find("ctl\\u0001\\u001b[31m bell\\u0007 \\ufffd("),
            std::string::npos);
  EXPECT_NE(r.out.find(std::string(1 << 20, 'y')), std::string::npos);
  // Read shows every message whole, however long.
  r = zk({"wp", "read", "+1"});
  EXPECT_NE(r.out.find(std::string(1 << 20, 'y')), std::string::npos);
}

TEST_F(LookE2eTest, NothingFromTheStoreReachesATerminalAsAControl) {
  // Three ways to drive a terminal: a hyperlink sequence ended by a bell, a clear-screen code, and
  // U+009B, the one-character form of ESC [, as its UTF-8 bytes c2 9b. The literal is split before
  // 31m because a hex escape takes every hex digit after it, so 9b31 would be read as one number.
  const std::string hostile =
      "\x1b]8;;https://evil.example\x07link\x1b]8;;\x07 \x1b[2J\xc2\x9b"
      "31m";
  // The name is as hostile as the text: the carriage return would let CEO be written over the
  // start of the line.
  const auto a =
      store_->AddChat({.id = "1@s.whatsapp.net", .name = "Dana\x1b[2J\rCEO"});
  store_->AddMessage({.chat = a, .at = now_ - absl::Hours(1), .text = hostile});
  for (const char* format : {"--text", "--table"}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"wp", "read", "+1", format},
          std::vector<std::string>{"wp", "find", format},
          std::vector<std::string>{"wp", "waiting", format}}) {
      SCOPED_TRACE(args[1] + format);
      Ran r = zk(args);
      ASSERT_EQ(r.status, 0) << r.err;
      // Bytes from 0x80 up pass, since they carry names and symbols in UTF-8; U+009B is checked on
      // its own below. The cast is needed because char may be signed, and such a byte would then
      // be negative and fail the comparison with 0x20.
      for (char c : r.out) {
        const auto u = static_cast<unsigned char>(c);
        EXPECT_TRUE(c == '\n' || (u >= 0x20 && u != 0x7f)) << int{u};
      }
      EXPECT_NE(r.out.find("Dana\u241b[2J"), std::string::npos) << r.out;
    }
  }
  Ran r = zk({"wp", "read", "+1"});
  EXPECT_NE(r.out.find("\u241b]8;;https://evil.example\u2407link"),
            std::string::npos);
  EXPECT_NE(r.out.find("\ufffd31m"), std::string::npos);  // the C1 CSI
  // CSV and JSON stay exact for programs: CSV keeps the bytes, JSON escapes.
  r = zk({"wp", "read", "+1", "--csv"});
  EXPECT_NE(r.out.find(hostile), std::string::npos);
  r = zk({"wp", "read", "+1", "--json"});
  EXPECT_NE(r.out.find("\\u001b]8;;https://evil.example\\u0007link"),
            std::string::npos);
}

TEST_F(LookE2eTest, AHostileViewEndsWithAnErrorNotAllTheMemory) {
  const auto a = store_->AddChat({.id = "1@s.whatsapp.net", .name = "Dana"});
  store_->AddMessage({.chat = a, .at = now_ - absl::Hours(1), .text = "hi"});
  // The message table becomes a view that makes a 200 MB text of every row.
  store_->Exec(
      "ALTER TABLE ZWAMESSAGE RENAME TO M0;"
      "CREATE VIEW ZWAMESSAGE AS SELECT Z_PK, ZSORT, ZMESSAGETYPE, ZISFROMME,"
      " ZMESSAGEDATE, ZSTANZAID, hex(zeroblob(100000000)) || ZTEXT AS ZTEXT,"
      " ZFROMJID, ZCHATSESSION, ZGROUPMEMBER, ZMEDIAITEM FROM M0");
  for (const char* command : {"read", "search"}) {
    SCOPED_TRACE(command);
    Ran r = zk({"wp", command, command == std::string("read") ? "Dana" : "hi"});
    EXPECT_EQ(r.status, 1) << r.out;
    // hex writes two digits a byte, so 100,000,000 zero bytes become 200,000,000 characters a row.
    // SQLite's default limit is 1,000,000,000, so this error comes just where a lower limit holds
    // for the program's connection.
    EXPECT_NE(r.err.find("string or blob too big"), std::string::npos) << r.err;
  }
}

TEST_F(LookE2eTest, AHundredThousandChats) {
  // One transaction around all the inserts; without it SQLite would commit each statement by
  // itself, which is far slower for over 100,000 rows.
  store_->Begin();
  for (int i = 0; i < 100000; ++i) {
    const auto c =
        store_->AddChat({.id = std::to_string(1000000 + i) + "@s.whatsapp.net",
                         .name = "Customer " + std::to_string(i)});
    // Every tenth chat gets a message, 10,000 in all, with ages from 20 to 5,010 minutes. The
    // youngest is past the 15 minutes that waiting asks for, so all are counted.
    if (i % 10 == 0) {
      store_->AddMessage({.chat = c,
                          .at = now_ - absl::Minutes(20 + i % 5000),
                          .text = "hello"});
    }
  }
  store_->Commit();
  // A window of 0 lifts the limit on age, and the closing line then names no number of days.
  // Without --limit 50 people are shown, and the hint must offer the full count.
  Ran r = zk({"wp", "waiting", "--within", "0"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("10000 people waiting for your answer (showing 50; add "
                       "--limit 10000 for all). Only those waiting 15m or "
                       "more; --at-least 0 for all\n"),
            std::string::npos);
  r = zk({"wp", "find", "--csv", "--limit", "100000"});
  EXPECT_EQ(r.status, 0);
  // 100,000 rows and the heading line; this holds because no name here has a line break in it.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 100001);
}

// WhatsApp writing: a listing waits up to the busy timeout, then fails with
// the store's prefix.
TEST_F(LookE2eTest, AStoreHeldInAWriteTransactionFailsAfterTheBusyTimeout) {
  store_->AddChat({.id = "1@s.whatsapp.net"});
  // In WAL mode readers go on beside a writer, so the lock below would hold nobody up. With a
  // rollback journal an exclusive transaction shuts readers out.
  store_->Exec("PRAGMA journal_mode=DELETE");
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(store_->Path().c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
            SQLITE_OK);
  const auto start = std::chrono::steady_clock::now();
  Ran r = zk({"wp", "new"});
  const auto took = std::chrono::steady_clock::now() - start;
  sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "zk wp new: whatsapp store: database is locked\n");
  // The lower bound shows that the program waited instead of failing at once; the upper bound
  // catches a wait repeated for one query after another.
  EXPECT_GE(took, std::chrono::milliseconds(4900));
  EXPECT_LT(took, std::chrono::seconds(20));
}

}  // namespace
}  // namespace zk::testing
