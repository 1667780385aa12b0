// wp sync through the built program against the development server: the
// summary, exit statuses, duplicates, failures that keep the outbox, and
// kills at any moment that lose and duplicate nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#if defined(__linux__)
#include <sys/mount.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "absl/time/clock.h"
#include "apps/desktop/features/outbox/outbox.h"
#include "tests/support/dev_server.h"
#include "tests/support/support.h"
#include "tools/fixture-store/fixture_store.h"

namespace zk::testing {
namespace {

constexpr const char* kKey = kTestOutboxKey;

// Gives each test its own server, home folder and message store, and env() ties the three together
// for the program. State lands under home_, while dir_ holds the store and whatever a test wants
// to keep outside the state folder. A test fills the store with chat(), runs sync(), then compares
// the printed summary with what the server received.
class SyncE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running at all.
    if (!server_.Ok())
      GTEST_SKIP() << "the development server is not installed";
  }
  std::map<std::string, std::string> env() {
    // Together with PATH this is the program's whole environment. clients_ is read at the time of
    // the call, so a test that changes it needs a fresh env().
    return {{"HOME", home_.Path()},
            {"ZARNIK_ENV", "dev"},
            {"ZARNIK_SERVER", server_.Url()},
            {"ZARNIK_OUTBOX_KEY", kKey},
            {"ZARNIK_WHATSAPP_STORE", store_.Path()},
            {"ZARNIK_WHATSAPP_ACCOUNT", "+972501234567"},
            {"ZARNIK_WHATSAPP_CLIENT_CHATS", clients_},
            {"ZARNIK_STATE_DIR", home_ / "state"},
            {"ZARNIK_TIME_ZONE", "Asia/Jerusalem"}};
  }
  Ran sync(const std::string& name = "zk",
           std::map<std::string, std::string> extra = {}) {
    auto e = env();
    // Extra entries are laid over the defaults, so a test can replace one setting and keep the
    // rest.
    for (auto& [k, v] : extra) e[k] = v;
    return RunProgram(name, {"wp", "sync"}, e);
  }
  // A chat with `n` text messages; gives the number of events they make.
  int chat(const std::string& id, int n, const std::string& text = "hello") {
    const auto c = store_.AddChat({.id = id, .name = "n"});
    store_.Begin();
    for (int i = 0; i < n; ++i) {
      // Messages lie a minute apart, oldest first: with n = 3 they are 3, 2 and 1 minutes before
      // now_. The stanza is built from the chat id and the index, so a second call with the same
      // id would repeat stanzas.
      store_.AddMessage({.chat = c,
                         .at = now_ - absl::Minutes(n - i),
                         .text = text + " " + std::to_string(i),
                         .stanza = id + "-" + std::to_string(i)});
    }
    store_.Commit();
    return n;
  }
  std::vector<std::string> outboxFiles() {
    std::vector<std::string> out;
    std::error_code ec;
    // With an error code the iterator of a missing folder is simply empty, so a state folder
    // without an outbox reads as no files instead of throwing.
    for (const auto& e :
         std::filesystem::directory_iterator(home_ / "state/outbox", ec)) {
      out.push_back(e.path().filename().string());
    }
    return out;
  }
  DevServer server_;
  TempDir home_, dir_;
  // Members are built in the order they are declared, so dir_ has to stay above the store that
  // takes its path.
  FixtureStore store_{dir_.Path()};
  // A person is listed by number and a group by its full id. A chat in neither form here is one
  // the sync must leave unread.
  std::string clients_ = "+972509999999,120363000000001-1@g.us";
  const absl::Time now_ = absl::Now();
};

