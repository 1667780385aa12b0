/*
 * Runs the send command, its setup and the doctor's line about sending in-process against a
 * throwaway message store, checking exact output, exit status and the record file. SetUp points
 * the settings at a temp folder holding a small shell script for Shortcuts and another for open. A
 * test scripts what the shortcut does, often inserting the sent text into the store, then calls
 * the command, which looks for that text in the same store. Scripts, variables and env_ are shared
 * by all calls within a test, so they must be set before the call they are meant for.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "absl/time/clock.h"
#include "apps/desktop/commands/setup.h"
#include "tests/support/commands.h"
#include "tests/support/support.h"
#include "tools/fixture-store/fixture_store.h"

namespace zk::desktop {
namespace {

using zk::testing::FixtureStore;
using zk::testing::ReadAll;
using zk::testing::TempDir;
using zk::testing::WriteAll;

// Quotes text as an SQL string literal by doubling each single quote, so it's becomes 'it''s'.
// Without that, an apostrophe in a message would end the literal early and the INSERT in land
// would fail.
std::string sqlText(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// wp send run in-process against a fixture store, with fake shortcuts and
// open programs whose behaviour each test sets.
class SendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name is the prefix of the expected error lines, and the wait of one second is the "after
    // 1 seconds" in them. A longer wait would slow every test whose message never lands and change
    // those texts.
    env_.name = "zk";
    env_.confirm_wait = std::chrono::seconds(1);
    // Only Ann's and Ben's row IDs are kept, because land needs them. Team and Anon stand for
    // chats that cannot be sent to: a group, and a private ID with no phone number stored beside
    // it.
    ann_ = store_.AddChat({.id = "15551234567@s.whatsapp.net", .name = "Ann"});
    ben_ = store_.AddChat({.id = "15559999999@s.whatsapp.net", .name = "Ben"});
    store_.AddChat({.id = "120363-1@g.us", .name = "Team"});
    store_.AddChat({.id = "98765@lid", .name = "Anon"});
    // Both programs are replaced through these variables, so a test neither runs the real
    // Shortcuts nor opens a window. Tests change or erase entries later to imitate a missing
    // program or state folder.
    vars_ = {{"ZARNIK_WHATSAPP_STORE", store_.Path()},
             {"ZARNIK_TIME_ZONE", "UTC"},
             {"ZARNIK_STATE_DIR", dir_ / "state"},
             {"ZARNIK_SHORTCUTS_COMMAND", dir_ / "shortcuts"},
             {"ZARNIK_OPEN_COMMAND", dir_ / "open"}};
    // The starting state is a shortcut that is installed and succeeds but puts nothing in the
    // store. A test that expects a delivered message must call shortcut again with land.
    list("Zarnik Send\n");
    shortcut("exit 0\n");
    // Appends its arguments one per line to the file "opened". If that file does not exist, open
    // was never called, which is what SendSetup checks.
    WriteAll(dir_ / "open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" +
                                dir_ / "opened" + "'\n" + open_extra_ +
                                "exit 0\n");
    chmod((dir_ / "open").c_str(), 0755);
  }
  // The script reads this file each time it is asked for the list, so a test can add or remove the
  // shortcut without writing the script again.
  void list(const std::string& text) { WriteAll(dir_ / "list", text); }
  // The fake shortcuts program: "list" prints the list file; "run" copies
  // its input and then runs `on_run`.
  void shortcut(const std::string& on_run) {
    // The input is copied before on_run starts, so it can be read afterwards even when on_run
    // fails or hangs. The script's exit status is whatever on_run ends with.
    WriteAll(dir_ / "shortcuts", "#!/bin/sh\nif [ \"$1\" = list ]; then cat '" +
                                     dir_ / "list" +
                                     "'; exit 0; fi\ncp \"$4\" '" +
                                     dir_ / "input" + "'\n" + on_run);
    chmod((dir_ / "shortcuts").c_str(), 0755);
  }
  // Shell lines that put the sent text into a chat, as WhatsApp would.
  std::string land(std::int64_t chat, const std::string& text) {
    // The row is written when the script runs, not when the test is set up, so it is dated during
    // the send. Subtracting 978307200 turns Unix seconds into seconds since the start of 2001. The
    // line ends with a newline, so calls can be joined to land the text in several chats.
    return "sqlite3 '" + store_.Path() +
           "' \"INSERT INTO ZWAMESSAGE (ZISFROMME, ZMESSAGETYPE, ZMESSAGEDATE, "
           "ZTEXT, "
           "ZCHATSESSION) VALUES (1, 0, strftime('%s','now') - 978307200, " +
           sqlText(text) + ", " + std::to_string(chat) + ")\"\n";
  }
  using Out = zk::testing::Ran;
  Out zk(const std::vector<std::string>& args) {
    std::vector<std::string> words = {"wp", "send"};
    words.insert(words.end(), args.begin(), args.end());
    return run(words);
  }
  // Passes vars_ and env_ as they are at this moment, so changes made between two calls in one
  // test take effect on the second.
  Out run(const std::vector<std::string>& words) {
    return zk::testing::RunCommand(words, vars_, env_);
  }
  // One entry per line of the record file, oldest first. A send that reaches the shortcut leaves
  // two, "started" and then its outcome; a dry run leaves one.
  std::vector<std::string> records() {
    std::vector<std::string> out;
    std::istringstream in(ReadAll(dir_ / "state/sends.jsonl"));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // Cuts out the value after the key, whose text with its quotes and colon is 11 characters long.
  // In {"outcome":"sent"} the key is found at 1, the value starts at 12 and the next quote is at
  // 16, giving "sent". The line must contain the key.
  static std::string outcome(const std::string& line) {
    const std::size_t at = line.find("\"outcome\":\"") + 11;
    return line.substr(at, line.find('"', at) - at);
  }
  // Must stay declared before store_, whose initializer uses its path; members are built in the
  // order they are declared.
  TempDir dir_;
  FixtureStore store_{dir_.Path()};
  std::int64_t ann_ = 0, ben_ = 0;
  std::map<std::string, std::string> vars_;
  Env env_;
  std::string open_extra_;
};

// A customer WhatsApp keys by a private @lid ID, typed by number: the send
// goes to the chat read shows for that number, and a message that lands
// in the person's old number chat arrived too. Two chats on one number
// are no ambiguity: the newest is meant, the other named in a note.
TEST_F(SendTest, ByNumberToAnLidChatAndThePersonsOtherChat) {
  // The chat's own ID holds no phone number; the typed number can match only through
  // contact_identifier.
  const auto lid =
      store_.AddChat({.id = "180000000023757@lid",
                      .name = "Ann Friedman",
                      .contact_identifier = "972510023757@s.whatsapp.net"});
  store_.AddMessage({.chat = lid, .at = absl::Now(), .text = "earlier"});
  shortcut(land(lid, "Hello") + "exit 0\n");
  Out r = zk({"+972510023757", "Hello"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("sent to Ann Friedman at ", 0), 0u) << r.out;
  // The outcome line names the private ID as the expected chat, so typing the number led to that
  // chat and not to one made up from the digits.
  std::vector<std::string> lines = records();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("\"expected_chat\":\"180000000023757@lid\""),
            std::string::npos)
      << lines[1];
  const auto old = store_.AddChat(
      {.id = "972510023757@s.whatsapp.net", .name = "Ann Friedman"});
  // 24 * 400 hours puts this message 400 days back, so the private-ID chat, with messages from
  // today, stays the one that is meant.
  store_.AddMessage({.chat = old,
                     .at = absl::Now() - absl::Hours(24 * 400),
                     .text = "long ago"});
  // The text now lands in the older chat, and the send still counts as done with status 0. The
  // note about the second chat goes to standard error and leaves the result alone.
  shortcut(land(old, "Again") + "exit 0\n");
  r = zk({"+972510023757", "Again"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "zk wp send: Ann Friedman also has an older chat on this number "
            "(972510023757@s.whatsapp.net); this is the one with the newest "
            "message\n");
}

TEST_F(SendTest, SentToTheExpectedChat) {
  shortcut(land(ann_, "See you\nat ten") + "exit 0\n");
  // The name is typed in lower case and the text has a space at each end. The input file below
  // shows both spaces trimmed while the line break inside is kept.
  Out r = zk({"ann", " See you\nat ten "});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("sent to Ann at ", 0), 0u);
  // The clock time differs from run to run, so only the length is compared: any HH:MM takes the
  // same five characters as 09:05.
  EXPECT_EQ(r.out.size(), std::string("sent to Ann at 09:05\n").size());
  EXPECT_EQ(ReadAll(dir_ / "input"),
            "{\"text\":\"See you\\nat ten\",\"to\":\"+15551234567\"}");
  std::vector<std::string> lines = records();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(outcome(lines[0]), "started");
  EXPECT_EQ(outcome(lines[1]), "sent");
  EXPECT_NE(lines[1].find("\"landed_in\":\"15551234567@s.whatsapp.net\""),
            std::string::npos);
  // The length is that of the trimmed text: 7 for "See you", 1 for the line break and 6 for "at
  // ten" make 14.
  EXPECT_NE(lines[0].find("\"text_length\":14"), std::string::npos);
  EXPECT_EQ(lines[0].find("See you"), std::string::npos);  // never the text
}

TEST_F(SendTest, OutcomesThatAreNotASend) {
  struct Case {
    std::string on_run;
    const char* err;
    const char* outcome;
  };
  // In order: the text in the wrong chat, in two chats, in none, then two ways for the shortcut
  // itself to fail. The second case includes the right chat and is still not a success, since the
  // message went out twice. The last two both exit with 1, so only the printed text tells a
  // missing shortcut from another failure.
  const Case cases[] = {
      {land(ben_, "Hi") + "exit 0\n",
       "zk wp send: the message landed in Ben, not in Ann. Look at both "
       "chats\n",
       "landed in another chat"},
      {land(ann_, "Hi") + land(ben_, "Hi") + "exit 0\n",
       "zk wp send: the message is in WhatsApp's store 2 times (Ann, Ben). "
       "Look at "
       "the chat before sending again\n",
       "landed more than once"},
      {"exit 0\n",
       "zk wp send: WhatsApp took the message, but it is not in WhatsApp's "
       "store "
       "after 1 seconds. Look at the chat with Ann before sending again\n",
       "not in the store"},
      {"echo 'Error: Couldn\u2019t find shortcut'; exit 1\n",
       "zk wp send: the Zarnik Send shortcut is not in Shortcuts on this Mac, "
       "so "
       "nothing was sent. Set it up with: zk wp send-setup\n",
       "no shortcut"},
      {"echo boom; exit 1\n",
       "zk wp send: the shortcut did not finish (exit status 1: boom). Look at "
       "the "
       "chat with Ann before sending again\n",
       "shortcut failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome);
    // Each case starts with no records and no messages. Otherwise the record count would grow past
    // two, and an "Hi" left by the case before could be counted as a landing of this one.
    std::filesystem::remove(dir_ / "state/sends.jsonl");
    store_.Exec("DELETE FROM ZWAMESSAGE");
    shortcut(c.on_run);
    Out r = zk({"Ann", "Hi"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    std::vector<std::string> lines = records();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(outcome(lines[1]), c.outcome);
  }
}

TEST_F(SendTest, AHangingShortcutIsKilledAndTheOutcomeRecorded) {
  // The limit is far below the script's 30 seconds of sleep, and the bound of 10 seconds checked
  // below lies between them. A run that waited for the sleep to end would fail that bound, while a
  // slow machine still has room.
  env_.shortcut_timeout = std::chrono::milliseconds(400);
  shortcut("sleep 30\n");
  const auto start = std::chrono::steady_clock::now();
  Out r = zk({"Ann", "Hi"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      "zk wp send: the shortcut did not finish (signal: killed). Look at the "
      "chat with Ann before sending again\n");
  EXPECT_EQ(outcome(records().back()), "shortcut failed");
}

TEST_F(SendTest, DryRunSendsNothing) {
  // With an empty list the shortcut counts as not installed, yet the dry run succeeds, so it can
  // be tried before setup. The marker file "ran" would show that the shortcut had been started.
  list("");
  shortcut("touch '" + dir_ / "ran" + "'\nexit 0\n");
  // The letter takes two bytes in UTF-8 but is reported as 1 character, so the count is not one of
  // bytes.
  Out r = zk({"--dry-run", "+15551234567", "é"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "Would send 1 character to Ann (+1 555-123-4567). Nothing was sent: "
      "--dry-run.\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ran"));
  // There is no "started" line here, since nothing is handed to the shortcut.
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(outcome(records()[0]), "dry run");
}

TEST_F(SendTest, NewNumbers) {
  Out r = zk({"+4915112345678", "Hello"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      "zk wp send: WhatsApp on this computer has no chat with +4915112345678. "
      "To write to a number for the first time, add --new: zk wp send "
      "+4915112345678 \"TEXT\" --new\n");
  // The refusal comes before the first record is written, so an unknown number leaves no trace in
  // the record of sends.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "state/sends.jsonl"));
  // The chat has no name, so the result line falls back to the number in its spaced form.
  const auto fresh = store_.AddChat({.id = "4915112345678@s.whatsapp.net"});
  shortcut(land(fresh, "Hello") + "exit 0\n");
  r = zk({"+4915112345678", "Hello", "--new"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("sent to +49 1511 2345678 at ", 0), 0u) << r.out;
  // The number as WhatsApp shows it, or as it is dialled, reaches the chat.
  for (const char* typed : {"+49 1511 2345678", "\u200e+49\u00a0151-123-456-78",
                            "0049 151 12345678"}) {
    // --new is no longer needed, as the chat now exists. The typed number also serves as the
    // message text, which makes each round's message different from those already in the store.
    // The second form carries an invisible direction mark and a no-break space, and the third
    // starts with 00 instead of a plus.
    shortcut(land(fresh, typed) + "exit 0\n");
    r = zk({typed, typed});
    EXPECT_EQ(r.status, 0) << typed << ": " << r.err;
    EXPECT_EQ(r.out.rfind("sent to +49 1511 2345678 at ", 0), 0u) << r.out;
  }
  // No chat has this number, so the formatted number appears twice, once where a name would be and
  // once as the number.
  r = zk({"+972 52-111-2222", "Hi", "--new", "--dry-run"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Would send 2 characters to +972 52-111-2222 (+972 52-111-2222). "
            "Nothing was sent: --dry-run.\n");
}

TEST_F(SendTest, Refusals) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  const Case cases[] = {
      {{},
       "zk wp send: needs the chat and the text, such as: zk wp send dana "
       "\"See you at ten\""},
      {{"ann"},
       "zk wp send: needs the text to send after the chat, in quotes, such "
       "as \"See you at ten\""},
      {{"ann", "b", "c"},
       "zk wp send: takes two words, the chat and the text, got "
       "3; put a name or a text with spaces in quotes"},
      {{"ann", "   "}, "zk wp send: the text to send is empty"},
      {{"--new", "15551234567", "x"},
       "zk wp send: --new needs a whole number with + and the country code, "
       "such "
       "as +999812345678, got \"15551234567\""},
  };
  vars_.clear();  // refused before any setting is read
  for (const Case& c : cases) {
    // Wrong usage gives status 2, where a send that was understood but failed gives 1. The pointer
    // to the help is common to all cases, so it is added here and not repeated in the table.
    Out r = zk(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::string(c.err) + "\nSee: zk help\n");
  }
}

// While WhatsApp has not shown the message, a terminal sees how long the
// wait has been; the line is gone before the result, and nothing of it
// reaches standard error when that is not a terminal.
TEST_F(SendTest, AWaitingSendShowsProgressOnlyAtATerminal) {
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal);
    env_.stderr_is_terminal = [terminal] { return terminal; };
    // The same text is sent in both rounds, so the records of the first are removed before the
    // second.
    std::filesystem::remove(dir_ / "state/sends.jsonl");
    shortcut("exit 0\n");
    Out r = zk({"Ann", "Hi"});
    EXPECT_EQ(r.status, 1);
    const std::string result =
        "zk wp send: WhatsApp took the message, but it is not in WhatsApp's "
        "store after 1 seconds. Look at the chat with Ann before sending "
        "again\n";
    if (!terminal) {
      EXPECT_EQ(r.err, result);
      continue;
    }
    // The carriage return goes back to the start of the line and the escape sequence erases what
    // is left of it, so a shorter text leaves no tail of a longer one. The first report is at 0
    // seconds, before any waiting.
    EXPECT_EQ(
        r.err.rfind("\rwaiting for the message to show up in WhatsApp: 0 of 1 "
                    "s\x1b[K",
                    0),
        0u)
        << r.err;
    // The erase must come directly before the result, or the result would be printed behind the
    // progress text.
    EXPECT_NE(r.err.find("\r\x1b[K" + result), std::string::npos) << r.err;
  }
}

TEST_F(SendTest, TargetsThatCannotBeSentTo) {
  Out r = zk({"team", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "zk wp send: Team is a group; send works for one person's chat "
            "in this version\n");
  // Anon has only a private ID and no contact_identifier, so there is no number to hand to the
  // shortcut.
  r = zk({"anon", "x"});
  EXPECT_EQ(r.err,
            "zk wp send: WhatsApp keeps no phone number for Anon, so send "
            "cannot write to it; use the person's number\n");
  store_.AddChat(
      {.id = "120363777@newsletter", .name = "Shop News", .session_type = 5});
  store_.AddChat(
      {.id = "status@broadcast", .name = "Status updates", .session_type = 3});
  for (const auto& [typed, what] :
       {std::pair{"shop news", "Shop News is a channel"},
        std::pair{"status updates", "Status updates is a status feed"}}) {
    r = zk({typed, "x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("zk wp send: ") + what +
                         ", not a person's chat; send works for one "
                         "person's chat\n");
  }
  // All four refusals happen before anything is recorded.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "state/sends.jsonl"));
}

// A person's chat kept under a private ID is written to by its number.
TEST_F(SendTest, ALidChatIsWrittenToByItsNumber) {
  store_.AddChat({.id = "43210@lid",
                  .name = "Lior",
                  .contact_identifier = "972501234567@s.whatsapp.net"});
  shortcut("exit 0\n");
  // The name and the number must both lead to the same chat. The number printed comes from
  // contact_identifier, as 43210 is not a phone number.
  for (const char* typed : {"lior", "+972501234567"}) {
    SCOPED_TRACE(typed);
    Out r = zk({typed, "hello", "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("+972 50-123-4567"), std::string::npos) << r.out;
  }
}

TEST_F(SendTest, NothingIsSentWithoutARecord) {
  shortcut("touch '" + dir_ / "ran" + "'\nexit 0\n");
  // A folder cannot be created below a regular file, so a state folder under "file" makes writing
  // the record fail. The marker "ran" then shows that the record is written first and the shortcut
  // is not started without it.
  WriteAll(dir_ / "file", "x");
  vars_["ZARNIK_STATE_DIR"] = dir_ / "file/state";
  Out r = zk({"ann", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err.rfind("zk wp send: nothing was sent, because the record of sends "
                  "could not be written: ",
                  0),
      0u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ran"));
  // A missing setting is reported as status 2, unlike the folder that could not be written above,
  // which gives 1.
  vars_.erase("ZARNIK_STATE_DIR");
  r = zk({"ann", "x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "zk wp send: no state folder to keep the record of sends in, and "
            "nothing is sent without one. Run: zk setup, or set "
            "ZARNIK_STATE_DIR\n");
}

TEST_F(SendTest, SendSetup) {
  Out r = run({"wp", "send-setup"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Sending is already set up: the Zarnik Send shortcut is in "
            "Shortcuts on this Mac. Nothing was changed.\n");
  // Setup does not call open when the shortcut is already in the list.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "opened"));
  // Another shortcut in the list is not enough; the name has to match before setup counts as done.
  list("Other\n");
  r = run({"wp", "send-setup"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(
      r.out,
      "Shortcuts opened the Zarnik Send shortcut, in a window that asks "
      "whether to add it.\nClick Add Shortcut. Nothing is sent until you run "
      "zk wp send.\nTo test it without sending: zk wp send --dry-run NAME "
      "\"Hello\"\n");
  std::string opened = ReadAll(dir_ / "opened");
  EXPECT_NE(opened.find("/Zarnik Send.shortcut\n"), std::string::npos);
  r = run({"wp", "send-setup", "--yes"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "zk wp send-setup: does not take words or options, got "
            "\"--yes\"\nSee: zk help\n");
  vars_["ZARNIK_SHORTCUTS_COMMAND"] = dir_ / "missing";
  r = run({"wp", "send-setup"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind(
                "zk wp send-setup: could not ask Shortcuts for its list: ", 0),
            0u);
}

// wp doctor's line about sending, for a shortcut that is there, one that
// is not, and a Shortcuts that does not answer.
TEST_F(SendTest, DoctorSaysWhetherSendingIsSetUp) {
  // Returns the single line about sending, starting 5 characters before the phrase to include the
  // "ok   " mark. If the phrase is absent it returns the whole output, so a failed comparison
  // shows what was printed.
  const auto line = [this] {
    const std::string out = run({"wp", "doctor"}).out;
    const std::size_t at = out.find("sending WhatsApp messages");
    return at == std::string::npos
               ? out
               : out.substr(at - 5, out.find('\n', at) - (at - 5));
  };
  EXPECT_EQ(line(),
            "ok   sending WhatsApp messages: set up, the Zarnik Send shortcut "
            "is in Shortcuts");
  list("");
  // The mark stays "ok" without the shortcut, and also when Shortcuts does not answer, because
  // reading works without sending.
  EXPECT_EQ(line(),
            "ok   sending WhatsApp messages: not switched on yet; reading "
            "WhatsApp does not need it, and zk setup offers it");
  vars_["ZARNIK_SHORTCUTS_COMMAND"] = dir_ / "missing";
  EXPECT_EQ(line(),
            "ok   sending WhatsApp messages: not set up, Shortcuts did not "
            "answer; reading WhatsApp does not need it");
}

// Calls the offers of setup directly, with a stream for their output, instead of going through a
// command line.
class OfferTest : public SendTest {
 protected:
  settings::Lookup lookup() { return zk::testing::LookupIn(vars_); }
};

TEST_F(OfferTest, WaitsForTheClick) {
  // The simulated click comes after 0.2 seconds, inside the wait of 600 milliseconds and well
  // after the first check. It runs in the background so that open returns at once, as it does when
  // a window is left waiting.
  env_.add_check = std::chrono::milliseconds(50);
  env_.add_wait = std::chrono::milliseconds(600);
  list("");
  // The click: the open program adds the shortcut to the list.
  WriteAll(dir_ / "open", "#!/bin/sh\n(sleep 0.2; echo 'Zarnik Send' > '" +
                              dir_ / "list" + "') &\nexit 0\n");
  std::ostringstream out;
  EXPECT_TRUE(OfferSending(lookup(), out, env_));
  EXPECT_EQ(
      out.str(),
      "  Shortcuts opened a window that asks whether to add the Zarnik Send "
      "shortcut.\n  Click Add Shortcut in it. Waiting up to 600 milliseconds "
      "for "
      "the "
      "click.\n  ok, the Zarnik Send shortcut is in Shortcuts\n");
  // The list is emptied again because the first half left the shortcut in it; now nothing adds it
  // and the wait runs out.
  list("");
  WriteAll(dir_ / "open", "#!/bin/sh\nexit 0\n");
  std::ostringstream never;
  EXPECT_FALSE(OfferSending(lookup(), never, env_));
  EXPECT_NE(
      never.str().find("  The shortcut was not added within 600 milliseconds. "
                       "Reading "
                       "works; sending is not switched on yet: zk setup or zk "
                       "wp send-setup offers it again.\n"),
      std::string::npos);
}

TEST_F(OfferTest, TestMessageQuestions) {
  env_.at_a_terminal = [] { return true; };
  struct Case {
    std::string typed;
    std::string account;
    bool want;
    const char* last_line;
  };
  // Must be the exact text that the offer sends, or the message would not be recognised in the
  // store and the ready cases would fail.
  const auto ann_lands =
      land(ann_, "This is a test message from Zarnik setup. Sending works.");
  // Without an account the answer is a number, and with one it is yes or no. The third case uses
  // up three answers, and the last is quoted with its space removed, "+0 1" becoming "+01".
  // Skipping returns true like success does, since declining the test is no failure of setup.
  const Case cases[] = {
      {"\n", "", true, "  skipped. To do it later, run zk setup again.\n"},
      {"No\n", "+15551234567", true,
       "  skipped. To do it later, run zk setup again.\n"},
      {"abc\n12\n+0 1\n", "", true,
       "  skipped: \"+01\" is not a whole number with + and the country code, "
       "such as "
       "+999812345678. To do it later, run zk setup again.\n"},
      {"YES\n", "+15551234567", true, "Sending is ready.\n"},
      {"+1 (555) 123-4567\n", "", true, "Sending is ready.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    store_.Exec("DELETE FROM ZWAMESSAGE");
    shortcut(ann_lands + "exit 0\n");
    std::istringstream typed(c.typed);
    // The stream lives only for this round, so the pointer is set again each time before the offer
    // reads from it.
    env_.terminal = &typed;
    if (c.account.empty()) {
      vars_.erase("ZARNIK_WHATSAPP_ACCOUNT");
    } else {
      vars_["ZARNIK_WHATSAPP_ACCOUNT"] = c.account;
    }
    std::ostringstream out;
    EXPECT_EQ(OfferTestMessage(lookup(), true, out, env_), c.want);
    const std::string text = out.str();
    // Only the end of the output is compared, as the questions before it differ by case. The
    // output must be at least as long as last_line for the subtraction to hold.
    EXPECT_EQ(text.substr(text.size() - std::strlen(c.last_line)), c.last_line)
        << text;
  }
  std::istringstream typed("+15551234567\n");
  env_.terminal = &typed;
  // False is returned when the user asked for the test and the message did not arrive. The last
  // case above had no account, so the typed number is again what is read.
  shortcut("exit 0\n");  // WhatsApp never shows the message
  store_.Exec("DELETE FROM ZWAMESSAGE");
  std::ostringstream out;
  EXPECT_FALSE(OfferTestMessage(lookup(), true, out, env_));
  EXPECT_NE(out.str().find(
                "  not done: the test message did not arrive: WhatsApp took "
                "the message, but it is not in WhatsApp's store after 1 "
                "seconds. Look at the chat with Ann before sending again.\n"
                "  What to check: macOS may still be showing its question. "
                "Click Always Allow in it, then run zk setup again.\n"),
            std::string::npos)
      << out.str();
  // With nobody there to answer, the offer is skipped without a question and still returns true,
  // so setup can run in a pipe.
  env_.at_a_terminal = [] { return false; };
  std::ostringstream piped;
  EXPECT_TRUE(OfferTestMessage(lookup(), true, piped, env_));
  EXPECT_EQ(piped.str(),
            "  skipped: nobody is at a terminal to answer its question. "
            "Run zk setup in Terminal to do it.\n");
}

}  // namespace
}  // namespace zk::desktop
