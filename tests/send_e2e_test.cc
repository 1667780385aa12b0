// wp send through the built program, with a fake shortcuts program: a
// confirmed send, and the real 15-second wait for a text that never lands.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "tests/support/support.h"
#include "tools/fixture-store/fixture_store.h"

namespace zk::testing {
namespace {

// Runs wp send as a real process with a shell script in place of the shortcuts program, then
// checks the exit status, the record in sends.jsonl and the files left behind. dir_ holds the
// store and the script, home_ the record, and each test writes the script with shortcut() before
// it sends. The script decides how a send ends: the program looks for the text in the store
// afterwards, and a script that adds no row leads to the 15-second wait.
class SendE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ann_ = store_.AddChat({.id = "15551234567@s.whatsapp.net", .name = "Ann"});
  }
  // A call with list ends with 0 before on_run, so the program can ask for its shortcuts without
  // setting off what the test planned. Each new call replaces the script.
  void shortcut(const std::string& on_run) {
    WriteAll(dir_ / "shortcuts",
             "#!/bin/sh\n[ \"$1\" = list ] && exit 0\n" + on_run);
    chmod((dir_ / "shortcuts").c_str(), 0755);
  }
  Ran send(const std::string& name, const std::string& text) {
    return RunProgram(name, {"wp", "send", "ann", text},
                      {{"HOME", home_.Path()},
                       {"ZARNIK_WHATSAPP_STORE", store_.Path()},
                       {"ZARNIK_TIME_ZONE", "UTC"},
                       {"ZARNIK_STATE_DIR", home_ / "state"},
                       {"ZARNIK_SHORTCUTS_COMMAND", dir_ / "shortcuts"}});
  }
  TempDir home_, dir_;
  FixtureStore store_{dir_.Path()};
  std::int64_t ann_ = 0;
};

TEST_F(SendE2eTest, AConfirmedSendUnderBothNames) {
  // Plays WhatsApp's part by adding the sent row to Ann's chat. The date subtracts 978307200, the
  // seconds from the start of 1970 to the start of 2001, since the store counts from 2001.
  shortcut(
      "sqlite3 '" + store_.Path() +
      "' \"INSERT INTO ZWAMESSAGE (ZISFROMME, ZMESSAGETYPE, ZMESSAGEDATE, "
      "ZTEXT, "
      "ZCHATSESSION) VALUES (1, 0, strftime('%s','now') - 978307200, 'Hi', " +
      std::to_string(ann_) + ")\"\n");
  for (const char* name : {"zk", "zarnik"}) {
    // Without this the row from the first name's send could confirm the second.
    store_.Exec("DELETE FROM ZWAMESSAGE");
    Ran r = send(name, "Hi");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("sent to Ann at ", 0), 0u);
  }
}

TEST_F(SendE2eTest, ALinkAtTheRecordIsNeverWrittenThrough) {
  shortcut("touch '" + dir_ / "ran" + "'\n");
  const std::string victim = dir_ / "victim";
  WriteAll(victim, "the user's own file\n");
  std::filesystem::create_directories(home_ / "state");
  // One link leads to a file that exists and must keep its text, the other to a name that does
  // not, where writing through the link would create the file.
  for (const std::string& target : {victim, dir_ / "dangling"}) {
    SCOPED_TRACE(target);
    const std::string link = home_ / "state/sends.jsonl";
    // Takes away the link, not what it points to, and does nothing in the first round.
    std::filesystem::remove(link);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    Ran r = send("zk", "Hi");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find("sends.jsonl"), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(victim), "the user's own file\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "dangling"));
    // Nothing is sent when the record cannot be written.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "ran"));
  }
}