// 1200 messages are enough to pass the first progress report, which comes at 500. Standard error
// is a terminal in the first run and a pipe in the second.
TEST_F(SyncE2eTest, ProgressOnlyAtATerminalAndErasedBeforeTheSummary) {
  chat("972509999999@s.whatsapp.net", 1200);
  Ran watched =
      RunWithStderrAtTerminal(BinaryDir() + "/zk", {"wp", "sync"}, env());
  ASSERT_EQ(watched.status, 0) << watched.err;
  // rfind with position 0 can match just at the start, so this asks whether the output begins with
  // the text.
  EXPECT_EQ(watched.err.rfind("\rreading chats: 500 messages read, 500 queued"
                              "\x1b[K",
                              0),
            0u)
      << watched.err;
  // The last thing the terminal was sent erases the line.
  ASSERT_GE(watched.err.size(), 4u);
  // Four bytes: a carriage return to the line's start, then the three-byte sequence that erases to
  // its end.
  EXPECT_EQ(watched.err.substr(watched.err.size() - 4), "\r\x1b[K");
  EXPECT_NE(watched.out.find("events_sent=1200\n"), std::string::npos);
  EXPECT_EQ(watched.out.find('\x1b'), std::string::npos);

  // Captured: not a byte more than the summary.
  chat("120363000000001-1@g.us", 600);
  // 600 new messages again exceed the 500 of the first report, so an empty err comes from the pipe
  // and not from a run too short to report.
  Ran captured = sync();
  EXPECT_EQ(captured.status, 0);
  EXPECT_EQ(captured.err, "");
  EXPECT_EQ(captured.out.find('\x1b'), std::string::npos);
}

// Covers the lock on the state folder from both sides: a run that cannot get it gives up cleanly,
// and runs that can wait for it follow one another.
TEST_F(SyncE2eTest, OneRunAtATimeAndNothingLost) {
  const int n = chat("972509999999@s.whatsapp.net", 1300);
  // Another run holds the state folder: this one waits its stated time,
  // then refuses without touching the outbox or the cursor.
  std::filesystem::create_directories(home_ / "state");
  const int held = open((home_ / "state").c_str(), O_RDONLY | O_DIRECTORY);
  // The lock belongs to the open folder itself, so it holds against the program as another
  // process.
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  Ran r = sync();
  // The child inherited this descriptor but has already been waited for, so closing it here
  // releases the lock.
  close(held);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zk wp sync: " + home_ / "state" +
                       " is in use by another wp sync or demo send; waited "
                       "10 s. Try again when it has finished\n");
  EXPECT_TRUE(outboxFiles().empty());
  EXPECT_FALSE(std::filesystem::exists(home_ / "state/whatsapp-cursor.json"));

  // Four runs at once, and a message that arrives while they run: they take
  // turns, and the server ends with every message once, from one device.
  std::vector<Ran> runs(4);
  std::vector<std::thread> threads;
  // runs has its full size before the first thread starts, so the references stay valid, and each
  // thread writes its own element.
  for (Ran& each : runs) threads.emplace_back([&] { each = sync(); });
  // A head start, so the late message is likely to arrive while a run is at work.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The chat of the first messages is the store's first chat row.
  store_.AddMessage({.chat = 1, .at = now_, .text = "late", .stanza = "late"});
  for (std::thread& t : threads) t.join();
  for (const Ran& each : runs) EXPECT_EQ(each.status, 0) << each.err;
  // All four runs may have read the chat before the late message was added; this one picks it up
  // in that case.
  ASSERT_EQ(sync().status, 0);
  const std::vector<std::string> ids = server_.EventIDs();
  // 1300 messages and the late one make 1301. Comparing with the size of the set then shows that
  // no id came twice.
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(n + 1));
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  // The four runs started with no device id on disk, so this fails if two of them each made one.
  EXPECT_EQ(server_.DeviceIDs().size(), 1u);
  EXPECT_TRUE(outboxFiles().empty());
}

