/*
 * Runs the wp listing commands in-process against a fixture store in a temporary folder, and
 * compares exit status, output and error text, mostly to the letter. A test adds chats, messages,
 * calls or labels through store_, then calls zk(), which hands the arguments, vars_ and env_ to
 * RunCommand. A change to vars_ therefore takes effect at the next run. The fixture is built anew
 * for each test, but within a test the rows pile up, so later expectations depend on what was
 * added earlier.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/platform.h"
#include "tests/support/commands.h"
#include "tests/support/support.h"
#include "tools/fixture-store/fixture_store.h"

namespace zk::desktop {
namespace {

using zk::testing::FixtureStore;
using zk::testing::TempDir;

// Noon in UTC, the zone SetUp also configures, so a message two hours old prints as 10:00 on the
// same date.
const absl::Time kNow = absl::FromCivil(
    absl::CivilSecond(2026, 12, 15, 12, 0, 0), absl::UTCTimeZone());

// The listing handler run in-process, with the clock fixed.
class LookCommandTest : public ::testing::Test {
 protected:
  // No output format is set here, so a run without a format option prints text; tests that need
  // another setting change vars_ themselves.
  void SetUp() override {
    // Refusals and hints are built from this name, which is why the expected texts say zk wp
    // waiting and zk setup.
    env_.name = "zk";
    env_.clock = [] { return kNow; };
    vars_ = {{"ZARNIK_WHATSAPP_STORE", store_.Path()},
             {"ZARNIK_TIME_ZONE", "UTC"}};
  }
  using Out = zk::testing::Ran;
  Out zk(const std::vector<std::string>& args) {
    return zk::testing::RunCommand(args, vars_, env_);
  }
  // The time counts back from kNow, so a larger value is an older message. An incoming last
  // message makes a chat waiting; an outgoing one makes it unanswered.
  void msg(std::int64_t chat, absl::Duration before, bool from_me,
           const std::string& text) {
    store_.AddMessage(
        {.chat = chat, .at = kNow - before, .from_me = from_me, .text = text});
  }
  // Must stay declared before store_: members are initialised in declaration order and store_
  // needs the folder's path. Destruction runs in reverse, so the store goes before its folder.
  TempDir dir_;
  FixtureStore store_{dir_.Path()};
  std::map<std::string, std::string> vars_;
  Env env_;
};

// Three chats sit around both default edges: 14 minutes is under the 15-minute threshold, 8 days
// is past the 7-day window, and only the 2-hour wait is listed.
TEST_F(LookCommandTest, WaitingWithDefaults) {
  const auto a =
      store_.AddChat({.id = "15551234@s.whatsapp.net", .name = "Ann"});
  msg(a, absl::Hours(2), false, "Is it ready?");
  // With an empty name the listing falls back to the number, shown as +15559999 below.
  const auto b = store_.AddChat({.id = "15559999@s.whatsapp.net", .name = ""});
  msg(b, absl::Minutes(14), false, "too fresh");
  const auto c =
      store_.AddChat({.id = "15550000@s.whatsapp.net", .name = "Old"});
  msg(c, absl::Hours(24 * 8), false, "too old");
  Out r = zk({"wp", "waiting"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The last line joins the count, the window note and the threshold note. The threshold note is
  // added only when --at-least was not given.
  EXPECT_EQ(
      r.out,
      "  2h 00m  Ann\n"
      "          them: Is it ready?\n"
      "1 person waiting for your answer in the last 7d. For longer: zk wp "
      "waiting --within 30d. Only those waiting 15m or more; --at-least 0 "
      "for all\n");
  // Zero lifts both limits, so all three chats appear, shortest wait first, and both notes
  // disappear from the count line.
  r = zk({"wp", "waiting", "--at-least", "0", "--within", "0"});
  EXPECT_EQ(r.out,
            "     14m  +15559999\n"
            "          them: too fresh\n"
            "  2h 00m  Ann\n"
            "          them: Is it ready?\n"
            "      8d  Old\n"
            "          them: too old\n"
            "3 people waiting for your answer\n");
  // The last message of every chat is incoming, so nobody counts as unanswered. A count of zero
  // takes the plural wording, and the 24-hour default is shown as 1d.
  r = zk({"wp", "unanswered"});
  EXPECT_EQ(r.out,
            "0 people have not answered you in the last 7d. For longer: zk wp "
            "unanswered --within 30d. Only those unanswered for 1d or more; "
            "--at-least 0 for all\n");
  // Eight weeks let the 8-day chat in (8 * 24 * 60 = 11520 minutes), while the default threshold
  // still leaves out the one at 14 minutes. CSV carries no count line or notes.
  r = zk({"wp", "waiting", "--within", "8w", "--csv"});
  EXPECT_EQ(r.out,
            "chat_id,name,kind,unread,archived,last_at,last_from,minutes_since_"
            "last,last_kind,last_text\n"
            "15551234@s.whatsapp.net,Ann,direct,0,false,2026-12-15T10:00:00Z,"
            "them,120,text,Is it ready?\n"
            "15550000@s.whatsapp.net,Old,direct,0,false,2026-12-07T12:00:00Z,"
            "them,11520,text,too old\n");
}

// Mistakes in the command line itself: each must exit with 2, print nothing to the output, and end
// with the pointer to help.
TEST_F(LookCommandTest, Refusals) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  // Conflicting formats are reported as they were typed, so --format csv and --csv read
  // differently in the message. The search row has no chat x in the store, yet the missing words
  // are what is reported.
  const Case cases[] = {
      {{"wp", "waiting", "--limit", "0"},
       "zk wp waiting: --limit must be a whole number above 0, got \"0\""},
      {{"wp", "waiting", "--limit=-5"},
       "zk wp waiting: --limit must be a whole number above 0, got \"-5\""},
      {{"wp", "waiting", "--limit", "5x"},
       "zk wp waiting: --limit must be a whole number above 0, got \"5x\""},
      {{"wp", "waiting", "--limit="},
       "zk wp waiting: --limit must be a whole number above 0, got \"\""},
      {{"wp", "waiting", "--json", "--csv"},
       "zk wp waiting: choose one format, not both --json and --csv"},
      {{"wp", "new", "--format", "csv", "--json"},
       "zk wp new: choose one format, not both --format csv and --json"},
      {{"wp", "new", "--format", "JSON"},
       "zk wp new: --format must be text, table, csv or json, got \"JSON\""},
      {{"wp", "new", "--csv=yes"},
       "zk wp new: --csv takes no value, got \"yes\""},
      {{"wp", "new", "word"}, "zk wp new: does not take words, got \"word\""},
      {{"wp", "read"}, "zk wp read: needs the name or number of a chat"},
      {{"wp", "search", "--chat", "x"},
       "zk wp search: needs the words to search for"},
      {{"wp", "labelled"}, "zk wp labelled: needs the name of a label"},
      {{"wp", "waiting", "--within", "1.5d"},
       "zk wp waiting: --within must be a length of time such as 12h, 30d or "
       "8w, or 0 for no limit, got \"1.5d\""},
      {{"wp", "unanswered", "--at-least", "-3h"},
       "zk wp unanswered: --at-least must be a length of time such as 2h or "
       "3d, got \"-3h\""},
      {{"wp", "labels", "--foo"},
       "zk wp labels: --foo is not an option of this command; it takes --csv, "
       "--format, --json, --table, --text"},
      {{"wp", "read", "x", "--limit"}, "zk wp read: --limit needs a value"},
      {{"wp", "calls", "--missed=maybe"},
       "zk wp calls: --missed cannot be \"maybe\""},
  };
  for (const Case& c : cases) {
    // Names the failing row, since the checks below are the same for all of them.
    SCOPED_TRACE(c.err);
    Out r = zk(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(c.err) + "\nSee: zk help\n");
  }
  // The same format given twice, once in its short form, is no conflict, because oneFormat
  // compares the format names. A leading plus is accepted in a limit, and an empty store gives an
  // empty array.
  Out ok = zk({"wp", "new", "--json", "--format", "json", "--limit", "+5"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out, "[]\n");
}

TEST_F(LookCommandTest, SettingsProblems) {
  // The message quotes the value trimmed but with its capitals. It advises the set command because
  // a value from vars_ is not marked as coming from the environment.
  vars_["ZARNIK_OUTPUT_FORMAT"] = " XML ";
  Out r = zk({"wp", "new"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(
      r.err,
      "zk: ZARNIK_OUTPUT_FORMAT is \"XML\", which is not text, table, csv "
      "or json. Fix it with: zk set format text\n");
  // A saved format is accepted with spaces and capitals, unlike --format JSON on the command line,
  // which Refusals expects to fail.
  vars_["ZARNIK_OUTPUT_FORMAT"] = " JSON ";
  EXPECT_EQ(zk({"wp", "new"}).out, "[]\n");
  vars_.erase("ZARNIK_OUTPUT_FORMAT");
  // The zone and the store are broken together to show that one run reports both problems, under a
  // single heading and with status 2.
  vars_["ZARNIK_TIME_ZONE"] = "Mars/Base";
  vars_.erase("ZARNIK_WHATSAPP_STORE");
  r = zk({"wp", "labels"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "zk: configuration:\n"
            "ZARNIK_WHATSAPP_STORE is not set: give it the path of WhatsApp's "
            "ChatStorage.sqlite on this computer\n"
            "ZARNIK_TIME_ZONE must be an IANA time zone name such as "
            "Asia/Bangkok, got \"Mars/Base\"\n"
            "If you have not yet, run: zk setup\n");
  vars_["ZARNIK_TIME_ZONE"] = "UTC";
  // The settings are now well formed and the failure comes from opening the store, so the status
  // is 1 instead of 2.
  vars_["ZARNIK_WHATSAPP_STORE"] = dir_ / "missing/ChatStorage.sqlite";
  r = zk({"wp", "new"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "zk: whatsapp store: there is no file at " +
                dir_ /
                    "missing/ChatStorage.sqlite. Run zk setup to find it, "
                    "or set ZARNIK_WHATSAPP_STORE to WhatsApp's "
                    "ChatStorage.sqlite\n");
  // A folder at the path, and the system's refusal (macOS's privacy
  // protection), each in one sentence with the next step.
  vars_["ZARNIK_WHATSAPP_STORE"] = dir_.Path();
  r = zk({"wp", "new"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zk: whatsapp store: " + dir_.Path() +
                       " is a folder, not WhatsApp's store file. Run zk setup "
                       "to find it, or set ZARNIK_WHATSAPP_STORE to "
                       "WhatsApp's ChatStorage.sqlite\n");
  vars_["ZARNIK_WHATSAPP_STORE"] = store_.Path();
  // Makes the read fail with EPERM although the file is readable. The hook lives outside the
  // fixture, so it must be cleared after the run or it would still apply to later tests.
  platform::read_fault_for_tests = [](const std::string&) { return EPERM; };
  r = zk({"wp", "new"});
  platform::read_fault_for_tests = nullptr;
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "zk: whatsapp store: macOS did not let this program read " +
                store_.Path() +
                ". Allow your terminal app in System Settings \u2192 Privacy "
                "& Security \u2192 Full Disk Access (or answer Allow when "
                "macOS asks), then run the command again\n");
}

// Two names contain Ruz and all three numbers start with 1555, so a partial name or number can
// match several chats.
TEST_F(LookCommandTest, ReadSearchAndResolution) {
  const auto a =
      store_.AddChat({.id = "15551234@s.whatsapp.net", .name = "Ruz Cafe"});
  msg(a, absl::Minutes(3), false, "order 100% ready");
  msg(a, absl::Minutes(2), true, "thanks");
  store_.AddChat({.id = "15552222@s.whatsapp.net", .name = "Big Ruz"});
  const auto w =
      store_.AddChat({.id = "15553333@s.whatsapp.net", .name = "-weird-"});
  msg(w, absl::Minutes(1), false, "odd name");
  // The two words are joined into one name and matched without regard to case; only Ruz Cafe
  // contains both in that order. Reading prints the oldest message first.
  Out r = zk({"wp", "read", "ruz", "cafe", "--limit", "5"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Chat with Ruz Cafe\n\n"
            "Dec 15 11:57  Ruz Cafe: order 100% ready\n"
            "Dec 15 11:58  You: thanks\n"
            "2 messages\n");
  // The bare -- ends the options, so a name that starts with a dash is taken as a word.
  r = zk({"wp", "read", "--", "-weird-"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("-weird-: odd name"), std::string::npos);
  // An ambiguous chat stops the command before any search runs. The status is 1, not 2, because
  // the command line itself was well formed.
  r = zk({"wp", "search", "100%", "--chat", "Ruz"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "zk wp search: 2 chats match \"Ruz\":\n  Ruz Cafe\n  Big Ruz\n"
            "Use more of the name, or the number\n");
  r = zk({"wp", "search", "thanks", "--json"});
  EXPECT_EQ(r.out,
            "[\n  {\n    \"at\": \"2026-12-15T11:58:00Z\",\n"
            "    \"chat_id\": \"15551234@s.whatsapp.net\",\n"
            "    \"chat_name\": \"Ruz Cafe\",\n    \"from\": \"me\",\n"
            "    \"kind\": \"text\",\n    \"text\": \"thanks\"\n  }\n]\n");
  // All three numbers share this prefix. Finding the text at position 0 checks only how the error
  // begins, leaving the list of chats unchecked.
  r = zk({"wp", "read", "+1555"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("zk wp read: 3 chats match \"+1555\":\n", 0), 0u);
  // The full number settles on Big Ruz. A chat without messages prints just the zero count,
  // without the heading.
  r = zk({"wp", "read", "+15552222"});
  EXPECT_EQ(r.out, "0 messages\n");
}

TEST_F(LookCommandTest, CountLabelsCallsAndNewCustomers) {
  const auto a =
      store_.AddChat({.id = "15551234@s.whatsapp.net", .name = "Ann"});
  msg(a, absl::Hours(30), false, "first");
  // Counted as a picture below. Being sent at kNow, it is also Ann's last message, which is why
  // the labelled listing later shows 0m and [picture].
  store_.AddMessage({.chat = a, .at = kNow, .type = 1});
  Out r = zk({"wp", "count"});
  EXPECT_EQ(r.out, "       1  picture\n       1  text\n");
  r = zk({"wp", "count", "--table"});
  EXPECT_EQ(r.out, "kind     messages\npicture  1\ntext     1\n");
  // The labels file exists here but holds no labels; the end of this test removes the file and
  // expects a different sentence.
  r = zk({"wp", "labels"});
  EXPECT_EQ(r.out,
            "This WhatsApp has no labels. Labels are a WhatsApp Business "
            "feature.\n");
  // The sentence about having no labels is for text only: a table keeps its header row and JSON is
  // an empty array.
  EXPECT_EQ(zk({"wp", "labels", "--table"}).out, "label  chats\n");
  EXPECT_EQ(zk({"wp", "labels", "--json"}).out, "[]\n");
  const auto vip = store_.AddLabel("VIP");
  store_.Label(vip, "15551234@s.whatsapp.net");
  EXPECT_EQ(zk({"wp", "labels"}).out, "VIP \u00b7 1 chat\n");
  // The label is found although it was stored as VIP in capitals.
  r = zk({"wp", "labelled", "vip"});
  EXPECT_EQ(r.out, "      0m  Ann\n          them: [picture]\n1 chat\n");
  store_.AddCall({.at = kNow - absl::Hours(1),
                  .incoming = true,
                  .participants = {"15551234@s.whatsapp.net"}});
  r = zk({"wp", "calls", "--csv"});
  EXPECT_EQ(r.out,
            "at,direction,missed,video,seconds,who,who_ids\n"
            "2026-12-15T11:00:00Z,incoming,false,false,0,Ann,+15551234\n");
  // The one call was not missed, so the filter leaves nothing to list.
  r = zk({"wp", "calls", "--missed"});
  EXPECT_EQ(r.out, "0 calls\n");
  const auto b =
      store_.AddChat({.id = "15559999@s.whatsapp.net", .name = "Ben"});
  msg(b, absl::Hours(3), true, "welcome");
  // Ann's first message is 30 hours old and Ben's 3, so both fall within 7 days and the newer one
  // is shown. The handler gets the whole list here, not one row over the limit, so it can give the
  // true total and suggest exactly --limit 2.
  r = zk({"wp", "new-customers", "--limit", "1"});
  EXPECT_EQ(r.out,
            "  3h 00m  Ben \u00b7 first message Dec 15 \u00b7 1 message\n"
            "2 chats started in the last 7d. For longer: zk wp new-customers "
            "--within 30d (showing 1; add --limit 2 for all)\n");
  // An unknown label says so and names the labels there are.
  r = zk({"wp", "labelled", "Nonexistent"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "zk wp labelled: there is no label \"Nonexistent\". The labels "
            "are: \"VIP\"\n");
  // A regular WhatsApp keeps no labels file: said plainly, not a failure.
  std::filesystem::remove(store_.Dir() + "/Labels.sqlite");
  for (const char* words : {"labels", "labelled"}) {
    SCOPED_TRACE(words);
    r = zk({"wp", words, "VIP"});
    // labels takes no words, so the run above with VIP is refused for it; this run without the
    // word replaces that result before anything is checked.
    if (std::string_view(words) == "labels") r = zk({"wp", words});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "This WhatsApp keeps no labels: labels are a WhatsApp Business "
              "feature.\n");
  }
  // Without a labels file CSV still prints its header, so a program reading it gets an empty table
  // and not a sentence.
  EXPECT_EQ(zk({"wp", "labels", "--csv"}).out, "label,chats\n");
}

// A limit that left rows out says so in the count line (found by one row
// more than the limit, never a second count); machine formats print
// exactly the rows.
TEST_F(LookCommandTest, ALimitThatLeftRowsOutSaysSo) {
  const auto a =
      store_.AddChat({.id = "15551234@s.whatsapp.net", .name = "Ann"});
  // The messages are 10, 9 and 8 minutes old, so price 0 is the oldest and price 2 the newest.
  for (int i = 0; i < 3; ++i) {
    msg(a, absl::Minutes(10 - i), false, "price " + std::to_string(i));
    store_.AddCall({.at = kNow - absl::Minutes(10 - i), .incoming = true});
  }
  struct Case {
    std::vector<std::string> args;
    std::string last;
  };
  // With limit 2 the handler asks for 3 rows, gets 3, drops one and suggests 2 * 4 = 8. With limit
  // 3 it asks for 4 and gets 3, so a limit that fits exactly adds no note.
  const Case cases[] = {
      {{"wp", "read", "Ann", "--limit", "2"},
       "2 messages, the newest; more with --limit 8"},
      {{"wp", "read", "Ann", "--limit", "3"}, "3 messages"},
      {{"wp", "search", "price", "--limit", "1"},
       "1 message, the newest; more with --limit 4"},
      {{"wp", "search", "price"}, "3 messages"},
      {{"wp", "calls", "--limit", "2"},
       "2 calls, the newest; more with --limit 8"},
      {{"wp", "calls", "--limit", "3"}, "3 calls"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    Out r = zk(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    // Takes the last line: the search starts before the final newline and finds the one that ends
    // the previous line. If there is none, npos + 1 wraps to 0 and the whole output is compared.
    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1),
              c.last + "\n");
  }
  std::vector<std::string> csv = {"wp", "read", "Ann", "--limit", "2", "--csv"};
  Out r = zk(csv);
  // Three newlines are the header and two rows, so no count line slipped into the CSV.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3);
  // Reading keeps the newest rows: the extra row is dropped from the front, where the oldest
  // message stands.
  EXPECT_NE(r.out.find("price 2"), std::string::npos);
  EXPECT_EQ(r.out.find("price 0"), std::string::npos);
}

}  // namespace
}  // namespace zk::desktop
