/*
 * Runs the platform layer against the real system: child processes, paths taken from the
 * environment, files written whole, readability checks and the secret store. Tests that need files
 * work in a folder under the temporary directory whose name ends in the process id, and they
 * remove it at the end. Environment variables and the read fault hook belong to the whole process,
 * so the tests that change them put them back before they finish. The secret store test is skipped
 * unless ZK_TEST_SECRET_SERVICE is set.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/files.h"

namespace zk::platform {
namespace {

using namespace std::chrono_literals;

TEST(ChildTest, CollectsBothStreamsInArrivalOrderWithoutAShell) {
  Result<ChildResult> r =
      RunChild({"/bin/sh", "-c", "echo out; echo err >&2; echo out2; exit 3"},
               ChildInput::kEmpty, ChildOutput::kCollect,
               Context::Background().WithTimeout(10s));
  ASSERT_TRUE(r.Ok()) << r.Error().Message();
  // With kCollect both streams share one pipe, so "err" keeps its place between the two lines of
  // standard output. A pipe for each stream would lose that order.
  EXPECT_EQ(r->output, "out\nerr\nout2\n");
  // A non-zero exit is still an Ok result. An Error means the program could not be started or
  // waited for.
  EXPECT_EQ(r->exit_code, 3);
  EXPECT_FALSE(r->timed_out);
  // Arguments reach the program as they are: nothing is interpreted.
  r = RunChild({"/bin/echo", "$HOME", "a;b", "*"}, ChildInput::kEmpty,
               ChildOutput::kCollect, Context::Background());
  ASSERT_TRUE(r.Ok());
  // A shell would have expanded $HOME, ended the command at the semicolon and matched * against
  // file names.
  EXPECT_EQ(r->output, "$HOME a;b *\n");
}

TEST(ChildTest, StandardInputIsEmpty) {
  Result<ChildResult> r =
      RunChild({"/bin/cat"}, ChildInput::kEmpty, ChildOutput::kCollect,
               Context::Background());
  ASSERT_TRUE(r.Ok());
  // kEmpty puts /dev/null on standard input, so cat meets the end of file at once. This context
  // sets no deadline, so a cat waiting for input would hang the test.
  EXPECT_EQ(r->output, "");
  EXPECT_EQ(r->exit_code, 0);
}

TEST(ChildTest, KilledAtTheDeadlineWithWhatItStarted) {
  const auto start = std::chrono::steady_clock::now();
  // With kEmpty the shell leads a process group of its own, and the kill goes to that group, so it
  // reaches the background sleep as well as the one in front.
  Result<ChildResult> r =
      RunChild({"/bin/sh", "-c", "sleep 30 & sleep 30"}, ChildInput::kEmpty,
               ChildOutput::kCollect, Context::Background().WithTimeout(300ms));
  ASSERT_TRUE(r.Ok());
  // Passing the deadline is reported in the result, not as an Error.
  EXPECT_TRUE(r->timed_out);
  // The bound is far above 300 ms to allow for a slow machine, and far below the 30 s that waiting
  // for either sleep would take.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(ChildTest, AProgramThatCannotStartIsAnError) {
  Result<ChildResult> r =
      RunChild({"/nonexistent/program"}, ChildInput::kEmpty,
               ChildOutput::kCollect, Context::Background());
  // The exec fails in the child, after the fork. Its errno comes back through a close-on-exec
  // pipe, which is how this becomes an Error instead of exit code 127.
  ASSERT_FALSE(r.Ok());
  EXPECT_NE(r.Error().Message().find("/nonexistent/program"),
            std::string::npos);
}

TEST(PathsTest, ConfigDirFollowsXdgThenHome) {
  const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
  const char* old_home = std::getenv("HOME");
  // The values are copied because setenv and unsetenv may invalidate what getenv returned. From
  // here on the old pointers serve only to tell a variable that was set from one that was not.
  const std::string saved_xdg = old_xdg ? old_xdg : "";
  const std::string saved_home = old_home ? old_home : "";
  setenv("HOME", "/home/ann", 1);
  unsetenv("XDG_CONFIG_HOME");
#if defined(__APPLE__)
  // macOS has one place, whatever XDG_CONFIG_HOME says.
  EXPECT_EQ(*ConfigDir(), "/home/ann/Library/Application Support");
  setenv("XDG_CONFIG_HOME", "/x/conf", 1);
  EXPECT_EQ(*ConfigDir(), "/home/ann/Library/Application Support");
#else
  EXPECT_EQ(*ConfigDir(), "/home/ann/.config");
  setenv("XDG_CONFIG_HOME", "/x/conf", 1);
  EXPECT_EQ(*ConfigDir(), "/x/conf");
  // A relative path is an error; it does not fall back to $HOME/.config.
  setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_FALSE(ConfigDir().Ok());
#endif
  unsetenv("XDG_CONFIG_HOME");
  // An empty HOME counts as an unset one.
  setenv("HOME", "", 1);
  EXPECT_FALSE(ConfigDir().Ok());
  EXPECT_FALSE(HomeDir().Ok());
  // A variable that was unset is unset again, since setting it to an empty string would leave a
  // different environment for later tests.
  old_xdg ? setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1)
          : unsetenv("XDG_CONFIG_HOME");
  old_home ? setenv("HOME", saved_home.c_str(), 1) : unsetenv("HOME");
}

TEST(PathsTest, SystemZoneIsThePartAfterZoneinfo) {
  const std::string dir = std::filesystem::temp_directory_path() /
                          ("zk-zone-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string link = dir + "/localtime";
  // The target need not exist, because SystemZone reads only the text of the link. Here
  // "zoneinfo/" starts at offset 17, and the zone is what follows its 9 characters.
  std::filesystem::create_symlink("/var/db/timezone/zoneinfo/Asia/Bangkok",
                                  link);
  EXPECT_EQ(SystemZone(link), "Asia/Bangkok");
  // create_symlink fails on a name that exists, so the first link has to go.
  std::filesystem::remove(link);
  std::filesystem::create_symlink("/etc/elsewhere", link);
  EXPECT_EQ(SystemZone(link), "");
  EXPECT_EQ(SystemZone(dir + "/missing"), "");
  std::filesystem::remove_all(dir);
}

TEST(PathsTest, ExecutablePathIsAbsoluteAndResolved) {
  Result<std::string> p = ExecutablePath();
  ASSERT_TRUE(p.Ok());
  EXPECT_EQ((*p)[0], '/');
  // Resolving a path that is already resolved changes nothing, so equality shows that no symbolic
  // link or dot part is left in it.
  EXPECT_EQ(std::filesystem::canonical(*p).string(), *p);
}

// Runs only inside a private Secret Service (the test script starts one);
// never against the developer's own key ring.
TEST(WriteFileWholeTest, PlacesTheFileWholeAndLeavesNoPartBehind) {
  namespace fs = std::filesystem;
  // One row for each pairing of a placing with the target present or absent. Only kNeverReplace
  // over an existing file fails, and it must leave the old content.
  struct Case {
    Placing placing;
    bool exists_before;
    bool fails_as_taken;
    std::string content_after;
  };
  const Case cases[] = {
      {Placing::kReplace, false, false, "new"},
      {Placing::kReplace, true, false, "new"},
      {Placing::kNeverReplace, false, false, "new"},
      {Placing::kNeverReplace, true, true, "old"},
  };
  for (const Case& c : cases) {
    const fs::path dir =
        fs::temp_directory_path() / ("zk-write-" + std::to_string(getpid()));
    // Each case starts from an empty folder, so the count of entries below sees only what this
    // case wrote.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "f").string();
    if (c.exists_before) {
      ASSERT_TRUE(WriteFileWhole(path, "old", Placing::kReplace).Ok());
    }
    Result<void> w = WriteFileWhole(path, "new", c.placing);
    // Only ErrFileExists counts as taken. Any other failure gives false here and is caught by this
    // check in the last row, or by the next one in the others.
    EXPECT_EQ(!w.Ok() && w.Error().Is(ErrFileExists), c.fails_as_taken)
        << (w.Ok() ? "ok" : w.Error().Message());
    EXPECT_EQ(w.Ok(), !c.fails_as_taken);
    Result<std::string> now = ReadWholeFile(path);
    ASSERT_TRUE(now.Ok());
    EXPECT_EQ(*now, c.content_after);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, kPrivateFileMode);
    // Only the file itself is left in the folder.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
        1);
    fs::remove_all(dir);
  }
}

TEST(WriteFileWholeTest, AFolderAtTheNameFailsAndLeavesNoPartBehind) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("zk-write-dir-" + std::to_string(getpid()));
  fs::remove_all(dir);
  // A file cannot be renamed over a folder, so the write fails at its last step, when the part
  // file is already complete and has to be cleaned up.
  fs::create_directories(dir / "f" / "x");
  Result<void> w =
      WriteFileWhole((dir / "f").string(), "new", Placing::kReplace);
  ASSERT_FALSE(w.Ok());
  EXPECT_NE(w.Error().Message().find("rename"), std::string::npos);
  // The one entry left is the folder "f" itself.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

// What killed writes left ("<name>.part-" and six characters) goes, of
// one file or of all; other files stay.
TEST(RemoveLeftPartsTest, OnlyPartFiles) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("zk-parts-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Two names only look like parts: "item.part-short" has five characters after the marker, not
  // six, and ".part-abcdef" has no file name before it.
  for (const char* name :
       {"cursor.json", "cursor.json.part-a1B2c3", "item.part-zzzzzz",
        "item.part-short", "settings.env.part-XyZ123", ".part-abcdef"}) {
    std::ofstream(dir / name) << "x";
  }
  // With a name given, only the parts of that file go; the call below without one takes the parts
  // of every file.
  RemoveLeftParts(dir.string(), "settings.env");
  EXPECT_FALSE(fs::exists(dir / "settings.env.part-XyZ123"));
  EXPECT_TRUE(fs::exists(dir / "item.part-zzzzzz"));
  RemoveLeftParts(dir.string());
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) {
    left.push_back(e.path().filename().string());
  }
  // A directory iterator gives no fixed order.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".part-abcdef", "cursor.json",
                                            "item.part-short"}));
  fs::remove_all(dir);
}

// The system's answer for a path, injected where the system itself cannot
// be made to refuse (macOS's privacy protection).
TEST(CheckReadableTest, EachAnswer) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("zk-readable-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "file") << "x";
  EXPECT_EQ(CheckReadable((dir / "file").string()), Readable::kFile);
  EXPECT_EQ(CheckReadable((dir / "none").string()), Readable::kMissing);
  // A missing folder on the way counts as missing, just as a missing last name does.
  EXPECT_EQ(CheckReadable((dir / "none/deeper").string()), Readable::kMissing);
  EXPECT_EQ(CheckReadable(dir.string()), Readable::kFolder);
  for (int err : {EPERM, EACCES}) {
    // A non-zero answer from the hook takes the place of the stat call, so this readable file is
    // reported as refused.
    read_fault_for_tests = [err](const std::string&) { return err; };
    EXPECT_EQ(CheckReadable((dir / "file").string()), Readable::kRefused);
  }
  // EIO is neither a missing path, a folder nor a refusal, so it ends as kUnusable, the one answer
  // that fills in the reason.
  read_fault_for_tests = [](const std::string&) { return EIO; };
  std::string why;
  EXPECT_EQ(CheckReadable((dir / "file").string(), &why), Readable::kUnusable);
  EXPECT_EQ(why, std::strerror(EIO));
  // The hook is global and would fail every later check in this process.
  read_fault_for_tests = nullptr;
  fs::remove_all(dir);
}

TEST(SecretStoreTest, SaveReadReplaceDelete) {
  if (!std::getenv("ZK_TEST_SECRET_SERVICE")) {
    GTEST_SKIP() << "no private Secret Service for this run";
  }
  // Clears what an earlier run may have left, so that the first read finds nothing.
  ASSERT_TRUE(SecretDelete().Ok());
  Result<std::optional<std::string>> r = SecretRead();
  ASSERT_TRUE(r.Ok()) << r.Error().Message();
  // No stored secret is an Ok result holding an empty optional, which keeps it apart from a store
  // that failed.
  EXPECT_FALSE(r->has_value());
  ASSERT_TRUE(SecretSave("first").Ok());
  // The second save meets an existing item and must replace it, not fail or add another.
  ASSERT_TRUE(SecretSave("second").Ok());
  r = SecretRead();
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r->value_or(""), "second");
  ASSERT_TRUE(SecretDelete().Ok());
  ASSERT_TRUE(SecretDelete().Ok());  // a missing item is no error
  r = SecretRead();
  ASSERT_TRUE(r.Ok());
  EXPECT_FALSE(r->has_value());
}

}  // namespace
}  // namespace zk::platform