// Puts three unusual rows ahead of an ordinary chat. Two must still be sent, one must be counted
// as not sent, and none may stop what follows.
TEST_F(SyncE2eTest, OddMessagesNeverBlockTheQueue) {
  const auto a = store_.AddChat({.id = "972509999999@s.whatsapp.net"});
  store_.AddMessage({.chat = a,
                     .at = now_ - absl::Minutes(3),
                     .text = std::string("bad \xff\xfe utf-8"),
                     .stanza = "bad-utf8"});
  const auto blob = store_.AddMessage({.chat = a,
                                       .at = now_ - absl::Minutes(2),
                                       .text = "x",
                                       .stanza = "blob"});
  // SQLite lets a column hold a value of another type, so the text column can really contain a
  // blob. The row is first added normally and then changed.
  store_.Exec("UPDATE ZWAMESSAGE SET ZTEXT = x'00ff10c3' WHERE Z_PK = " +
              std::to_string(blob));
  const auto odd = store_.AddMessage(
      {.chat = a, .at = now_ - absl::Minutes(1), .text = "y", .stanza = "odd"});
  // A sender flag that is neither 0 nor 1 leaves the direction of the message unknown.
  store_.Exec("UPDATE ZWAMESSAGE SET ZISFROMME = 2 WHERE Z_PK = " +
              std::to_string(odd));
  // A chat read after the odd one.
  chat("120363000000001-1@g.us", 2);
  Ran r = sync();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("messages_not_sent_by_reason=unknown_sender_flag:1\n"),
            std::string::npos)
      << r.out;
  // The bad UTF-8 message, the blob and the two of the second chat make 4; the odd one is left
  // out.
  EXPECT_NE(r.out.find("events_sent=4\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("outbox_left=0\n"), std::string::npos);
  EXPECT_EQ(server_.EventIDs().size(), 4u);
  // A row that jammed the queue or the cursor would show up as a failure of this second run.
  r = sync();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("outbox_left=0\n"), std::string::npos);
}

