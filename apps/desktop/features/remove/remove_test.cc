/*
 * Tests the folder guard and removal on temporary folders, and the report parsing on fixed text;
 * the removal script itself is never run.
 */
#include "apps/desktop/features/remove/remove.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/support.h"

namespace zk::remove {
namespace {

using zk::testing::TempDir;

TEST(OwnFolderTest, TheGuard) {
  TempDir dir;
  // Each path breaks one of the guard's rules, such as a dot segment, a trailing slash, a
  // lower-case name, a parent that is the root or a double slash. The refusal needs no folder on
  // disk.
  for (const std::string& bad :
       {std::string("relative/Zarnik"), dir / "a/../Zarnik", dir / "Zarnik/",
        dir / "./Zarnik", dir / "zarnik", dir / "Other", std::string("/Zarnik"),
        std::string("/"), std::string(""), "/" + dir.Path() + "/Zarnik"}) {
    SCOPED_TRACE(bad);
    Result<bool> r = OwnFolder(bad);
    ASSERT_FALSE(r.Ok());
    EXPECT_NE(r.Error().Message().find(
                  "is not Zarnik's own folder, so it was left alone"),
              std::string::npos);
  }
  EXPECT_EQ(*OwnFolder(dir / "Zarnik"), false);  // not there
  // Nested folders and a file make the removal recursive.
  std::filesystem::create_directories(dir / "Zarnik/state/outbox");
  zk::testing::WriteAll(dir / "Zarnik/settings.env", "x");
  EXPECT_EQ(*OwnFolder(dir / "Zarnik"), true);
  EXPECT_FALSE(std::filesystem::exists(dir / "Zarnik"));
  EXPECT_TRUE(std::filesystem::exists(dir.Path()));
}

TEST(ReportTest, LinesAndWhatWasNotReached) {
  // Covers padding around a line, a known word with a foreign target, and an unknown word with a
  // known target. zarnik.desktop comes twice, and its last word, "absent", wins.
  Done d = ParseReport(
      "removed /usr/local/share/zarnik\n  forgot com.quendrovik.zarnik "
      "\nnoise\n"
      "removed /etc/passwd\ngone /usr/local/bin/zk\nunknown zarnik.desktop\n"
      "absent zarnik.desktop\n");
  EXPECT_EQ(d, (Done{{"/usr/local/share/zarnik", "removed"},
                     {"com.quendrovik.zarnik", "forgot"},
                     {"zarnik.desktop", "absent"}}));
  EXPECT_EQ(NotReached(d), (std::vector<std::string>{"/usr/local/bin/zk",
                                                     "/usr/local/bin/zarnik"}));
  EXPECT_EQ(NotReached({}),
            std::vector<std::string>(std::begin(kTargets), std::end(kTargets)));
}

}  // namespace
}  // namespace zk::remove
