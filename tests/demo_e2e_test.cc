// demo send through the built program against the development server.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tests/support/dev_server.h"
#include "tests/support/support.h"

namespace zk::testing {
namespace {

// Sends the demo data with the built program to a development server and checks the printed
// counts, the errors and what stays on disk. Each test has its own server, home and temporary
// folder; demo() hands them to the program, and leftovers() then looks in the same temporary
// folder for outboxes. The server keeps its events between the runs of one test, which is how a
// second run can report duplicates.
constexpr const char* kKey = kTestOutboxKey;

class DemoE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the bodies may use server_ without
    // checking it again.
    if (!server_.Ok())
      GTEST_SKIP() << "the development server is not installed";
  }
  Ran demo(const std::vector<std::string>& extra,
           const std::string& server = "") {
    // An empty server argument means the fixture's own server; a test passes another address to
    // reach a different server or none.
    std::vector<std::string> args = {"demo", "send", "--server",
                                     server.empty() ? server_.Url() : server};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram("zk", args,
                      {{"HOME", home_.Path()},
                       {"ZARNIK_ENV", "dev"},
                       {"ZARNIK_OUTBOX_KEY", kKey},
                       {"TMPDIR", tmp_.Path()}});
  }
  std::vector<std::string> leftovers() {
    // Names are matched by prefix alone and come in no fixed order, so comparing the whole list is
    // only sound with one entry at most.
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(tmp_.Path())) {
      if (e.path().filename().string().rfind("zarnik-demo-outbox-", 0) == 0) {
        out.push_back(e.path());
      }
    }
    return out;
  }
  DevServer server_;
  TempDir home_, tmp_;
};

