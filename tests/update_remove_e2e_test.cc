// update and remove through the built program. Nothing here touches
// /usr/local, the real key ring or the real home: the installer and the
// removal run through fake commands, and the one run of the real removal
// script happens in a private mount namespace with /usr/local and /usr/sbin
// replaced by folders of the test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "absl/strings/str_format.h"
#include "common/sha256.h"
#include "platform/platform.h"
#include "tests/support/http_server.h"
#include "tests/support/support.h"

namespace zk::testing {
namespace {

// WriteAll creates a file without execute permission, so the mode is set afterwards.
void script(const std::string& path, const std::string& body) {
  WriteAll(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

// Surrounds a copy of the program with a local download server and a fake installer. offer() sets
// what release.json says, served_ can change the body that is sent, and install() decides how the
// installer behaves. Tests change these between runs, and the handlers read them anew at each
// request.
class UpdateE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A copy of the program that a fake installer can replace.
    std::filesystem::copy_file(BinaryDir() + "/zarnik", dir_ / "zarnik");
    chmod((dir_ / "zarnik").c_str(), 0755);
    installer_ = std::string(50000, 'i');
    s_.Server().Get("/z/release.json",
                    [this](const httplib::Request&, httplib::Response& res) {
                      res.set_content(release_, "application/json");
                    });
    s_.Server().Get("/z/download/zarnik-0.2.14.pkg",
                    [this](const httplib::Request&, httplib::Response& res) {
                      // Handlers run on the server's threads while the test reads the count, so it
                      // is atomic.
                      ++downloads_;
                      // With served_ empty the promised installer is sent. Setting it changes the
                      // body while release.json still gives the size and sum of installer_.
                      res.set_content(served_.empty() ? installer_ : served_,
                                      "application/octet-stream");
                    });
    offer("0.2.14", installer_.size(), Sha256Hex(installer_));
    // The fake installer keeps what it got and puts a new program in place.
    install(0, "0.2.14");
  }
  // Takes size and sum separately from the content, so a test can describe a body that is served
  // elsewhere. The file name stays the same whatever the version, because the handlers answer at
  // that path.
  void offer(const std::string& version, std::size_t bytes,
             const std::string& sum) {
    release_ = absl::StrFormat(
        R"({"version":"%s","file":"zarnik-0.2.14.pkg","bytes":%d,"sha256":"%s","signed":true})",
        version, bytes, sum);
  }
  // Writes a shell script that takes the place of the real installer. It stores its arguments one
  // per line, copies the package (its third argument), puts a tiny program answering with
  // `answers` in place of zarnik, and exits with `status`. The replacement happens whatever the
  // status is. The new program is written beside the old one and moved over it, as writing into
  // the file of a running program can fail.
  void install(int status, const std::string& answers) {
    script(dir_ / "install",
           "printf '%s\\n' \"$@\" > '" + dir_ / "install-args" +
               "'\ncp \"$3\" '" + dir_ / "installed.pkg" +
               "'\nprintf '#!/bin/sh\\necho zarnik " + answers + "\\n' > '" +
               dir_ / "new" + "'\nchmod 755 '" + dir_ / "new" + "'\nmv '" +
               dir_ / "new" + "' '" + dir_ / "zarnik" + "'\nexit " +
               std::to_string(status) + "\n");
  }
  // Runs the copy, not the built program, because the fake installer replaces the file it finds at
  // that path.
  Ran update(const std::vector<std::string>& args) {
    return RunProgramAt(dir_ / "zarnik", args,
                        {{"HOME", home_.Path()},
                         {"ZARNIK_DOWNLOAD_ADDRESS", s_.Url() + "/z/"},
                         {"ZARNIK_INSTALL_COMMAND", dir_ / "install"}});
  }
  TempDir home_, dir_;
  HttpServer s_;
  std::string installer_, release_, served_;
  std::atomic<int> downloads_{0};
};

// Interrupts an update in the middle of its download and checks the exit status, the message, the
// emptied temporary folder, and that the installer was not started.
TEST_F(UpdateE2eTest, AnInterruptedDownloadLeavesNothingBehind) {
  // An installer that trickles in: 64 KiB, then a pause, many times over.
  const std::size_t size = 64 * 1024 * 100;
  // The sum is right for the complete body, so nothing but the interruption can make this update
  // fail.
  offer("0.2.14", size, Sha256Hex(std::string(size, 's')));
  s_.Server().Get(
      "/slow/download/zarnik-0.2.14.pkg",
      [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(
            size, "application/octet-stream",
            [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
              // The first piece goes out at once, so the partial file appears quickly. The other
              // 99 each wait 100 ms, which stretches the download to about 10 s.
              if (offset > 0) usleep(100 * 1000);
              const std::string piece(64 * 1024, 's');
              // The size is exactly 100 pieces of 64 KiB, so whole pieces end right at the
              // promised length. A failed write returns false and ends the transfer.
              return sink.write(piece.data(), piece.size());
            });
      });
  s_.Server().Get("/slow/release.json",
                  [this](const httplib::Request&, httplib::Response& res) {
                    res.set_content(release_, "application/json");
                  });
  std::filesystem::create_directories(dir_ / "tmp");
  const std::string bin = dir_ / "zarnik";
  // `/` binds tighter than `+`, so each path is joined before it is appended to its setting.
  // TMPDIR sends the download to a folder that the test can watch.
  std::vector<std::string> envs = {
      "PATH=/usr/bin:/bin", "HOME=" + home_.Path(),
      "ZARNIK_DOWNLOAD_ADDRESS=" + s_.Url() + "/slow",
      "ZARNIK_INSTALL_COMMAND=" + dir_ / "install", "TMPDIR=" + dir_ / "tmp"};
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  // The test needs the pid to send a signal while the program runs, which RunProgramAt does not
  // give.
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv = {const_cast<char*>(bin.c_str()),
                               const_cast<char*>("update"), nullptr};
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    dup2(err[1], 2);
    close(err[0]);
    execve(bin.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // While this copy of the writing end is open, the read loop below could not reach its end.
  close(err[1]);
  // Once the download's folder holds part of the installer, interrupt.
  bool started = false;
  // At most 300 waits of 20 ms, about 6 s of sleeping. That is shorter than the whole download, so
  // a file found here is still incomplete.
  for (int i = 0; i < 300 && !started; ++i) {
    usleep(20000);
    for (const auto& e :
         std::filesystem::recursive_directory_iterator(dir_ / "tmp")) {
      started = started || (e.is_regular_file() && e.file_size() > 0);
    }
  }
  ASSERT_TRUE(started);
  // The signal that Ctrl-C sends.
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  std::string said;
  char buf[4096];
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) {
    said.append(buf, static_cast<std::size_t>(n));
  }
  close(err[0]);
  // The program must catch the signal and exit by itself; dying from it would also skip the
  // cleanup.
  ASSERT_TRUE(WIFEXITED(status));
  // 128 plus SIGINT, which is 2.
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_EQ(said,
            "zarnik update: interrupted; the partial download was removed and "
            "nothing was installed\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp"));
  // The fake installer writes this file whenever it runs, so its absence shows that it did not.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "install-args"));
}

TEST_F(UpdateE2eTest, NewestCheckAndAConfirmedUpdate) {
  // The built program calls itself 0.2.13, so this offer is nothing new. A change of the program's
  // version has to be carried into the messages and offers of these tests.
  offer("0.2.13", installer_.size(), Sha256Hex(installer_));
  Ran r = update({"update"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "You have zarnik 0.2.13, the newest version.\n");
  offer("0.2.14", installer_.size(), Sha256Hex(installer_));
  r = update({"update", "--check"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(
      r.out,
      "zarnik 0.2.14 is available, you have 0.2.13. To install it: zarnik "
      "update\n");
  // --check needs release.json alone; the handler of the package was not asked.
  EXPECT_EQ(downloads_, 0);
  r = update({"update"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "Downloaded zarnik 0.2.14 and checked it. macOS will ask for your Mac "
      "password to install it.\nupdated 0.2.13 -> 0.2.14\n");
  const std::string args = ReadAll(dir_ / "install-args");
  EXPECT_EQ(args.rfind("/usr/sbin/installer\n-pkg\n", 0), 0u);
  EXPECT_NE(args.find("/zarnik-0.2.14.pkg\n-target\n/\n"), std::string::npos);
  // The installer got the same bytes that the server sent.
  EXPECT_EQ(ReadAll(dir_ / "installed.pkg"), installer_);
  // The private folder with the installer is gone.
  std::string pkg = args.substr(26, args.find("\n-target") - 26);
  EXPECT_FALSE(
      std::filesystem::exists(std::filesystem::path(pkg).parent_path()));
}

// An update killed after its download (during the installer, say) leaves
// its folder; the next update removes it. Another program's stay.
TEST_F(UpdateE2eTest, AKilledUpdatesFolderGoesAtTheNextRun) {
  std::filesystem::create_directories(dir_ / "tmp/zarnik-update-Ab12Cd");
  WriteAll(dir_ / "tmp/zarnik-update-Ab12Cd/zarnik-0.2.14.pkg", "old");
  // Four characters after the prefix, not the six of the folder above, so it must not be taken for
  // a leftover of an update.
  std::filesystem::create_directories(dir_ / "tmp/zarnik-update-keep");
  offer("0.2.14", installer_.size(), Sha256Hex(installer_));
  install(0, "0.2.14");
  // update() does not set TMPDIR, so the environment is written out here.
  Ran r = RunProgramAt(dir_ / "zarnik", {"update"},
                       {{"HOME", home_.Path()},
                        {"ZARNIK_DOWNLOAD_ADDRESS", s_.Url() + "/z/"},
                        {"ZARNIK_INSTALL_COMMAND", dir_ / "install"},
                        {"TMPDIR", dir_ / "tmp"}});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir_ / "tmp")) {
    left.push_back(e.path().filename().string());
  }
  // The leftover of the killed run is gone, and so is the folder this update made for itself.
  EXPECT_EQ(left, std::vector<std::string>{"zarnik-update-keep"});
}

// Goes through the failures one after another: a wrong program after installing, a failing
// installer, a damaged download, a missing address, a refused address and a stray word.
TEST_F(UpdateE2eTest, FailuresNameWhatWentWrong) {
  // The installer reports success but leaves a program that answers 0.2.13, so the failure is
  // found by asking the new program for its version.
  install(0, "0.2.13");
  Ran r = update({"update"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zarnik update: the installer finished, but " +
                       dir_ / "zarnik" +
                       " version says \"0.2.13\", not 0.2.14\n");
  // The fake installer has put a shell script in this place. Without the copy the next update()
  // would run that script instead of the program.
  std::filesystem::copy_file(BinaryDir() + "/zarnik", dir_ / "zarnik",
                             std::filesystem::copy_options::overwrite_existing);
  // The program put in place answers correctly this time, so the exit status alone has to make the
  // update fail.
  install(1, "0.2.14");
  r = update({"update"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "zarnik update: the installer did not finish (exit status 1); you "
            "still have 0.2.13\n");
  std::filesystem::copy_file(BinaryDir() + "/zarnik", dir_ / "zarnik",
                             std::filesystem::copy_options::overwrite_existing);
  // One byte too many: 50,001 are served where release.json promises 50,000, and the sum differs
  // too.
  served_ = installer_ + "!";
  r = update({"update"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      "zarnik update: the download of zarnik-0.2.14.pkg does not have the "
      "size and SHA-256 that release.json gives, so it was deleted and "
      "nothing was installed\n");
  // The same call without ZARNIK_DOWNLOAD_ADDRESS.
  r = RunProgramAt(dir_ / "zarnik", {"update"}, {{"HOME", home_.Path()}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "zarnik update: no download address is set. Install the newest "
            "installer from the Zarnik guide, or run: zarnik set download "
            "ADDRESS\n");
  r = RunProgramAt(dir_ / "zarnik", {"update"},
                   {{"HOME", home_.Path()},
                    {"ZARNIK_DOWNLOAD_ADDRESS", "http://example.com/z"}});
  EXPECT_EQ(
      r.err,
      "zarnik update: ZARNIK_DOWNLOAD_ADDRESS must be an https address, got "
      "\"http://example.com/z\", in the environment. Fix it there: unset "
      "ZARNIK_DOWNLOAD_ADDRESS, or give it an https address\n");
  // Wrong use gives status 2; the failed updates above give 1.
  r = update({"update", "now"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(
      r.err,
      "zarnik update: does not take words, got \"now\"\nSee: zarnik help\n");
}

// Sets up something to remove, a settings folder and a stored key, and replaces the commands that
// would reach the system with scripts that record how they were called. The program deletes the
// folder and key by itself, while everything under /usr/local is left to the remove command, whose
// report it turns into sentences.
class RemoveE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This check has to come before SecretSave: the tests store and delete a real secret, so they
    // need a secret service set apart for them.
    if (!std::getenv("ZK_TEST_SECRET_SERVICE")) {
      GTEST_SKIP() << "no private Secret Service for this run";
    }
    std::filesystem::create_directories(own() + "/state");
    WriteAll(own() + "/settings.env", "ZARNIK_ENV=prod\n");
    // Saved from the test process. The program finds the same key because env() passes on the
    // session bus address.
    ASSERT_TRUE(platform::SecretSave("a-key").Ok());
    // Each report line is a word and the thing it concerns. The default uses all four words:
    // removed and absent for paths, forgot and unknown for installer records.
    fakeRemove(
        "removed /usr/local/share/zarnik\nforgot com.quendrovik.zarnik\n"
        "unknown zarnik.desktop\nremoved /usr/local/bin/zk\n"
        "absent /usr/local/bin/zarnik\n",
        0);
    // Listing the shortcut's name makes the program treat the shortcut as still present.
    script(dir_ / "shortcuts", "echo 'Zarnik Send'\n");
    script(dir_ / "open",
           "printf '%s\\n' \"$@\" > '" + dir_ / "opened" + "'\n");
  }
  std::string own() { return ConfigUnder(home_.Path()) + "/Zarnik"; }
  // Makes a remove command that runs nothing. It stores the script text it was given as its third
  // argument in `script` and the first two in `shell`, then prints `report` and exits with
  // `status`. The report is used as a printf format inside single quotes, so it must contain
  // neither a percent sign nor a quote.
  void fakeRemove(const std::string& report, int status) {
    script(dir_ / "remove", "printf '%s' \"$3\" > '" + dir_ / "script" +
                                "'\necho \"$1 $2\" > '" + dir_ / "shell" +
                                "'\nprintf '" + report + "'\nexit " +
                                std::to_string(status) + "\n");
  }
  std::map<std::string, std::string> env() {
    std::map<std::string, std::string> e = {
        {"HOME", home_.Path()},
        {"ZARNIK_REMOVE_COMMAND", dir_ / "remove"},
        {"ZARNIK_SHORTCUTS_COMMAND", dir_ / "shortcuts"},
        {"ZARNIK_OPEN_COMMAND", dir_ / "open"}};
    // RunProgram passes on nothing by itself, and without these the program could not reach the
    // secret service. Unset ones are left out, not passed as empty.
    for (const char* pass : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"}) {
      if (const char* v = std::getenv(pass)) e[pass] = v;
    }
    return e;
  }
  Ran remove(const std::vector<std::string>& args,
             const std::string& input = "", const std::string& name = "zk") {
    std::vector<std::string> a = {"remove"};
    a.insert(a.end(), args.begin(), args.end());
    return RunProgram(name, a, env(), input);
  }
  // The text shown before the question, with the line under the own folder filled in by the
  // caller. Tests compare whole outputs, so every space and line break counts.
  std::string description(const std::string& own_state) {
    return "This takes Zarnik off this Mac. It removes:\n  " + own() +
           "\n      " + own_state +
           "\n  /usr/local/bin/zarnik and /usr/local/bin/zk\n      the program "
           "and its "
           "short name\n  /usr/local/share/zarnik\n      the shortcut file and "
           "the "
           "download address the installer put there\n  the installer's "
           "records "
           "com.quendrovik.zarnik and zarnik.desktop\nIt does not touch "
           "WhatsApp or "
           "any chat, or files you saved yourself, such as waiting.csv.\n";
  }
  const std::string tail_ =
      "It cannot delete the Zarnik Send shortcut: macOS gives no command for "
      "that. If "
      "the shortcut is still there at the end, it opens the Shortcuts app and "
      "says what "
      "to click.\nmacOS asks for your Mac password once.\n";
  TempDir home_, dir_;
};

TEST_F(RemoveE2eTest, DryRunAndDeclining) {
  Ran r = remove({"--dry-run"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            description("your settings, the record of sends and the outbox") +
                tail_ + "Nothing was removed: --dry-run.\n");
  // A capital letter, an empty line and the end of input all decline, as nothing but yes is taken
  // for consent. Declining is not an error, so the status stays 0.
  for (const char* answer : {"Yes\n", "\n", ""}) {
    r = remove({}, answer);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              description("your settings, the record of sends and the outbox") +
                  tail_ +
                  "\nType yes to remove Zarnik: Nothing was removed.\n");
  }
  EXPECT_TRUE(std::filesystem::exists(own()));
  // The fake command writes this file whenever it runs, so neither the dry run nor the refusals
  // got that far.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "script"));
}

TEST_F(RemoveE2eTest, RemovesWhenTheAnswerIsYes) {
  Ran r = remove({}, "yes\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // The last part follows the default report line by line: forgot becomes a removed record,
  // unknown becomes a record that is not there, and absent becomes a path that is not there.
  EXPECT_EQ(
      r.out,
      description("your settings, the record of sends and the outbox") + tail_ +
          "\nType yes to remove Zarnik: Removed " + own() +
          "\nRemoved /usr/local/share/zarnik\nRemoved the installer's record "
          "com.quendrovik.zarnik\nNo installer's record zarnik.desktop, "
          "nothing to "
          "remove\nRemoved /usr/local/bin/zk\nNo /usr/local/bin/zarnik, "
          "nothing to "
          "remove\n\nZarnik is off this Mac. Still yours to do:\n  1. Delete "
          "the "
          "Zarnik Send shortcut. Shortcuts is open now: click All Shortcuts, "
          "hold "
          "Control and click Zarnik Send, choose Delete.\n  2. If you switched "
          "on "
          "Full Disk Access for Terminal only for Zarnik, switch it off: "
          "System "
          "Settings, Privacy & Security, Full Disk Access.\nWhatsApp and your "
          "chats "
          "were not touched. Files you saved yourself, such as waiting.csv, "
          "are "
          "yours to delete.\n");
  // The fake command deletes nothing, so the folder and the key were removed by the program
  // itself.
  EXPECT_FALSE(std::filesystem::exists(own()));
  EXPECT_FALSE(platform::SecretRead()->has_value());
  // The command is handed a shell, -c and the script as one argument, which is why fakeRemove
  // finds the text in $3.
  EXPECT_EQ(ReadAll(dir_ / "shell"), "/bin/sh -c\n");
  EXPECT_NE(ReadAll(dir_ / "script")
                .find("/usr/sbin/pkgutil --forget zarnik.desktop"),
            std::string::npos);
  // Opened by application name, since the listing still showed the shortcut.
  EXPECT_EQ(ReadAll(dir_ / "opened"), "-a\nShortcuts\n");
}

TEST_F(RemoveE2eTest, AScriptThatStopsHalfway) {
  // The report stops before /usr/local/bin/zarnik. Things without a line count as not removed, and
  // those reported absent or unknown count as done.
  fakeRemove(
      "absent /usr/local/share/zarnik\nunknown com.quendrovik.zarnik\n"
      "unknown zarnik.desktop\nremoved /usr/local/bin/zk\n",
      1);
  Ran r = remove({"--yes"}, "", "zk");
  EXPECT_EQ(r.status, 1);
  // The command was typed as zk, but zk is already gone, so the advice has to name zarnik, which
  // is still there.
  EXPECT_EQ(r.err,
            "zk remove: macOS did not finish removing the program (exit status "
            "1).\nNot removed: /usr/local/bin/zarnik\nTo finish, run: zarnik "
            "remove\n");
  // sudo refused: nothing reached, and the name the user typed.
  fakeRemove("", 1);
  // Here zk was not removed, so the advice keeps the name that was typed. With an empty report all
  // five things are listed.
  r = remove({"--yes"}, "", "zk");
  EXPECT_EQ(r.status, 1);
  // The first attempt already deleted the own folder, so a repeated run must accept that it is
  // missing.
  EXPECT_NE(r.out.find("No " + own() + ", nothing to remove\n"),
            std::string::npos);
  EXPECT_EQ(
      r.err,
      "zk remove: macOS did not finish removing the program (exit status 1).\n"
      "Not removed: /usr/local/share/zarnik, the installer's record "
      "com.quendrovik.zarnik, the installer's record zarnik.desktop, "
      "/usr/local/bin/zk, /usr/local/bin/zarnik\nTo finish, run: zk remove\n");
}

TEST_F(RemoveE2eTest, FoldersOutsideTheOwnFolderStay) {
  std::filesystem::create_directories(dir_ / "elsewhere");
  auto e = env();
  // A state folder may be set to any place; one outside own() can hold files that are not the
  // program's.
  e["ZARNIK_STATE_DIR"] = dir_ / "elsewhere";
  Ran r = RunProgram("zk", {"remove", "--yes"}, e);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(
      r.out.find("It leaves " + dir_ / "elsewhere" +
                 " in place: that folder is outside Zarnik's own folder.\n"),
      std::string::npos);
  // The words after the path, with the space before them and the line feed, are 20 characters, so
  // this cuts out exactly the last line.
  EXPECT_EQ(r.out.substr(r.out.size() - (dir_ / "elsewhere").size() - 20),
            dir_ / "elsewhere" + " was left in place.\n");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "elsewhere"));
}

// The real removal script, with every absolute path it names inside a
// private mount namespace.
TEST_F(RemoveE2eTest, TheRealScriptInAPrivateRoot) {
  // Tries whether a mount namespace can be made at all, which usually needs privileges.
  if (std::system("unshare -m true 2>/dev/null") != 0) {
    GTEST_SKIP() << "no private mount namespaces here";
  }
  // Plays the part of /usr: its local and sbin folders are later mounted over the real ones.
  const std::string root = dir_ / "root";
  std::filesystem::create_directories(root + "/local/bin");
  std::filesystem::create_directories(root + "/local/share/zarnik");
  std::filesystem::create_directories(root + "/sbin");
  WriteAll(root + "/local/bin/zarnik", "program");
  std::filesystem::create_symlink("zarnik", root + "/local/bin/zk");
  WriteAll(root + "/local/share/zarnik/installer-defaults.env", "x");
  // A file beside the program's own, to show that the script removes named things and not the
  // whole folder.
  WriteAll(root + "/local/keep", "not ours");
  // Logs each call and fails when asked about zarnik.desktop, so one record is known and the other
  // is not. All other calls succeed.
  script(root + "/sbin/pkgutil",
         "echo \"$@\" >> '" + root +
             "/pkgutil.log'\n"
             "[ \"$1 $2\" = '--pkg-info zarnik.desktop' ] && exit 1\nexit 0\n");
  // The order matters. Mounts are made private first, so the two binds do not spread outside this
  // namespace. set -e stops at a failed mount, so the removal cannot go on to the real /usr/local.
  // exec then runs the command that was passed in.
  script(dir_ / "inner", "set -e\nmount --make-rprivate /\nmount --bind '" +
                             root + "/local' /usr/local\nmount --bind '" +
                             root + "/sbin' /usr/sbin\nexec \"$@\"\n");
  // Takes the place of the fake from SetUp: the program's arguments go through unchanged, and the
  // exec chain returns the script's own exit status.
  script(dir_ / "remove", "exec unshare -m '" + dir_ / "inner" + "' \"$@\"\n");
  Ran r = remove({"--yes"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(
                "\nRemoved /usr/local/share/zarnik\nRemoved the installer's "
                "record com.quendrovik.zarnik\nNo installer's record "
                "zarnik.desktop, nothing to remove\nRemoved /usr/local/bin/zk\n"
                "Removed /usr/local/bin/zarnik\n"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(std::filesystem::exists(root + "/local/share/zarnik"));
  EXPECT_FALSE(std::filesystem::exists(root + "/local/bin/zarnik"));
  // exists() follows links and would be false for a zk whose target is gone, so the link itself is
  // asked for.
  EXPECT_FALSE(std::filesystem::is_symlink(root + "/local/bin/zk"));
  EXPECT_TRUE(std::filesystem::exists(root + "/local/keep"));
  // Each record is looked up first, and forget is called just for the one that was found.
  EXPECT_EQ(ReadAll(root + "/pkgutil.log"),
            "--pkg-info com.quendrovik.zarnik\n--forget com.quendrovik.zarnik\n"
            "--pkg-info zarnik.desktop\n");
  // Run again: everything reports as not there.
  std::filesystem::create_directories(own());
  // The fake pkgutil keeps no memory and would still find the first record, so the checks below
  // look at the paths.
  r = remove({"--yes"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("No /usr/local/share/zarnik, nothing to remove\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("No /usr/local/bin/zarnik, nothing to remove\n"),
            std::string::npos);
}

}  // namespace
}  // namespace zk::testing
