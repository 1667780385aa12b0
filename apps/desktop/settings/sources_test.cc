/*
 * Checks the settings file format, the order in which the sources are asked, and the path and host
 * tests. File tests work in a fresh temporary folder, and most lookup tests put an in-memory map
 * in place of the environment and a small function in place of the secret store. The expectations
 * tie the reader and the writer together: what WriteFile stores must come back the same through
 * ReadFile, and a refused or failed write must leave what was there before.
 */
#include "apps/desktop/settings/sources.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/support.h"

namespace zk::settings {
namespace {

using zk::testing::ReadAll;
using zk::testing::TempDir;
using zk::testing::WriteAll;

// from_environment stays false here, so a true value in a result was set by the wrapper under
// test.
Lookup mapLookup(std::map<std::string, std::string> m) {
  return [m = std::move(m)](const std::string& name) -> Value {
    auto it = m.find(name);
    if (it == m.end()) return {};
    return {it->second, true};
  };
}

// Stands for a store that answers: nullopt means that it has no such item. A store that fails is
// written out in its own test.
SecretReader secretOf(std::optional<std::string> v) {
  return [v]() -> Result<std::optional<std::string>> { return v; };
}

TEST(ReadFileTest, LinesNamesAndQuotes) {
  TempDir dir;
  // The comment line holds an "=" and must still be skipped. A lone quote is kept, the carriage
  // return before a line feed is trimmed, the later DUP wins, and the last line counts although no
  // line feed ends it.
  WriteAll(dir / "s.env",
           "  ZARNIK_ENV =  \"dev\" \n"
           "   # ZARNIK_SERVER=https://commented\n"
           "NO_EQUALS_HERE\n"
           "EMPTY=\"\"\n"
           "ONE=\"\n"
           "INNER=\"a\"b\"\r\n"
           "DUP=1\nDUP=2\n"
           "PLAIN = x=y");
  Result<Vars> v = ReadFile(dir / "s.env");
  ASSERT_TRUE(v.Ok());
  const Vars want = {{"ZARNIK_ENV", "dev"}, {"EMPTY", ""}, {"ONE", "\""},
                     {"INNER", "a\"b"},     {"DUP", "2"},  {"PLAIN", "x=y"}};
  EXPECT_EQ(*v, want);
}

TEST(ReadFileTest, MissingFileIsEmptyOtherErrorsPassOn) {
  TempDir dir;
  Result<Vars> v = ReadFile(dir / "none.env");
  ASSERT_TRUE(v.Ok());
  EXPECT_TRUE(v->empty());
  // A folder in place of the file makes the read fail with something other than a missing file,
  // which must not pass for empty settings.
  EXPECT_FALSE(ReadFile(dir.Path()).Ok());  // a folder cannot be read
}

TEST(WriteFileTest, SortedQuotedWithHeaderAndPrivateModes) {
  TempDir dir;
  const std::string path = dir / "Zarnik/settings.env";
  // The names are given out of order and the folder does not exist yet, so this covers both the
  // sorting and the making of the folder.
  ASSERT_TRUE(WriteFile(path, {{"B", "2"}, {"A", "1"}}).Ok());
  EXPECT_EQ(ReadAll(path),
            "# Written by `zarnik setup`. Run it again to change a value.\n"
            "A=\"1\"\nB=\"2\"\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits, which stat returns together with the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir / "Zarnik").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_NE(access((path + ".part").c_str(), F_OK), 0);
  // What was written reads back the same, quotes inside values included.
  ASSERT_TRUE(WriteFile(path, {{"Q", "say \"hi\""}, {"E", ""}}).Ok());
  // Inner quotes are written without escapes and survive because the reader takes off only the
  // outer pair. An empty value comes back as empty, not as missing.
  const Vars want = {{"Q", "say \"hi\""}, {"E", ""}};
  EXPECT_EQ(*ReadFile(path), want);
}

TEST(WriteFileTest, ALineFeedIsRefusedAndTheOldFileStays) {
  TempDir dir;
  const std::string path = dir / "settings.env";
  ASSERT_TRUE(WriteFile(path, {{"A", "1"}}).Ok());
  const std::string before = ReadAll(path);
  // Written as it is, this value would read back as A and a second setting B.
  EXPECT_FALSE(WriteFile(path, {{"A", "1\nB=2"}}).Ok());
  EXPECT_EQ(ReadAll(path), before);
}

TEST(WriteFileTest, AFailedRenameLeavesTheOldFile) {
  TempDir dir;
  const std::string path = dir / "settings.env";
  // A file cannot be renamed over a folder, so the write gets as far as its last step and fails
  // there. The entry inside keeps the folder from being empty.
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);  // a folder where the file goes
  ASSERT_EQ(mkdir((path + "/x").c_str(), 0700), 0);
  EXPECT_FALSE(WriteFile(path, {{"A", "1"}}).Ok());
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// Each row names the source that must win when several hold a value, and whether the result is
// marked as coming from the environment.
TEST(LookupTest, StackingOrder) {
  TempDir dir;
  const std::string file = dir / "settings.env";
  WriteAll(file,
           "ZARNIK_OUTPUT_FORMAT=json\nZARNIK_OUTBOX_KEY=file-key\n"
           "ZARNIK_ENV=dev\n");
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    std::optional<std::string> secret;
    const char* name;
    Value want;
  };
  // Blank values pass the question on, but a value that wins keeps its blanks, as " prod " does.
  // The secret store is asked for the outbox key alone: in the row for ZARNIK_ENV it holds a value
  // that must not appear.
  const Case cases[] = {
      {"blank env passes to the file",
       {{"ZARNIK_OUTPUT_FORMAT", "  "}},
       std::nullopt,
       "ZARNIK_OUTPUT_FORMAT",
       {"json", true}},
      {"env wins, untrimmed",
       {{"ZARNIK_ENV", " prod "}},
       std::nullopt,
       "ZARNIK_ENV",
       {" prod ", true, true}},
      {"secret store before file",
       {},
       "store-key",
       "ZARNIK_OUTBOX_KEY",
       {"store-key", true}},
      {"file when the store has none",
       {},
       std::nullopt,
       "ZARNIK_OUTBOX_KEY",
       {"file-key", true}},
      {"blank secret passes on",
       {},
       " ",
       "ZARNIK_OUTBOX_KEY",
       {"file-key", true}},
      {"env beats the store",
       {{"ZARNIK_OUTBOX_KEY", "env-key"}},
       "store-key",
       "ZARNIK_OUTBOX_KEY",
       {"env-key", true, true}},
      {"secret store only for the key",
       {},
       "store-key",
       "ZARNIK_ENV",
       {"dev", true}},
      {"absent everywhere", {}, std::nullopt, "ZARNIK_SERVER", {"", false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is the same for all rows; only the environment and the secret store change.
    Lookup l = WithFile(mapLookup(c.env), file, secretOf(c.secret));
    Value got = l(c.name);
    EXPECT_EQ(got.value, c.want.value);
    EXPECT_EQ(got.found, c.want.found);
    EXPECT_EQ(got.from_environment, c.want.from_environment);
  }
}

// A write under the lock takes away what killed writes left behind, and
// nothing else.
TEST(UpdateFileTest, LeftoverPartFilesGo) {
  TempDir dir;
  const std::string path = dir / "settings.env";
  // The first two are leftovers of this file under the old and the new naming. The other two must
  // stay: one only begins like a part file, and one belongs to another file.
  for (const char* f : {"settings.env.part", "settings.env.part-Ab12Cd",
                        "settings.env.partial", "other.env.part-Ab12Cd"}) {
    WriteAll(dir / f, "x");
  }
  // The settings file does not exist yet, so the change starts from an empty map and the file is
  // created.
  ASSERT_TRUE(UpdateFile(path, [](Vars& v) {
                v["ZARNIK_OUTPUT_FORMAT"] = "json";
              }).Ok());
  EXPECT_EQ(ParseFile(ReadAll(path)).at("ZARNIK_OUTPUT_FORMAT"), "json");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
    left.push_back(e.path().filename().string());
  }
  // A folder is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left,
            (std::vector<std::string>{"other.env.part-Ab12Cd", "settings.env",
                                      "settings.env.partial"}));
}

TEST(LookupTest, AFailingSecretStoreIsPassedOverSilently) {
  TempDir dir;
  WriteAll(dir / "s.env", "ZARNIK_OUTBOX_KEY=file-key\n");
  // The failing store must not hide the key in the file, and its error does not reach the caller.
  Lookup l = WithFile(mapLookup({}), dir / "s.env",
                      []() -> Result<std::optional<std::string>> {
                        return Error::New("no bus");
                      });
  EXPECT_EQ(l("ZARNIK_OUTBOX_KEY").value, "file-key");
}

TEST(LookupTest, TheFileIsReadAfreshAndAnUnreadableFileIsNotFound) {
  TempDir dir;
  const std::string file = dir / "s.env";
  // The null reader stands for a setup without a secret store.
  Lookup l = WithFile(mapLookup({{"ZARNIK_ENV", ""}}), file, nullptr);
  EXPECT_FALSE(l("ZARNIK_ENV").found);
  WriteAll(file, "ZARNIK_ENV=ci\n");
  // The Lookup made before the file existed now finds the value, so nothing was kept from the
  // first call.
  EXPECT_EQ(l("ZARNIK_ENV").value, "ci");
  // The path is a folder, so reading fails. The result must be a plain not found, without the
  // blank that the environment held.
  Lookup broken =
      WithFile(mapLookup({{"ZARNIK_ENV", " "}}), dir.Path(), nullptr);
  Value v = broken("ZARNIK_ENV");
  EXPECT_FALSE(v.found);
  EXPECT_EQ(v.value, "");
}

TEST(LookupTest, InstallerDefaultsOnlyForTheDownloadAddress) {
  TempDir dir;
  const std::string defaults = dir / "installer-defaults.env";
  WriteAll(defaults,
           "ZARNIK_DOWNLOAD_ADDRESS=https://from.installer/zarnik\n"
           "ZARNIK_ENV=prod\n");
  // The file also sets ZARNIK_ENV, which must stay not found: only the download address may come
  // from here.
  Lookup l = WithInstallerDefaults(mapLookup({}), defaults);
  EXPECT_EQ(l("ZARNIK_DOWNLOAD_ADDRESS").value,
            "https://from.installer/zarnik");
  EXPECT_FALSE(l("ZARNIK_ENV").found);
  Lookup set = WithInstallerDefaults(
      mapLookup({{"ZARNIK_DOWNLOAD_ADDRESS", "https://mine/zarnik"}}),
      defaults);
  EXPECT_EQ(set("ZARNIK_DOWNLOAD_ADDRESS").value, "https://mine/zarnik");
  // A missing defaults file is no error and leaves the address unset.
  Lookup missing = WithInstallerDefaults(mapLookup({}), dir / "none.env");
  EXPECT_FALSE(missing("ZARNIK_DOWNLOAD_ADDRESS").found);
}

TEST(LookupTest, InstallerDefaultsFileComesFromTheEnvironment) {
  EXPECT_EQ(InstallerDefaultsFile(mapLookup({})),
            "/usr/local/share/zarnik/installer-defaults.env");
  // The path is trimmed like other values, so the blanks around it do not become part of the file
  // name.
  EXPECT_EQ(InstallerDefaultsFile(
                mapLookup({{"ZARNIK_INSTALLER_DEFAULTS", " /tmp/x.env "}})),
            "/tmp/x.env");
}

TEST(PathTest, Inside) {
  struct Case {
    const char* dir;
    const char* path;
    bool want;
  };
  // Paths are cleaned before they are compared, so "/a/state/../b" counts as "/a/b" and falls
  // outside. "/a/state-old" shares the beginning but not the folder, and a relative path does not
  // match a rooted one.
  const Case cases[] = {
      {"/a/state", "/a/state", true},
      {"/a/state", "/a/state/x", true},
      {"/a/state/", "/a/state//x/", true},
      {"/a/state", "/a/state-old", false},
      {"/a/state", "/a", false},
      {"/a/state", "/a/state/../b", false},
      {"/a/state", "state/x", false},
      {"rel", "/rel/x", false},
      {"rel", "rel/x", true},
      {"/", "/anything", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dir) + " " + c.path);
    EXPECT_EQ(Inside(c.dir, c.path), c.want);
  }
}

TEST(PathTest, OnThisComputer) {
  for (const char* yes : {"localhost", "127.0.0.1", "127.5.5.5", "::1"}) {
    EXPECT_TRUE(OnThisComputer(yes)) << yes;
  }
  for (const char* no :
       {"LOCALHOST", "10.0.0.1", "example.com", "", "128.0.0.1", "::2"}) {
    EXPECT_FALSE(OnThisComputer(no)) << no;
  }
}

TEST(PathTest, InstalledPathsUnderTheConfigurationFolder) {
  TempDir home;
  const char* old = std::getenv("HOME");
  // Copied because setenv may invalidate the pointer from getenv.
  const std::string saved = old ? old : "";
  setenv("HOME", home.Path().c_str(), 1);
  // Otherwise a value from the machine running the test could move the configuration folder out of
  // the temporary home.
  unsetenv("XDG_CONFIG_HOME");
  Result<Installed> in = InstalledPaths();
  ASSERT_TRUE(in.Ok());
  // The helper names the configuration folder under this home, so the test does not spell out its
  // location.
  const std::string own = zk::testing::ConfigUnder(home.Path()) + "/Zarnik";
  EXPECT_EQ(in->dir, own);
  EXPECT_EQ(in->file, own + "/settings.env");
  EXPECT_EQ(in->state_dir, own + "/state");
  EXPECT_EQ(in->whatsapp_store,
            home /
                "Library/Group Containers/"
                "group.net.whatsapp.WhatsApp.shared/ChatStorage.sqlite");
  // HOME is shared by the whole process and later tests may read it.
  setenv("HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace zk::settings