TEST_F(DemoE2eTest, UploadProgressAtATerminalIsErasedBeforeTheSummary) {
  // Does not go through demo(), because this test needs standard error to be a terminal while
  // standard output is still captured separately.
  Ran r = RunWithStderrAtTerminal(BinaryDir() + "/zk",
                                  {"demo", "send", "--server", server_.Url()},
                                  {{"HOME", home_.Path()},
                                   {"ZARNIK_ENV", "dev"},
                                   {"ZARNIK_OUTBOX_KEY", kKey},
                                   {"TMPDIR", tmp_.Path()}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.rfind("\ruploading: ", 0), 0u) << r.err;
  // Guards the substr below, where a shorter text would make size() - 4 wrap round and throw.
  ASSERT_GE(r.err.size(), 4u);
  // Four bytes: back to the start of the line, then the three-byte sequence that clears to its
  // end. They must come last, so nothing of the progress line remains.
  EXPECT_EQ(r.err.substr(r.err.size() - 4), "\r\x1b[K");
  EXPECT_NE(r.out.find("media_uploaded=3\n"), std::string::npos);
}

TEST_F(DemoE2eTest, FirstRunThenDuplicates) {
  Ran r = demo({});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "batch_id=e6446eb2-2418-8564-acba-eddd8c8b97d2\n"
      "conversation_id=99900000142@s.whatsapp.net\n"
      "call_conversation_id=+99900000142\n"
      "events_sent=12\nevents_new=12\nevents_duplicate=0\nmedia_uploaded=3\n"
      "media_new=3\nmedia_in_raw_store=3\nbytes_uploaded=256167\noutbox_left="
      "0\n");
  EXPECT_TRUE(leftovers().empty());
  // Makes the same events as the run without a seed, so all 12 come back as duplicates. The files
  // still count as uploaded, but none as new. It also shows that a seed may be written in
  // hexadecimal.
  r = demo({"--seed", "0x1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(
      r.out.find(
          "events_new=0\nevents_duplicate=12\nmedia_uploaded=3\nmedia_new=0\n"),
      std::string::npos);
  EXPECT_EQ(server_.EventIDs().size(), 12u);
}

TEST_F(DemoE2eTest, TheCallRecordingNotInTheRawStore) {
  // This second server withholds confirmation for one file. Three are uploaded, two are confirmed,
  // one item stays in the outbox, and the run must return 1.
  DevServer picky({"--not-in-raw-store", "call-SAMPLE.wav"});
  ASSERT_TRUE(picky.Ok());
  Ran r = demo({"--seed", "3"}, picky.Url());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("media_uploaded=3\nmedia_new=3\nmedia_in_raw_store=2\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("outbox_left=1\n"), std::string::npos);
  // A temporary outbox goes when the run ends: no later run reads it.
  EXPECT_TRUE(leftovers().empty());
  // Stops just before the path, which differs from run to run; the text after the path is searched
  // for separately.
  const std::string head =
      "zk demo send: demodata: the server has not confirmed "
      "call-SAMPLE.wav in the raw store, so they stay in the outbox\n"
      "zk demo send: the temporary outbox at ";
  EXPECT_EQ(r.err.rfind(head, 0), 0u) << r.err;
  EXPECT_NE(r.err.find(" is removed; run zk demo send again to send its 1 "
                       "unconfirmed items anew\n"),
            std::string::npos)
      << r.err;
}

TEST_F(DemoE2eTest, AnUnreachableServerKeepsEverything) {
  // Nothing is expected to listen on port 1 of the local machine, so the connection fails without
  // waiting for a real server.
  Ran r = demo({}, "http://127.0.0.1:1");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("bytes_uploaded=0\noutbox_left=4\n"), std::string::npos);
  EXPECT_EQ(r.err.rfind("zk demo send: demodata: SendBatch: unavailable: ", 0),
            0u);
  EXPECT_TRUE(leftovers().empty());
  // One that a killed run left (no run holds it) goes at the next run.
  std::filesystem::create_directories(tmp_ / "zarnik-demo-outbox-Ab12Cd");
  WriteAll(tmp_ / "zarnik-demo-outbox-Ab12Cd/00000000000000000001.item", "x");
  // Has the prefix but must survive the next run, while the folder above must go. leftovers()
  // would list both, so comparing the whole list checks the two rules at once.
  std::filesystem::create_directories(tmp_ / "zarnik-demo-outbox-other");
  r = demo({});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(leftovers(),
            std::vector<std::string>{tmp_ / "zarnik-demo-outbox-other"});
}

// A kept outbox (ZARNIK_OUTBOX_DIR) that a failed run left items in is
// delivered first at the next run, as wp sync does: nothing stays.
TEST_F(DemoE2eTest, AKeptOutboxIsDeliveredFirst) {
  // Both runs use this one map: the second can deliver what the first kept only with the same
  // folder and the same key.
  const std::map<std::string, std::string> env = {
      {"HOME", home_.Path()},
      {"ZARNIK_ENV", "dev"},
      {"ZARNIK_OUTBOX_KEY", kKey},
      {"ZARNIK_OUTBOX_DIR", home_ / "outbox"},
      {"TMPDIR", tmp_.Path()}};
  Ran r =
      RunProgram("zk", {"demo", "send", "--server", "http://127.0.0.1:1"}, env);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("outbox_left=4\n"), std::string::npos);
  r = RunProgram("zk", {"demo", "send", "--server", server_.Url()}, env);
  EXPECT_EQ(r.status, 0) << r.err;
  // The second run finds four kept items besides its own data, yet it counts three uploads, not
  // six, and the server ends with 12 events.
  EXPECT_NE(r.out.find("media_uploaded=3\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("outbox_left=0\n"), std::string::npos) << r.out;
  EXPECT_EQ(server_.EventIDs().size(), 12u);
}

TEST_F(DemoE2eTest, BadAccountsAndSeeds) {
  // The account lacks its plus sign. That is found while the command runs, so the summary is still
  // printed and the status is 1; the bad seed below is refused as an option, with status 2 and the
  // help hint.
  Ran r = demo({"--account", "99900000101"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      "zk demo send: demodata: account \"99900000101\" is not in E.164\n");
  EXPECT_NE(r.out.find("outbox_left=0\n"), std::string::npos);
  EXPECT_TRUE(leftovers().empty());
  // The whole word must be a number: 12x is refused, not read as 12.
  r = demo({"--seed=12x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "zk demo send: --seed must be a whole number, got \"12x\"\nSee: zk "
            "help\n");
}

}  // namespace
}  // namespace zk::testing
