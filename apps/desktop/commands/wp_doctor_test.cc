/*
 * Runs wp doctor as a whole command against a made-up WhatsApp store and compares its report line
 * by line, along with the exit status. The fixture holds the settings as a map; each test changes
 * the map, the files or the development server, then calls doctor() again. The order of the lines
 * is part of what is tested, since many checks pick a line by its index. Two tests at the end
 * leave the command out and check the wording of findings directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "apps/desktop/features/outbox/outbox.h"
#include "apps/desktop/flows/doctor.h"
#include "tests/support/commands.h"
#include "tests/support/dev_server.h"
#include "tests/support/support.h"
#include "tools/fixture-store/fixture_store.h"

namespace zk::desktop {
namespace {

using zk::testing::FixtureStore;
using zk::testing::TempDir;

// A fixed time stands in for the clock, so that ages such as "2h 00m" come out the same on every
// run.
const absl::Time kNow = absl::FromUnixSeconds(1797000000);

class DoctorTest : public ::testing::Test {
 protected:
  // The least that reading needs: one chat, with one message two hours before kNow. That is where
  // "1 chats, 1 messages" and "2h 00m old" come from. /bin/false exits with a failure, so
  // Shortcuts gives no answer and no real one is asked.
  void SetUp() override {
    env_.name = "zk";
    env_.clock = [] { return kNow; };
    const auto a = store_.AddChat({.id = "1@s.whatsapp.net"});
    store_.AddMessage({.chat = a, .at = kNow - absl::Hours(2)});
    vars_ = {{"ZARNIK_WHATSAPP_STORE", store_.Path()},
             {"ZARNIK_TIME_ZONE", "UTC"},
             {"ZARNIK_SHORTCUTS_COMMAND", "/bin/false"}};
  }
  // Adds what sending to the server needs on top of the reading settings. The client chats are one
  // number and one group, which the report counts as "2 chats marked client". Tests override
  // single values after this call, since it would write over them.
  void server(const std::string& url) {
    vars_["ZARNIK_SERVER"] = url;
    vars_["ZARNIK_ENV"] = "dev";
    vars_["ZARNIK_OUTBOX_KEY"] = zk::testing::kTestOutboxKey;
    vars_["ZARNIK_WHATSAPP_ACCOUNT"] = "+972501234567";
    vars_["ZARNIK_WHATSAPP_CLIENT_CHATS"] = "+972509999999,1@g.us";
    vars_["ZARNIK_STATE_DIR"] = dir_ / "state";
  }
  // Runs the command with the settings as they are now, so a test can change them and call it
  // again. Each run also checks that nothing went to the error output, even when checks fail.
  std::pair<int, std::vector<std::string>> doctor() {
    const zk::testing::Ran r =
        zk::testing::RunCommand({"wp", "doctor"}, vars_, env_);
    const int status = r.status;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return {status, lines};
  }
  // The order matters: store_ is built from dir_'s path, and members are built in the order they
  // are declared. They go in reverse, so the store goes before its folder.
  TempDir dir_;
  FixtureStore store_{dir_.Path()};
  std::map<std::string, std::string> vars_;
  Env env_;
};

// Marked "ok" although sending is not set up, so a Mac used only for reading still exits with 0.
const char* k_sending =
    "ok   sending WhatsApp messages: not set up, Shortcuts did not answer; "
    "reading "
    "WhatsApp does not need it";
const char* k_no_server =
    "--   sending chats to Zarnik: not set up; reading WhatsApp on this "
    "computer "
    "does not need it";

TEST_F(DoctorTest, NoSettingsAtAll) {
  // Replaces the whole map, so the store and time zone of SetUp are gone. A server of blanks only
  // counts as not set, which is why the last line is "--" and not a failure.
  vars_ = {{"ZARNIK_SHORTCUTS_COMMAND", "/bin/false"},
           {"ZARNIK_SERVER", "   "}};
  auto [status, lines] = doctor();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(
      lines,
      (std::vector<std::string>{
          "FAIL the settings to read WhatsApp are set: ZARNIK_WHATSAPP_STORE "
          "is not set: give it the path of WhatsApp's ChatStorage.sqlite on "
          "this computer; ZARNIK_TIME_ZONE must be an IANA time zone name "
          "such as Asia/Bangkok, got \"\"",
          k_sending, k_no_server}));
}

// Nine lines: seven for reading, then sending and the server. Without a server the last one is
// "--", and the exit status stays 0.
TEST_F(DoctorTest, ReadingOnly) {
  auto [status, lines] = doctor();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "ok   the settings to read WhatsApp are set: yes",
                "ok   the WhatsApp store opens read-only: yes",
                "ok   the store has every column the reader uses: yes",
                "ok   the store answers a count: 1 chats, 1 messages",
                "ok   the store has a recent message: the newest is 2h 00m old",
                "ok   the call history opens read-only: yes",
                "ok   the labels store opens read-only: yes", k_sending,
                k_no_server}));
  // A regular WhatsApp keeps no labels file: not set up, no failure; a
  // missing call history fails its line.
  std::filesystem::remove(store_.Dir() + "/Labels.sqlite");
  std::tie(status, lines) = doctor();
  EXPECT_EQ(status, 0);
  // The labels line keeps its place at index 6 but changes its mark, and the status stays 0.
  EXPECT_EQ(lines[6],
            "--   labels: this WhatsApp keeps none (a WhatsApp Business "
            "feature)");
  std::filesystem::remove(store_.Dir() + "/CallHistory.sqlite");
  std::tie(status, lines) = doctor();
  // The labels file is still missing here, but that alone gave status 0 above, so the 1 comes from
  // the call history.
  EXPECT_EQ(status, 1);
  EXPECT_EQ(lines[5],
            "FAIL the call history opens read-only: CallHistory.sqlite is not "
            "beside the message store");
}

TEST_F(DoctorTest, ServerSettingsWithoutAKey) {
  server("http://127.0.0.1:1");
  vars_.erase("ZARNIK_OUTBOX_KEY");
  auto [status, lines] = doctor();
  EXPECT_EQ(status, 1);
  // Eight lines for reading and sending, then the failed server settings. The state directory, the
  // outbox and the server are not tried without a key.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(
      lines[8],
      "FAIL the settings to send to Zarnik are set: ZARNIK_OUTBOX_KEY is not "
      "set: give it 32 random bytes in base64 (openssl rand -base64 32)");
}

TEST_F(DoctorTest, WithTheServer) {
  zk::testing::DevServer dev;
  // Without the development server the test is skipped rather than failed.
  if (!dev.Ok()) GTEST_SKIP() << "the development server is not installed";
  server(dev.Url());
  auto [status, lines] = doctor();
  EXPECT_EQ(status, 0);
  // The same eight lines as before, then four for the server, which are compared from index 8 on.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 8, lines.end()),
            (std::vector<std::string>{
                "ok   the settings to send to Zarnik are set: yes, 2 chats "
                "marked client",
                "ok   the state directory can be written: yes",
                "ok   the outbox opens: yes, 0 items waiting to be sent",
                "ok   the Zarnik server answers: 200 OK"}));
  // The check that the state directory can be written must not leave its trial file behind.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "state/.zarnik-doctor"));

  dev.SetFaults(R"({"healthzStatus": 503})");
  std::tie(status, lines) = doctor();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(lines.back(),
            "FAIL the Zarnik server answers: 503 Service Unavailable");

  // The status goes back to 200, so that only the delay can fail the check: the server stalls for
  // 5000 ms and the doctor waits 300 ms. Only the start of the line is compared, so the end of the
  // message may vary.
  dev.SetFaults(R"({"healthzStatus": 200, "stallMs": 5000})");
  env_.health_timeout = std::chrono::milliseconds(300);
  std::tie(status, lines) = doctor();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(lines.back().rfind("FAIL the Zarnik server answers: GET " +
                                   dev.Url() + "/healthz: request timed out",
                               0),
            0u)
      << lines.back();
}

TEST_F(DoctorTest, AStateFolderThatCannotBeWritten) {
  server("http://127.0.0.1:1");
  zk::testing::WriteAll(dir_ / "file", "x");
  // The state folder would lie under a plain file, where no directory can be made. The outbox
  // fails with it, yet the report still goes on to the server and has all 12 lines.
  vars_["ZARNIK_STATE_DIR"] = dir_ / "file/state";
  auto [status, lines] = doctor();
  EXPECT_EQ(status, 1);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[9].rfind("FAIL the state directory can be written: ", 0), 0u);
  EXPECT_EQ(lines[10].rfind("FAIL the outbox opens: ", 0), 0u);
  EXPECT_EQ(
      lines[11].rfind(
          "FAIL the Zarnik server answers: GET http://127.0.0.1:1/healthz", 0),
      0u);
}

// Items sealed under another key fail the outbox line with their number
// and what to do.
TEST_F(DoctorTest, AnOutboxSealedUnderAnotherKey) {
  server("http://127.0.0.1:1");
  // Puts an outbox where the doctor will look, in the state folder's "outbox", but under a key of
  // 32 letters k. Its two items give the "2 of 2" in the line.
  auto other =
      outbox::Outbox::Open(dir_ / "state/outbox",
                           outbox::Key::FromBytes(std::string(32, 'k')).Value())
          .Value();
  ASSERT_TRUE(other->Put("whatsapp-batch", "a").Ok());
  ASSERT_TRUE(other->Put("whatsapp-batch", "b").Ok());
  auto [status, lines] = doctor();
  EXPECT_EQ(status, 1);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[10],
            "FAIL the outbox opens: no, 2 of 2 items do not open with this "
            "outbox key (sealed under another key, or damaged). Put back the "
            "key they were sealed with, or run zk wp sync: it keeps them "
            "unchanged in " +
                dir_ / "state/outbox-other-key" +
                " and queues the client chats' messages anew");
}

TEST(StoreFindingsTest, EachCheckInWordsUpToTheFirstFailure) {
  using read_whatsapp_on_this_computer::StoreHealth;
  using Failed = StoreHealth::Failed;
  const std::string opens = "ok   the WhatsApp store opens read-only: yes";
  const std::string columns =
      "ok   the store has every column the reader uses: yes";
  const std::string count =
      "ok   the store answers a count: 2 chats, 5 messages";
  struct Case {
    StoreHealth health;
    std::vector<std::string> want;
  };
  // Each case sets only the fields it needs. A failure ends the list: failing to open gives one
  // line, missing columns two, a failed count three. 187 minutes read as 3h 07m, and 365 days as
  // 52w, the day over 52 weeks being dropped. An old message still passes; a missing newest one
  // fails, even with 5 messages counted.
  const Case cases[] = {
      {{.chats = 2, .messages = 5, .newest = kNow - absl::Minutes(187)},
       {opens, columns, count,
        "ok   the store has a recent message: the newest is 3h 07m old"}},
      {{.failed = Failed::kOpens,
        .why = "whatsapp store: file is not a database"},
       {"FAIL the WhatsApp store opens read-only: whatsapp store: file is not "
        "a database"}},
      {{.failed = Failed::kColumns,
        .missing = {"ZWACHATSESSION.ZREMOVED", "ZWAMEDIAITEM.ZVCARDSTRING"}},
       {opens,
        "FAIL the store has every column the reader uses: missing "
        "ZWACHATSESSION.ZREMOVED, ZWAMEDIAITEM.ZVCARDSTRING"}},
      {{.failed = Failed::kCount, .why = "whatsapp store: database is locked"},
       {opens, columns,
        "FAIL the store answers a count: whatsapp store: database is locked"}},
      {{.chats = 2, .messages = 5},
       {opens, columns, count,
        "FAIL the store has a recent message: it holds no message"}},
      {{.chats = 2, .messages = 5, .newest = kNow - absl::Hours(24 * 365)},
       {opens, columns, count,
        "ok   the store has a recent message: the newest is 52w old"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const Finding& f : StoreFindings(c.health, kNow, "zk")) {
      got.push_back(f.String());
    }
    EXPECT_EQ(got, c.want);
  }
}

// The marks are padded to the same width, so that the texts line up. Something not set up does not
// count as failed.
TEST(FindingTest, Marks) {
  EXPECT_EQ(Finding::NotSetUp("sending", "off").String(), "--   sending: off");
  EXPECT_EQ(Finding::Pass("a", "b").String(), "ok   a: b");
  EXPECT_EQ(Finding::Fail("a", "b").String(), "FAIL a: b");
  EXPECT_FALSE(Finding::NotSetUp("a", "b").Failed());
}

}  // namespace
}  // namespace zk::desktop