// Replaces the program's own files with symbolic links and checks that a sync refuses to follow
// them, then allows the one link that is accepted, the state folder itself.
TEST_F(SyncE2eTest, PlantedLinksAreNeverWrittenThrough) {
  chat("972509999999@s.whatsapp.net", 3);
  const std::string victim = dir_ / "victim";
  WriteAll(victim, "the user's own file\n");
  // A known mode, so that a chmod through the link would be noticed below as well as a write.
  chmod(victim.c_str(), 0644);
  std::filesystem::create_directories(home_ / "state");
  struct Case {
    std::string name;    // planted in the state folder
    std::string target;  // where it points
  };
  // The dangling target covers creation: opening such a link to create a file would bring the
  // target into being.
  const Case cases[] = {
      {"device-id", victim},
      {"device-id", dir_ / "dangling"},
      {"whatsapp-cursor.json", victim},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " -> " + c.target);
    const std::string link = home_ / ("state/" + c.name);
    // This removes the link or file itself, not a target. symlink fails when the name is taken,
    // and an earlier case may have left a file there.
    std::filesystem::remove(link);
    ASSERT_EQ(symlink(c.target.c_str(), link.c_str()), 0);
    Ran r = sync();
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(ReadAll(victim), "the user's own file\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "dangling"));
    std::filesystem::remove(link);
  }
  struct stat st {};
  ASSERT_EQ(stat(victim.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // All three refused runs stopped before anything was sent.
  EXPECT_TRUE(server_.EventIDs().empty());

  // A state folder that is a link to a folder of the user's: used, but its
  // permissions stay the user's.
  const std::string shared = dir_ / "shared";
  std::filesystem::create_directories(shared);
  chmod(shared.c_str(), 0755);
  // state is still a real folder here and has to go before a link can take its name.
  std::filesystem::remove_all(home_ / "state");
  ASSERT_EQ(symlink(shared.c_str(), (home_ / "state").c_str()), 0);
  Ran r = sync();
  EXPECT_EQ(r.status, 0) << r.err;
  // stat follows the link, so this is the mode of the folder behind it.
  ASSERT_EQ(stat(shared.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(server_.EventIDs().size(), 3u);
}

TEST_F(SyncE2eTest, FirstRunThenDuplicatesUnderBothNames) {
  chat("972509999999@s.whatsapp.net", 3);
  const auto sys = store_.AddChat({.id = "120363000000001-1@g.us"});
  // Not a text message: it is read and counted, but makes no event.
  store_.AddMessage({.chat = sys, .at = now_, .type = 6, .stanza = "s1"});
  // This id is not in clients_, which gives the one chat never read.
  store_.AddChat({.id = "1@s.whatsapp.net"});
  Ran r = sync("zk");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Three texts and the type 6 message are 4 read; 3 are queued and 1 is not sent. Of the 3 chats,
  // 2 are marked as clients.
  EXPECT_EQ(
      r.out,
      "chats_in_store=3\nchats_marked_client=2\nchats_marked_client_found=2\n"
      "chats_never_read=1\nmessages_read=4\nevents_queued=3\n"
      "messages_not_sent=1\nmessages_not_sent_by_reason=kind_6:1\n"
      "events_sent=3\nevents_new=3\nevents_duplicate=0\noutbox_left=0\n");
  EXPECT_EQ(server_.EventIDs().size(), 3u);
  // Without its cursor the next run reads the chats from the start and sends the same 3 events,
  // which the server must recognize: none new, 3 duplicates.
  std::filesystem::remove(home_ / "state/whatsapp-cursor.json");
  r = sync("zarnik");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("events_sent=3\nevents_new=0\nevents_duplicate=3\n"),
            std::string::npos);
  EXPECT_EQ(std::filesystem::file_size(home_ / "state/device-id"), 25u);
}

// The batch must outlive a failed send: it is queued on disk before sending, stays there sealed,
// and goes out with the next run.
TEST_F(SyncE2eTest, AnUnreachableServerKeepsEveryBatch) {
  chat("972509999999@s.whatsapp.net", 3);
  Ran r = sync("zk", {{"ZARNIK_SERVER", "http://127.0.0.1:1"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("events_queued=3\nmessages_not_sent=0\n"),
            std::string::npos);
  // outbox_left counts batches, not events: the three events share one item.
  EXPECT_NE(
      r.out.find(
          "events_sent=0\nevents_new=0\nevents_duplicate=0\noutbox_left=1\n"),
      std::string::npos);
  // Just the beginning is compared, as the rest of the line is the detail of the connection
  // failure.
  EXPECT_EQ(
      r.err.rfind("zk wp sync: whatsapp sync: SendBatch: unavailable: ", 0), 0u)
      << r.err;
  // The texts never lie in the clear in the outbox.
  for (const std::string& f : outboxFiles()) {
    EXPECT_EQ(ReadAll(home_ / ("state/outbox/" + f)).find("hello"),
              std::string::npos);
  }
  r = RunProgram("zk", {"wp", "sync", "--server", server_.Url()}, env());
  EXPECT_EQ(r.status, 0) << r.err;
  // No message was added in between, so these 3 come from the batch that was kept.
  EXPECT_NE(r.out.find("events_sent=3\n"), std::string::npos);
}

// Writes killed midway leave their fresh files (a cursor's, an item's);
// the next run removes them under its locks, and the items and cursor it
// keeps are whole.
TEST_F(SyncE2eTest, PartFilesOfKilledWritesGoAtTheNextRun) {
  chat("972509999999@s.whatsapp.net", 3);
  std::filesystem::create_directories(home_ / "state/outbox");
  // Both leftovers are made by hand in the form of a final name, then .part- and six characters.
  WriteAll(home_ / "state/whatsapp-cursor.json.part-Ab12Cd", "{\"torn");
  WriteAll(home_ / "state/outbox/00000000000000000001.item.part-Xy34Zw",
           "torn");
  Ran r = sync();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("events_sent=3\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(
      home_ / "state/whatsapp-cursor.json.part-Ab12Cd"));
  // An empty folder shows two things: the torn part file was removed and the batch of this run was
  // sent.
  EXPECT_TRUE(outboxFiles().empty());
  // A store that is not there: one sentence with the next step.
  r = sync("zk", {{"ZARNIK_WHATSAPP_STORE", dir_ / "gone/ChatStorage.sqlite"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("whatsapp store: there is no file at " + dir_.Path() +
                       "/gone/ChatStorage.sqlite. Run zk setup to find it, "
                       "or set ZARNIK_WHATSAPP_STORE to WhatsApp's "
                       "ChatStorage.sqlite\n"),
            std::string::npos)
      << r.err;
}

// A set-aside stopped between its link and its unlink left one item in
// both folders: the next run finishes the move and is not stuck.
TEST_F(SyncE2eTest, AnInterruptedSetAsideIsFinished) {
  chat("972509999999@s.whatsapp.net", 3);
  {
    // The item is sealed with a key other than the one sync() gives the program, so the program
    // cannot open it and has to set it aside. The inner scope closes this outbox before the sync
    // starts.
    auto other = outbox::Outbox::Open(
                     home_ / "state/outbox",
                     outbox::Key::FromBytes(std::string(32, 'o')).Value())
                     .Value();
    ASSERT_TRUE(other->Put("whatsapp-batch", "sealed elsewhere").Ok());
  }
  const std::string name = outbox::Outbox::FileName(1);
  std::filesystem::create_directories(home_ / "state/outbox-other-key");
  // A hard link gives one file two names, which is how things stand after the link and before the
  // unlink.
  std::filesystem::create_hard_link(home_ / ("state/outbox/" + name),
                                    home_ / ("state/outbox-other-key/" + name));
  Ran r = sync();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("events_sent=3\n"), std::string::npos) << r.out;
  // The item survives in the folder for other keys and is gone from the queue, while the three new
  // messages still went out.
  EXPECT_TRUE(
      std::filesystem::exists(home_ / ("state/outbox-other-key/" + name)));
  EXPECT_TRUE(outboxFiles().empty());
}

// Wrong words, unknown options and bad configuration are refused before any sync. Whole messages
// are compared, so a change of wording must be made here too.
TEST_F(SyncE2eTest, RefusalsAndConfiguration) {
  Ran r = RunProgram("zk", {"wp", "sync", "extra"}, env());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "zk wp sync: does not take words, got \"extra\"\nSee: zk help\n");
  r = RunProgram("zk", {"wp", "sync", "--json"}, env());
  EXPECT_EQ(r.err,
            "zk wp sync: --json is not an option of this command; it takes "
            "--server\nSee: zk help\n");
  // HOME alone leaves the required settings unset.
  r = RunProgram("zk", {"wp", "sync"}, {{"HOME", home_.Path()}});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("zk: configuration:\nZARNIK_ENV must be one of", 0),
            0u);
  auto e = env();
  // Well-formed base64 that is too short for 32 bytes, so the length check is what refuses it.
  e["ZARNIK_OUTBOX_KEY"] = "c2hvcnQ=";
  r = RunProgram("zk", {"wp", "sync"}, e);
  EXPECT_EQ(
      r.err,
      "zk: configuration:\nZARNIK_OUTBOX_KEY must be 32 bytes in standard "
      "base64\n");
}

TEST_F(SyncE2eTest, AStallingServerIsCutAtTheRequestLimit) {
  chat("972509999999@s.whatsapp.net", 2);
  // The server stalls for 45 s and the run must end within 40 s, so passing means the program gave
  // up by itself and did not wait for the answer.
  server_.SetFaults(R"({"stallMs": 45000})");
  const auto start = std::chrono::steady_clock::now();
  Ran r = sync();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("outbox_left=1\n"), std::string::npos);
  EXPECT_EQ(r.err.rfind(
                "zk wp sync: whatsapp sync: SendBatch: deadline_exceeded: ", 0),
            0u)
      << r.err;
  EXPECT_LT(took, std::chrono::seconds(40));
}

TEST_F(SyncE2eTest, AFailedWriteLeavesNoPartialItem) {
  const std::string small = home_ / "small";
  std::filesystem::create_directories(small);
#if defined(__linux__)
  // Mounting needs privileges the test may lack, hence a skip instead of a failure.
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here";
  }
#else
  GTEST_SKIP() << "a small file system is mounted with Linux's mount(2)";
#endif
  // 400 texts of 400 characters are at least 160,000 bytes, well over the 65,536 that the file
  // system can hold.
  chat("972509999999@s.whatsapp.net", 400, std::string(400, 'x'));
  // The outbox alone moves to the small file system; the rest of the state keeps its usual place
  // with room.
  Ran r = sync("zk", {{"ZARNIK_OUTBOX_DIR", small + "/outbox"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("outbox: write "), std::string::npos) << r.err;
  std::vector<std::string> left;
  // The listing is taken while the file system is mounted, as its files vanish with it. The
  // iterator ends with the loop and so does not keep the mount busy.
  for (const auto& e : std::filesystem::directory_iterator(small + "/outbox")) {
    left.push_back(e.path().filename().string());
  }
#if defined(__linux__)
  umount(small.c_str());
#endif
  EXPECT_TRUE(left.empty());
  // The page was not marked read: the next run with room sends it all.
  r = sync();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(server_.EventIDs().size(), 400u);
}

// Killed at any moment, then run again: every message reaches the server
// exactly once and the outbox ends empty.
TEST_F(SyncE2eTest, KillsAtAnyMomentLoseAndDuplicateNothing) {
  int want = 0;
  want += chat("972509999999@s.whatsapp.net", 1300);
  want += chat("120363000000001-1@g.us", 700);
  // A fixed seed gives the same series of delays in each run of the test, though where a kill
  // lands still depends on the machine.
  std::mt19937 rng(7);
  auto e = env();
  for (int round = 0; round < 12; ++round) {
    // Forked by hand, since RunProgram waits for the end and gives no pid to kill.
    const pid_t pid = fork();
    if (pid == 0) {
      std::vector<std::string> envs;
      for (auto& [k, v] : e) envs.push_back(k + "=" + v);
      envs.push_back("PATH=/usr/bin:/bin");
      std::vector<char*> envp;
      for (auto& s : envs) envp.push_back(s.data());
      envp.push_back(nullptr);
      const std::string bin = BinaryDir() + "/zk";
      char* argv[] = {const_cast<char*>(bin.c_str()), const_cast<char*>("wp"),
                      const_cast<char*>("sync"), nullptr};
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execve(bin.c_str(), argv, envp.data());
      _exit(127);
    }
    // Between 20 and 419 ms, so kills can fall in startup, reading, writing or sending.
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 400));
    // SIGKILL cannot be caught, so the program gets no chance to clean up. If it has already
    // ended, its pid stays reserved until waitpid, and the signal reaches nobody else.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (round == 5) {  // new messages arrive between the runs
      want += chat("972508888888@s.whatsapp.net", 10);
      clients_ += ",+972508888888";
      // e still holds the old client list; without this the remaining rounds would not read the
      // new chat.
      e = env();
    }
  }
  Ran r = sync();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("outbox_left=0\n"), std::string::npos);
  const std::vector<std::string> ids = server_.EventIDs();
  // 1300, 700 and the 10 that came later: 2010.
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(want));
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  // A kill inside a write may leave the part file it was writing, never an
  // item.
  for (const std::string& f : outboxFiles()) {
    EXPECT_NE(f.find(".item.part-"), std::string::npos) << "left behind: " << f;
  }
}

}  // namespace
}  // namespace zk::testing
