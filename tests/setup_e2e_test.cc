// setup and wp doctor through the built program: a temporary HOME, a
// private Secret Service (started by the test script; never the user's own),
// fixture stores, and fake shortcuts and open programs.
#include <gtest/gtest.h>
#include <poll.h>
#if defined(__APPLE__)
#include <util.h>
#else
#include <pty.h>
#endif
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "absl/time/clock.h"
#include "platform/platform.h"
#include "tests/support/support.h"
#include "tools/fixture-store/fixture_store.h"

namespace zk::testing {
namespace {

// Every test gets a new HOME and new stores, but the key lives in a Secret Service that all of
// them share, so SetUp clears it. The tests run the built program and then check its output, the
// settings file and the stored key.
class SetupE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here keeps the test body from running too, so without the private service the key
    // below is neither deleted nor written.
    if (!std::getenv("ZK_TEST_SECRET_SERVICE")) {
      GTEST_SKIP() << "no private Secret Service for this run";
    }
    // The key is not under the temporary HOME, so one left by an earlier test would otherwise look
    // like a key from an earlier setup.
    ASSERT_TRUE(platform::SecretDelete().Ok());
    // The same number is the account in the terminal test, so the message that the fake shortcut
    // writes lands in the user's own chat.
    const auto a =
        store_.AddChat({.id = "15551234567@s.whatsapp.net", .name = "Me"});
    // The first test expects "1h 00m old" from this offset, so the program has to reach that check
    // within a minute of this insert.
    store_.AddMessage(
        {.chat = a, .at = absl::Now() - absl::Hours(1), .text = "hi"});
    chat_ = a;
    // Stands in for the shortcuts program. Called with `list`, it names the shortcut as installed;
    // on other calls it writes the sent message straight into the store, ignoring what it was
    // given. The chat's row number is written into the script, so the chat must be added first.
    // 978307200 turns Unix seconds into the store's count from the start of 2001.
    WriteAll(
        dir_ / "shortcuts",
        "#!/bin/sh\n[ \"$1\" = list ] && { echo 'Zarnik Send'; exit 0; }\n"
        "sqlite3 '" +
            store_.Path() +
            "' \"INSERT INTO ZWAMESSAGE (ZISFROMME, ZMESSAGETYPE, "
            "ZMESSAGEDATE, "
            "ZTEXT, ZCHATSESSION) VALUES (1, 0, strftime('%s','now') - "
            "978307200, "
            "'This is a test message from Zarnik setup. Sending works.', " +
            std::to_string(chat_) + ")\"\n");
    // The script can be started by its own path only with the execute bit set.
    chmod((dir_ / "shortcuts").c_str(), 0755);
  }
  // The two passed variables lead the program to the same Secret Service that this process reads
  // with SecretRead. One that is unset here is left out rather than passed as empty text.
  std::map<std::string, std::string> env() {
    std::map<std::string, std::string> e = {
        {"HOME", home_.Path()},
        {"ZARNIK_SHORTCUTS_COMMAND", dir_ / "shortcuts"}};
    for (const char* pass : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"}) {
      if (const char* v = std::getenv(pass)) e[pass] = v;
    }
    return e;
  }
  // `name` picks the name the program is run by; `extra` goes after the fixed flags.
  Ran setup(const std::vector<std::string>& extra,
            const std::string& name = "zk") {
    std::vector<std::string> args = {"setup", "--store", store_.Path(),
                                     "--time-zone", "Asia/Bangkok"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(name, args, env());
  }
  // Reads the file again at each call, so a value taken before a run can be compared with one
  // taken after it.
  std::string settings() {
    return ReadAll(ConfigUnder(home_.Path()) + "/Zarnik/settings.env");
  }
  // The order of these members matters: store_ is built from dir_.Path(), so dir_ must be declared
  // before it, and is then also destroyed after it.
  TempDir home_, dir_;
  FixtureStore store_{dir_.Path()};
  std::int64_t chat_ = 0;
};

TEST_F(SetupE2eTest, AFirstRunAndASecondOne) {
  // No terminal is attached to this run, which is why step 5 below reports the test message as
  // skipped and the run still succeeds.
  Ran r = setup({});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  const std::string file = ConfigUnder(home_.Path()) + "/Zarnik/settings.env";
  // The whole text is compared, so a new check or a reworded step has to be changed here too. The
  // counts, 1 chat and 1 message, are the rows SetUp added. The line marked "--" is a part not set
  // up, and it does not make the status 1.
  EXPECT_EQ(
      r.out,
      "Step 1 of 5: finding WhatsApp on this computer\n  found it\n"
      "Step 2 of 5: saving the settings\n  saved in " +
          file +
          " (time zone Asia/Bangkok)\n"
          "Step 3 of 5: checking that it works\n"
          "ok   the settings to read WhatsApp are set: yes\n"
          "ok   the WhatsApp store opens read-only: yes\n"
          "ok   the store has every column the reader uses: yes\n"
          "ok   the store answers a count: 1 chats, 1 messages\n"
          "ok   the store has a recent message: the newest is 1h 00m old\n"
          "ok   the call history opens read-only: yes\n"
          "ok   the labels store opens read-only: yes\n"
          "ok   sending WhatsApp messages: set up, the Zarnik Send shortcut is "
          "in "
          "Shortcuts\n"
          "--   sending chats to Zarnik: not set up; reading WhatsApp on this "
          "computer does not need it\n"
          "Step 4 of 5: switching on sending\n"
          "  ok, the Zarnik Send shortcut is in Shortcuts\n"
          "Step 5 of 5: sending yourself a test message\n"
          "  skipped: nobody is at a terminal to answer its question. Run zk "
          "setup in Terminal to do it.\n"
          "\nReady. Try:  zk wp waiting\n");
  // An exact match also shows that the key is not written to this file; it is looked for in the
  // secret store next.
  EXPECT_EQ(
      settings(),
      "# Written by `zarnik setup`. Run it again to change a value.\n"
      "ZARNIK_ENV=\"prod\"\nZARNIK_STATE_DIR=\"" +
          ConfigUnder(home_.Path()) + "/Zarnik/state" +
          "\"\nZARNIK_TIME_ZONE=\"Asia/Bangkok\"\nZARNIK_WHATSAPP_STORE=\"" +
          store_.Path() + "\"\n");
  // A failed read and a missing key are different results, so both are ruled out before the value
  // is used.
  Result<std::optional<std::string>> key = platform::SecretRead();
  ASSERT_TRUE(key.Ok());
  ASSERT_TRUE(key->has_value());
  EXPECT_EQ((*key)->size(), 44u);
  // Setup says where it saved the settings but must not show the key itself.
  EXPECT_EQ(r.out.find(**key), std::string::npos);

  // A second run keeps the key and every other setting.
  WriteAll(file, settings() + "ZARNIK_OUTPUT_FORMAT=json\n");
  // The line added above has no quotes and comes back with them, so setup reads the old file and
  // writes its values anew instead of leaving the text as it was.
  r = setup({}, "zarnik");
  EXPECT_EQ(r.status, 0) << r.err;
  // A missing key would give empty text here, which cannot equal the 44 characters kept from the
  // first run.
  EXPECT_EQ(platform::SecretRead()->value_or(""), **key);
  EXPECT_NE(settings().find("ZARNIK_OUTPUT_FORMAT=\"json\"\n"),
            std::string::npos);
}

TEST_F(SetupE2eTest, AKeyInAHandWrittenFileMovesToTheSecretStore) {
  const std::string key = kTestOutboxKey;
  // Setup has not run yet in this HOME, so the folder for the hand-written file has to be made
  // first.
  std::filesystem::create_directories(ConfigUnder(home_.Path()) + "/Zarnik");
  WriteAll(
      ConfigUnder(home_.Path()) + "/Zarnik/settings.env",
      "ZARNIK_OUTBOX_KEY=" + key + "\nZARNIK_SERVER=https://api.example\n");
  Ran r = setup({});
  EXPECT_EQ(platform::SecretRead()->value_or(""), key);
  // Only the key leaves the file; the server setting beside it stays and gains quotes.
  EXPECT_EQ(settings().find("ZARNIK_OUTBOX_KEY"), std::string::npos);
  EXPECT_NE(settings().find("ZARNIK_SERVER=\"https://api.example\""),
            std::string::npos);
  // The server is not there, so the health check fails and says so.
  EXPECT_EQ(r.status, 1);
  // The file was already rewritten by now: saving is step 2 and the checks are step 3, so a failed
  // check does not undo what was saved.
  EXPECT_NE(r.out.find(
                "\nSetup is not finished: fix the lines marked FAIL and run zk "
                "setup again.\n"),
            std::string::npos);
}

TEST_F(SetupE2eTest, StoresThatCannotBeRead) {
  // The folder `none` does not exist, so this is the case of WhatsApp not being installed, not of
  // access being refused.
  Ran r = RunProgram("zk",
                     {"setup", "--store", dir_ / "none/ChatStorage.sqlite",
                      "--time-zone", "UTC"},
                     env());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Step 1 of 5: finding WhatsApp on this computer\n");
  EXPECT_EQ(r.err,
            "WhatsApp is not on this computer yet.\n"
            "  1. Install WhatsApp from the App Store.\n"
            "  2. Open it and link it to your phone: on the phone, WhatsApp > "
            "Settings > Linked Devices > Link a Device.\n"
            "  3. Wait until your chats appear, then run: zk setup\n");
  // The store is looked for before anything is saved, so a failed first step leaves no settings
  // behind.
  EXPECT_FALSE(std::filesystem::exists(ConfigUnder(home_.Path()) +
                                       "/Zarnik/settings.env"));

  // Without Full Disk Access: run as an unprivileged user, who cannot search
  // the store's folder (root reads everything).
  if (access("/usr/bin/setpriv", X_OK) != 0) {
    // The missing-store half above has already been checked by now; only the refused-access half
    // is skipped.
    GTEST_SKIP() << "no setpriv to run the program as another user";
  }
  // Mode 0700 shuts the other user out of the store's folder, while 0755 on HOME still lets that
  // user look inside it. The refusal then comes from the store and not from HOME.
  chmod(dir_.Path().c_str(), 0700);
  chmod(home_.Path().c_str(), 0755);
  std::map<std::string, std::string> e = env();
  // Changing the user needs root's rights. Clearing the groups drops the extra groups of the
  // calling user, which could otherwise still grant access. The new user must also be able to
  // reach the program in BinaryDir().
  std::vector<std::string> args = {
      "--reuid=65534",     "--regid=65534", "--clear-groups",
      BinaryDir() + "/zk", "setup",         "--store",
      store_.Path(),       "--time-zone",   "UTC"};
  Ran denied = RunProgramAt("/usr/bin/setpriv", args, e);
  EXPECT_EQ(denied.status, 1) << denied.err;
  EXPECT_EQ(
      denied.err,
      "macOS did not let this program read WhatsApp's chats.\n"
      "  1. Open System Settings > Privacy & Security > Full Disk Access.\n"
      "  2. Turn on the app you are typing in (Terminal).\n"
      "  3. Quit that app, open it again, then run: zk setup\n");
}

TEST_F(SetupE2eTest, ATypoNeverReplacesAStoreThatWorks) {
  // A working setup comes first, so there are settings that a bad path could spoil.
  ASSERT_EQ(setup({}).status, 0);
  const std::string before = settings();
  WriteAll(dir_ / "notes.txt", "not a store");
  struct Case {
    std::string store;
    std::string problem;
  };
  // The first path is caught as a folder. The second is an ordinary file, so it gets as far as
  // being opened and fails there; its expected text stops before the reason that follows.
  const Case cases[] = {
      {dir_.Path(), dir_.Path() + " is a folder; give the path of WhatsApp's "
                                  "ChatStorage.sqlite\n"},
      {dir_ / "notes.txt",
       dir_ / "notes.txt" +
           " is not a WhatsApp store that works (the WhatsApp store opens "
           "read-only: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store);
    Ran r = RunProgram(
        "zk", {"setup", "--store", c.store, "--time-zone", "UTC"}, env());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Step 1 of 5: finding WhatsApp on this computer\n");
    // rfind from position 0 can match only at the very start, so this tests a prefix; 0 means the
    // error begins with the expected words.
    EXPECT_EQ(r.err.rfind("zk setup: " + c.problem, 0), 0u) << r.err;
    // These runs ask for UTC while the saved zone is Asia/Bangkok, so even a file rewritten with
    // only the new zone would be noticed.
    EXPECT_EQ(settings(), before);
  }
}

// A name that is no time zone is refused as wrong usage, with status 2 and before step 1 prints.
// "Local" gets past that and fails only in the checks, with status 1.
TEST_F(SetupE2eTest, TimeZones) {
  Ran r = RunProgram(
      "zk", {"setup", "--store", store_.Path(), "--time-zone", "Mars/Base"},
      env());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "zk setup: --time-zone \"Mars/Base\" is not a time zone name; use "
            "one such "
            "as Asia/Jerusalem or America/New_York\nSee: zk help\n");
  r = RunProgram(
      "zk", {"setup", "--store", store_.Path(), "--time-zone", "Local"}, env());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.out.find("FAIL the settings to read WhatsApp are set: ZARNIK_TIME_ZONE "
                 "must be an IANA time zone name such as Asia/Bangkok, got "
                 "\"Local\"\n"),
      std::string::npos);
  r = RunProgram("zk", {"setup", "extra"}, env());
  EXPECT_EQ(r.err,
            "zk setup: does not take words, got \"extra\"\nSee: zk help\n");
}

