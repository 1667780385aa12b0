// The built program under both names: help, version, dispatch refusals,
// option refusals and the two set commands, with exact output and status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "tests/support/support.h"

namespace zk::testing {
namespace {

// Runs the built program and compares its output, error text and exit status with the expected
// strings. A new fixture with its own temporary home is made for each test, and zk() passes that
// home on through env_, so the runs inside one test share a settings file and a later run sees
// what an earlier one saved. The set tests then read the file back through settingsFile(). Status
// 2 stands for words or values that are refused, status 1 for work that failed or a saved value
// that the environment overrides.
class CliTest : public ::testing::Test {
 protected:
  // Passes env_ as it is at the moment of the call, so a test can change the map between two runs.
  // The name picks which of the two program names is started.
  Ran zk(const std::vector<std::string>& args, const std::string& name = "zk") {
    return RunProgram(name, args, env_);
  }
  // Holds only while env_ has no XDG_CONFIG_HOME, which moves the settings elsewhere; the test
  // that sets it builds its own paths.
  std::string settingsFile() const {
    return ConfigUnder(home_.Path()) + "/Zarnik/settings.env";
  }
  TempDir home_;
  // Must stay below home_: members are initialised in the order of declaration, and this
  // initialiser already reads home_.Path().
  std::map<std::string, std::string> env_{{"HOME", home_.Path()}};
};

// The help texts as written down, with "zarnik " shown as the name called.
std::string helpAs(const std::string& file, const std::string& name) {
  std::string text =
      ReadAll(std::string(ZK_SOURCE_DIR) + "/tests/testdata/" + file);
  if (name == "zarnik") return text;
  std::string out;
  // Copies the text piece by piece, with `at` as the start of what is not yet copied. For "zarnik
  // wp" and the name zk, the first hit is at 0, "zk " is added, `at` becomes 7, and the next
  // search finds nothing, so "wp" is added and the loop ends.
  for (std::size_t at = 0;;) {
    // The space belongs to the search word: it leaves "instead of zarnik." as it is, which the
    // main help must say under either name.
    std::size_t hit = text.find("zarnik ", at);
    if (hit == std::string::npos) {
      out += text.substr(at);
      break;
    }
    out += text.substr(at, hit - at) + name + " ";
    // Seven is the length of "zarnik " with its space; the space was put back by the line above.
    at = hit + 7;
  }
  return out;
}

TEST_F(CliTest, MainHelpUnderBothNames) {
  // Extra words after --help are ignored here, whereas "wp --help x" is refused in
  // DispatchRefusals.
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                               {"help"},
                                               {"--help", "extra", "words"},
                                               {"-h"},
                                               {"wp"},
                                               {"wp", "-help"}}) {
    for (const char* name : {"zk", "zarnik"}) {
      SCOPED_TRACE(name);
      Ran r = zk(args, name);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out, helpAs("main-help.txt", name));
    }
  }
  Ran r = zk({});
  // These pieces are written out here, so they do not depend on helpAs or the text file. This one
  // also fixes the spacing: the shorter name is put in without padding the column again.
  EXPECT_NE(r.out.find("  zk wp waiting            who is waiting"),
            std::string::npos);
  EXPECT_NE(r.out.find("see zk help settings.\n"), std::string::npos);
  EXPECT_NE(r.out.find("\nShort name: type zk instead of zarnik.\n"),
            std::string::npos);
  // rfind with position 0 can match only at the very start, so this is a prefix test that does not
  // search the rest. The tests below use the same form.
  EXPECT_EQ(r.out.rfind("Zarnik reads", 0), 0u);
}

TEST_F(CliTest, SettingsHelp) {
  for (const char* name : {"zk", "zarnik"}) {
    Ran r = zk({"help", "settings"}, name);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, helpAs("settings-help.txt", name));
  }
  Ran r = zk({"help", "settings"});
  EXPECT_NE(r.out.find("what zk set format saves\n"), std::string::npos);
}

TEST_F(CliTest, VersionIsTheProductWordWhateverTheName) {
  for (const char* name : {"zk", "zarnik"}) {
    Ran r = zk({"version"}, name);
    EXPECT_EQ(r.status, 0);
    // The first word stays zarnik even when the program is called as zk, unlike in the help texts
    // and refusals.
    EXPECT_EQ(r.out, "zarnik 0.2.13\n");
  }
}