// Killed while the shortcut runs (its riskiest step: the message waits in
// a file), a send leaves its folder; the next send removes it and leaves
// nothing of its own. Another program's folders stay.
TEST_F(SendE2eTest, AKilledSendsMessageFileGoesAtTheNextSend) {
  std::filesystem::create_directories(dir_ / "tmp");
  std::filesystem::create_directories(dir_ / "tmp/zarnik-send-setup-Ab12Cd");
  std::filesystem::create_directories(dir_ / "tmp/other");
  const std::map<std::string, std::string> env = {
      {"HOME", home_.Path()},
      {"ZARNIK_WHATSAPP_STORE", store_.Path()},
      {"ZARNIK_TIME_ZONE", "UTC"},
      {"ZARNIK_STATE_DIR", home_ / "state"},
      {"ZARNIK_SHORTCUTS_COMMAND", dir_ / "shortcuts"},
      {"TMPDIR", dir_ / "tmp"}};
  // $PPID is the process that started the script, and SIGKILL cannot be caught, so the send gets
  // no chance to clear up after itself.
  shortcut("kill -KILL $PPID\nsleep 1\n");
  Ran r = RunProgram("zk", {"wp", "send", "ann", "Hi"}, env);
  EXPECT_NE(r.status, 0);
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "tmp")) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  std::vector<std::string> left = listing();
  ASSERT_EQ(left.size(), 3u);
  // The killed send's own folder: "zarnik-send-" and six characters.
  const auto killed =
      std::find_if(left.begin(), left.end(), [](const std::string& name) {
        // The setup folder shares the beginning, so the length decides: 12 characters and 6 make
        // 18, while zarnik-send-setup-Ab12Cd has 24.
        return name.rfind("zarnik-send-", 0) == 0 && name.size() == 18;
      });
  ASSERT_NE(killed, left.end());
  EXPECT_TRUE(
      std::filesystem::exists(dir_ / ("tmp/" + *killed + "/message.json")));
  shortcut("exit 0\n");
  r = RunProgram("zk", {"wp", "send", "ann", "Hi"}, env);
  EXPECT_EQ(r.status, 1);  // the message never lands in this store
  EXPECT_EQ(listing(),
            (std::vector<std::string>{"other", "zarnik-send-setup-Ab12Cd"}));
}

TEST_F(SendE2eTest, CtrlCStopsTheShortcutAndIsRecorded) {
  // The shortcut says it started, then would send two seconds later.
  shortcut("touch '" + dir_ / "started" + "'\nsleep 2\ntouch '" +
           dir_ / "sent" + "'\n");
  std::filesystem::create_directories(dir_ / "tmp");
  const std::string bin = BinaryDir() + "/zk";
  std::vector<std::string> envs = {
      "PATH=/usr/bin:/bin",
      "HOME=" + home_.Path(),
      "ZARNIK_WHATSAPP_STORE=" + store_.Path(),
      "ZARNIK_TIME_ZONE=UTC",
      "ZARNIK_STATE_DIR=" + home_ / "state",
      "ZARNIK_SHORTCUTS_COMMAND=" + dir_ / "shortcuts",
      "TMPDIR=" + dir_ / "tmp"};
  // Forked by hand because the test must signal the program while it runs, and RunProgram hands
  // back a result that has its exit status already.
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv = {
        const_cast<char*>(bin.c_str()), const_cast<char*>("wp"),
        const_cast<char*>("send"),      const_cast<char*>("ann"),
        const_cast<char*>("Hi"),        nullptr};
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execve(bin.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // 200 rounds of 20 ms, so about 4 seconds at most. Interrupting earlier would test a send whose
  // shortcut had not begun.
  for (int i = 0; i < 200 && !std::filesystem::exists(dir_ / "started"); ++i) {
    usleep(20000);
  }
  ASSERT_TRUE(std::filesystem::exists(dir_ / "started"));
  // The signal goes to the program alone, unlike Ctrl-C in a terminal, which reaches the whole
  // foreground group; the program itself has to stop the script.
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // 128 + 2, the number of SIGINT, and returned by a normal exit, not by dying of the signal.
  EXPECT_EQ(WEXITSTATUS(status), 130);
  // One second longer than the script's sleep of 2: a script still alive would have made the sent
  // file by then.
  sleep(3);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "sent"));  // stopped in time
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp"));  // message.json gone
  const std::string record = ReadAll(home_ / "state/sends.jsonl");
  EXPECT_NE(record.find("\"outcome\":\"started\""), std::string::npos);
  EXPECT_NE(record.find("\"outcome\":\"interrupted\""), std::string::npos)
      << record;
}

TEST_F(SendE2eTest, ATextThatNeverLandsIsWatchedFor15Seconds) {
  shortcut("exit 0\n");
  const auto start = std::chrono::steady_clock::now();
  Ran r = send("zk", "Hello there");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      "zk wp send: WhatsApp took the message, but it is not in WhatsApp's "
      "store "
      "after 15 seconds. Look at the chat with Ann before sending again\n");
  // The wait is real, so at least 15 seconds must pass; 10 more leave room for starting the
  // program and a slow machine.
  EXPECT_GE(took, std::chrono::seconds(15));
  EXPECT_LT(took, std::chrono::seconds(25));
  const std::string record = ReadAll(home_ / "state/sends.jsonl");
  EXPECT_NE(record.find("\"outcome\":\"started\""), std::string::npos);
  EXPECT_NE(record.find("\"outcome\":\"not in the store\""), std::string::npos);
}

}  // namespace
}  // namespace zk::testing
