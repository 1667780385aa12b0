// The parts of scripts/release-macos.sh that run anywhere: its argument
// checks, the release.json it writes (read back by update's own decoder)
// and the check that the program links nothing outside macOS.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "apps/desktop/command-line/version.h"
#include "apps/desktop/features/update/update.h"
#include "common/sha256.h"
#include "tests/support/support.h"

namespace zk::testing {
namespace {

// Runs the release script under bash as a process of its own and judges it by its exit status, its
// error text and the file it writes. One test hands the script a made-up package and reads the
// result back with the program's own decoder; the others check that bad arguments end with status
// 2 and a library outside macOS with status 1.
const std::string kScript =
    std::string(ZK_SOURCE_DIR) + "/scripts/release-macos.sh";

// Bash is given the script as its first argument, so the file needs no execute permission.
Ran release(const std::vector<std::string>& args,
            std::map<std::string, std::string> env = {}) {
  std::vector<std::string> all = {kScript};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgramAt("/bin/bash", all, env);
}

TEST(ReleaseScriptTest, WritesTheReleaseJsonThatUpdateReads) {
  TempDir dir;
  const std::string pkg =
      dir / (std::string("zarnik-") + desktop::version + ".pkg");
  // Plain bytes will do for a package here: its size and hash are what the JSON must repeat.
  WriteAll(pkg, std::string(100000, 'p'));
  Ran r = release({"--release-json", pkg, "--version", desktop::version,
                   "--out", dir / "out"});
  ASSERT_EQ(r.status, 0) << r.err;
  Result<update::Release> rel =
      update::DecodeRelease(ReadAll(dir / "out/release.json"));
  ASSERT_TRUE(rel.Ok()) << rel.Error().Message();
  EXPECT_EQ(rel->version, desktop::version);
  EXPECT_EQ(rel->file, std::string("zarnik-") + desktop::version + ".pkg");
  EXPECT_EQ(rel->bytes, 100000);
  EXPECT_EQ(rel->sha256, Sha256Hex(std::string(100000, 'p')));
}

TEST(ReleaseScriptTest, RefusesBadArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // The version is checked before the address: 99.0.0 comes without an address too, yet the
  // complaint is about the version. Cases for later checks therefore pass the true one.
  const std::string v = desktop::version;
  const Case cases[] = {
      {{"--version", "1.0"}, "--version must be such as 0.2.14, got '1.0'"},
      {{"--version", "99.0.0"}, "is not the program's own version"},
      {{"--version", v}, "--download-address must be an https address"},
      {{"--version", v, "--download-address", "http://example.com"},
       "--download-address must be an https address"},
      {{"--version", v, "--colour"}, "unknown argument: --colour"},
      {{"--release-json", "/nonexistent.pkg", "--version", v},
       "no package at /nonexistent.pkg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    Ran r = release(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

TEST(ReleaseScriptTest, LibrariesOutsideMacOSFailTheRelease) {
  TempDir dir;
  // Takes the place of otool: a heading line with its first argument, then the libraries. libs
  // becomes printf's format inside single quotes, which turns the written escapes into tabs and
  // line breaks, so it must hold no quote or percent sign.
  const auto otool = [&](const std::string& libs) {
    WriteAll(dir / "otool", "#!/bin/sh\necho \"$1:\"\nprintf '" + libs + "'\n");
    chmod((dir / "otool").c_str(), 0755);
  };
  const std::vector<std::string> args = {"--version", desktop::version,
                                         "--download-address",
                                         "https://guide.example/zarnik"};
  const std::map<std::string, std::string> env = {
      {"OTOOL", dir / "otool"}, {"ZK_CHECK_LINKS_ONLY", "/bin/sh"}};
  otool(
      "\\t/usr/lib/libSystem.B.dylib (x)\\n"
      "\\t/System/Library/Frameworks/Security.framework/Security (x)\\n");
  EXPECT_EQ(release(args, env).status, 0);
  otool(
      "\\t/usr/lib/libc++.1.dylib (x)\\n"
      "\\t/opt/homebrew/opt/icu4c/lib/libicuuc.74.dylib (x)\\n");
  Ran r = release(args, env);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("/opt/homebrew/opt/icu4c/lib/libicuuc.74.dylib"),
            std::string::npos);
  // The allowed libc++ stands in the same list and must not be blamed.
  EXPECT_EQ(r.err.find("libc++"), std::string::npos);
}

}  // namespace
}  // namespace zk::testing