TEST_F(CliTest, DispatchRefusals) {
  struct Case {
    std::vector<std::string> args;
    // Only the first line of the error; the loop adds the "See: zk help" line that each of these
    // refusals ends with.
    const char* err;
  };
  // Words that are refused are quoted back joined by one space. In the quoted text a tab is shown
  // as a backslash and t, while the accented letter stays as typed.
  const Case cases[] = {
      {{"version", "x", "y"}, "zk version: does not take words, got \"x y\""},
      {{"help", "settings", "more"},
       "zk help: the only topic is settings, got \"settings more\""},
      {{"help", "foo"}, "zk help: the only topic is settings, got \"foo\""},
      {{"set"}, "zk set: can set format or download, got \"\""},
      {{"set", "colour", "red"},
       "zk set: can set format or download, got \"colour red\""},
      {{"wp", "doctor", "--json"},
       "zk wp doctor: does not take words or options, got \"--json\""},
      {{"wp", "foo"}, "zk wp: \"foo\" is not a command"},
      {{"wp", "--help", "x"}, "zk wp: \"--help\" is not a command"},
      {{"demo"}, "zk: \"demo\" is not a command"},
      {{"demo", "foo"}, "zk: \"demo\" is not a command"},
      {{"--version"}, "zk: \"--version\" is not a command"},
      {{"h\u00e9\tllo"}, "zk: \"h\u00e9\\tllo\" is not a command"},
      {{"set", "format"},
       "zk set format: needs one of text, table, csv or json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    Ran r = zk(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(c.err) + "\nSee: zk help\n");
  }
  // Under the long name, both the start of the message and the command in the hint must change.
  Ran r = zk({"wp", "foo"}, "zarnik");
  EXPECT_EQ(r.err, "zarnik wp: \"foo\" is not a command\nSee: zarnik help\n");
}

TEST_F(CliTest, SetFormatSavesAndKeepsOtherValues) {
  WriteAll(home_ / "seed.env", "");
  // The word is trimmed and its case ignored, so " JSON " is saved as json.
  Ran r = zk({"set", "format", " JSON "});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Saved. Every zk wp list now prints json unless you add --text, "
            "--table, --csv or --json.\n");
  EXPECT_EQ(ReadAll(settingsFile()),
            "# Written by `zarnik setup`. Run it again to change a value.\n"
            "ZARNIK_OUTPUT_FORMAT=\"json\"\n");
  struct stat st {};
  ASSERT_EQ(stat(settingsFile().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: the owner may read and write,
  // nobody else may do anything.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The next run writes the file anew instead of editing it in place. The "# mine" comment goes,
  // ZARNIK_ENV is kept but loses the spaces around its equals sign, and csv gives way to table.
  WriteAll(settingsFile(),
           "# mine\nZARNIK_ENV = \"dev\"\nZARNIK_OUTPUT_FORMAT=csv\n");
  r = zk({"set", "format", "table"}, "zarnik");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadAll(settingsFile()),
            "# Written by `zarnik setup`. Run it again to change a value.\n"
            "ZARNIK_ENV=\"dev\"\nZARNIK_OUTPUT_FORMAT=\"table\"\n");
}

TEST_F(CliTest, SetFormatRefusals) {
  struct Case {
    std::vector<std::string> args;
    const char* problem;
  };
  // A word of blanks is a bad value, quoted back untrimmed, and not a missing one; a missing word
  // gets the "needs one of" message in DispatchRefusals.
  const Case cases[] = {
      {{"xml"}, "must be text, table, csv or json, got \"xml\""},
      {{"   "}, "must be text, table, csv or json, got \"   \""},
      {{"json", "csv"}, "takes one word, got \"json csv\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"set", "format"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Ran r = zk(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              std::string("zk set format: ") + c.problem + "\nSee: zk help\n");
  }
  // A refusal must come before anything is written, so after all three runs there is still no
  // settings file.
  EXPECT_NE(access(settingsFile().c_str(), F_OK), 0);
}

// A bad value in the environment is reported as the environment's, and a
// set command that the environment still overrides does not claim success.
TEST_F(CliTest, AdviceNamesTheEnvironmentWhenItHoldsTheValue) {
  // Stays in env_ for the following runs until it is erased near the end of the test.
  env_["ZARNIK_OUTPUT_FORMAT"] = "bogus";
  Ran r = zk({"wp", "count"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "zk: ZARNIK_OUTPUT_FORMAT is \"bogus\" in the environment, which "
            "is not text, table, csv or json. Fix it there: unset "
            "ZARNIK_OUTPUT_FORMAT, or set it to text\n");
  // The bad value stops wp count but not this command: it saves the word, then returns 1 because
  // the saved value would have no effect yet.
  r = zk({"set", "format", "text"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "zk set format: saved in the settings file, but "
            "ZARNIK_OUTPUT_FORMAT=\"bogus\" in the environment still wins "
            "over it; unset ZARNIK_OUTPUT_FORMAT for the saved value to "
            "count\n");
  env_["ZARNIK_DOWNLOAD_ADDRESS"] = "https://elsewhere.example";
  // Both variables are set now, and the message has to name the one that belongs to this setting.
  r = zk({"set", "download", "https://docs.example/zarnik"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("zk set download: saved in the settings file, but "
                        "ZARNIK_DOWNLOAD_ADDRESS=",
                        0),
            0u);
  env_.erase("ZARNIK_OUTPUT_FORMAT");
  env_.erase("ZARNIK_DOWNLOAD_ADDRESS");
  // With both variables gone the same kind of command succeeds. The file is searched rather than
  // compared whole, as it also holds the address saved above.
  r = zk({"set", "format", "json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadAll(settingsFile()).find("ZARNIK_OUTPUT_FORMAT=\"json\""),
            std::string::npos);
}

TEST_F(CliTest, SetFormatFailsWhenTheFileCannotBeWritten) {
  ASSERT_EQ(mkdir(ConfigUnder(home_.Path()).c_str(), 0700), 0);
  // A plain file in the place of the settings folder makes creating that folder fail for any user,
  // even root, whom permission bits would not stop.
  WriteAll(ConfigUnder(home_.Path()) + "/Zarnik",
           "a file where the folder goes");
  Ran r = zk({"set", "format", "json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("zk set format: ", 0), 0u);
}

TEST_F(CliTest, AFailedWriteOfWhatIsPrintedIsAFailure) {
  struct Case {
    std::vector<std::string> args;
    // The name the error starts with. It is the command without its topic, so "help settings"
    // reports as zk help, while "wp read --help" reports as zk wp read.
    std::string command;
  };
  const Case cases[] = {
      {{"version"}, "zk version"},
      {{"help"}, "zk help"},
      {{"help", "settings"}, "zk help"},
      {{"wp", "read", "--help"}, "zk wp read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // The shell only points standard output at the full device.
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" >/dev/full",
                                     BinaryDir() + "/zk"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Ran r = RunProgramAt("/bin/sh", args, env_);
    // Writes to /dev/full fail with "No space left on device". The program must notice that before
    // it exits, or it would report success for text nobody received.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              c.command + ": write /dev/stdout: No space left on device\n");
  }
}

TEST_F(CliTest, SettingsFoldersAreMadePrivateAllTheWayDown) {
  std::map<std::string, std::string> env = env_;
  // None of these folders exists yet, so the command has to create the whole chain itself.
  env["XDG_CONFIG_HOME"] = home_ / "x/a/b/config";
  Ran r = RunProgram("zk", {"set", "format", "table"}, env);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* dir :
       {"x", "x/a", "x/a/b", "x/a/b/config", "x/a/b/config/Zarnik"}) {
    SCOPED_TRACE(dir);
    struct stat st {};
    ASSERT_EQ(stat((home_ / dir).c_str(), &st), 0);
    // Each new level must be closed to others, not just the last one.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

TEST_F(CliTest, SetCommandsAtTheSameTimeKeepBothValues) {
  // Both commands change the same file, so one could write back an old copy and lose the other's
  // value. One round may miss the overlap; twenty make it likelier to show.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const std::string address =
        "https://example.com/dl" + std::to_string(round);
    Ran a, b;
    // The threads only read the fixture and each writes its own result, so they need no lock. Both
    // are joined before the first ASSERT, which may return early and must not leave a running
    // thread behind.
    std::thread one([&] { a = zk({"set", "format", "json"}); });
    std::thread two([&] { b = zk({"set", "download", address}); });
    one.join();
    two.join();
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    const std::string file = ReadAll(settingsFile());
    EXPECT_NE(file.find("ZARNIK_OUTPUT_FORMAT=\"json\"\n"), std::string::npos);
    EXPECT_NE(file.find("ZARNIK_DOWNLOAD_ADDRESS=\"" + address + "\"\n"),
              std::string::npos)
        << file;
    // The next round starts without a file again; otherwise the json line from this round could
    // hide a lost write.
    std::filesystem::remove(settingsFile());
  }
  // No temporary file is left behind.
  for (const auto& e : std::filesystem::directory_iterator(
           ConfigUnder(home_.Path()) + "/Zarnik")) {
    EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos);
  }
}

TEST_F(CliTest, SetDownload) {
  // The slash at the end is dropped before saving, as both the message and the file show.
  Ran r = zk({"set", "download", "https://guide.example/zarnik/"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Saved. zk update now looks for the newest version at "
            "https://guide.example/zarnik\n");
  EXPECT_NE(
      ReadAll(settingsFile())
          .find("ZARNIK_DOWNLOAD_ADDRESS=\"https://guide.example/zarnik\"\n"),
      std::string::npos);
  // Plain http is accepted for localhost, but the next run shows it refused for another host.
  r = zk({"set", "download", "http://localhost:8123"});
  EXPECT_EQ(r.status, 0);
  r = zk({"set", "download", "http://guide.example/zarnik"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "zk set download: must be an https address, got "
            "\"http://guide.example/zarnik\"\nSee: zk help\n");
  r = zk({"set", "download", "a", "b"});
  EXPECT_EQ(r.err,
            "zk set download: takes one address, got \"a b\"\nSee: zk help\n");
  r = zk({"set", "download"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("zk set download: needs the address of the Zarnik "
                        "guide you were given, such as https://",
                        0),
            0u);
}

TEST_F(CliTest, EnvironmentKeepsWinningAfterSetFormat) {
  // A valid value in the environment leads to status 1 as well when it differs from the saved one,
  // not only a bad one as in the test above.
  env_["ZARNIK_OUTPUT_FORMAT"] = "csv";
  Ran r = zk({"set", "format", "json"});
  EXPECT_EQ(r.status, 1);  // saved, but not what the next list prints
  EXPECT_EQ(r.out, "");
  // The word is in the file even though the command returned 1, so that status does not mean
  // nothing was saved.
  EXPECT_NE(ReadAll(settingsFile()).find("json"), std::string::npos);
}

}  // namespace
}  // namespace zk::testing