// The test message question answered at a real terminal.
TEST_F(SetupE2eTest, TheTestMessageAtATerminal) {
  // The child gets the new terminal as its input, output and errors, so the program sees someone
  // there to ask. The parent reads the screen and types through `master`.
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    std::vector<std::string> envs;
    for (auto& [k, v] : env()) envs.push_back(k + "=" + v);
    // Without the leading plus this is the number in the ID of the chat added by SetUp.
    envs.push_back("ZARNIK_WHATSAPP_ACCOUNT=+15551234567");
    // execve passes on nothing but this list, and the fake shortcut needs a PATH to find sqlite3.
    envs.push_back("PATH=/usr/bin:/bin");
    std::vector<char*> envp;
    // These pointers lead into the strings of `envs`, so the list must be complete by now; adding
    // to it later could move the strings and leave the pointers stale.
    for (auto& s : envs) envp.push_back(s.data());
    envp.push_back(nullptr);
    const std::string bin = BinaryDir() + "/zk";
    std::vector<std::string> args = {bin,           "setup",       "--store",
                                     store_.Path(), "--time-zone", "UTC"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execve(bin.c_str(), argv.data(), envp.data());
    // Reached only if execve fails. The child is a copy of the test process, so it must leave at
    // once, without returning into the test or running its exit handlers.
    _exit(127);
  }
  std::string seen;
  bool answered = false;
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{master, POLLIN, 0};
    // The short wait lets the loop look at the deadline again even when the program prints
    // nothing.
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    // Once the program has ended and closed its side, Linux reports an error here and macOS an end
    // of file; both end the loop.
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
    // The search covers all text so far because the question may arrive split over two reads. It
    // stays in `seen` after the answer, so the flag keeps "Yes" from being typed again.
    if (!answered &&
        seen.find("press Return to skip): ") != std::string::npos) {
      (void)!write(master, "Yes\n", 4);
      answered = true;
    }
  }
  int status = 0;
  // Closing `master` first would hang up the terminal on a program that is still running.
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_EQ(WEXITSTATUS(status), 0) << seen;
  // The terminal turns each newline into a carriage return and a newline, so these checks look for
  // text within one line.
  EXPECT_NE(
      seen.find("Send it to your own number, +15551234567? Type yes and press "
                "Return (or press Return to skip): "),
      std::string::npos);
  EXPECT_NE(seen.find("Sending the test message to +15551234567."),
            std::string::npos);
  // This needs the full round: setup runs the fake shortcut, the shortcut adds a row, and setup
  // finds that row in the store.
  EXPECT_NE(seen.find("ok, the test message arrived at "), std::string::npos)
      << seen;
  EXPECT_NE(seen.find("Ready. Try:  zk wp waiting"), std::string::npos);
}

}  // namespace
}  // namespace zk::testing
