/*
 * Tests version comparison and release decoding directly, and Fetch and Download against a local
 * HTTP server. FetchTest holds that server and helpers that register a release.json or an
 * installer under "/z"; a test registers its answers first and then calls the code with base().
 * Tests that need several answers for one path start a fresh server for each. The download tests
 * also look at the system's temporary folder, to see what is kept and what is removed.
 */
#include "apps/desktop/features/update/update.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/sha256.h"
#include "tests/support/http_server.h"

namespace zk::update {
namespace {

TEST(VersionTest, ParseAndNewer) {
  EXPECT_TRUE(Parse("0.2.13"));
  // A plus sign and leading zeros are accepted: this reads as 1, 2, 3.
  EXPECT_TRUE(Parse("+1.02.3"));
  // Too few parts, too many, a letter, a minus sign, a suffix, nothing at all, an empty middle
  // part and a leading space. Parse refuses suffixes; only Newer cuts them off, and only from the
  // running version.
  for (const char* bad : {"0.2", "0.2.13.1", "0.2.x", "0.2.-1", "0.2.13-rc1",
                          "", "1..2", " 1.2.3"}) {
    EXPECT_FALSE(Parse(bad)) << bad;
  }
  EXPECT_TRUE(Newer("0.2.14", "0.2.13"));
  // Fails if versions are compared as text, where "9" sorts after "13".
  EXPECT_TRUE(Newer("0.2.13", "0.2.9"));
  EXPECT_FALSE(Newer("0.2.13", "0.2.13"));
  // A pre-release counts as its final version, so the final one is not offered to it.
  EXPECT_FALSE(Newer("0.2.13", "0.2.13-rc.1"));
  EXPECT_TRUE(Newer("0.2.14", "0.2.13-rc.1"));
  EXPECT_TRUE(Newer("0.0.1", "dev"));
  // An offer with two parts is unreadable and thus not newer, though 1 is greater than 0.
  EXPECT_FALSE(Newer("1.0", "0.2.13"));
  EXPECT_FALSE(Newer("0.1.99", "0.2.0"));
}

TEST(ReleaseTest, LenientDecoding) {
  Result<Release> r = DecodeRelease(
      R"({"VERSION":"0.2.14","File":"zarnik-0.2.14.pkg","bytes":5,"sha256":null,"extra":[1],"signed":true} trailing)");
  ASSERT_TRUE(r.Ok()) << r.Error().Message();
  EXPECT_EQ(r->version, "0.2.14");
  EXPECT_EQ(r->file, "zarnik-0.2.14.pkg");
  EXPECT_EQ(r->bytes, 5);
  // The null was skipped, so the default stays. Decoding succeeds all the same, since completeness
  // is checked elsewhere.
  EXPECT_EQ(r->sha256, "");
  EXPECT_TRUE(r->is_signed);
  EXPECT_FALSE(DecodeRelease(R"({"signed":"yes"})").Ok());
  EXPECT_FALSE(DecodeRelease(R"({"bytes":"5"})").Ok());
  EXPECT_FALSE(DecodeRelease(R"({"bytes":1.5})").Ok());
  EXPECT_FALSE(DecodeRelease("not json").Ok());
  EXPECT_TRUE(InstallerName("zarnik_0.2-14.pkg"));
  // Each name breaks one rule: a path, a folder, the case of the ending, an ending with no name, a
  // wrong ending and a space.
  for (const char* bad :
       {"../x.pkg", "a/b.pkg", "x.PKG", ".pkg", "x.pkg.zip", "x y.pkg"}) {
    EXPECT_FALSE(InstallerName(bad)) << bad;
  }
  // The first text has the right length but the wrong case, the second the right letters but one
  // too few.
  EXPECT_FALSE(IsSha256Hex(std::string(64, 'A')));
  EXPECT_FALSE(IsSha256Hex(std::string(63, 'a')));
}

// GoogleTest builds a new fixture for each test, so s_ starts without routes every time.
class FetchTest : public ::testing::Test {
 protected:
  void serve(const std::string& release, int status = 200) {
    s_.Server().Get("/z/release.json",
                    [=](const httplib::Request&, httplib::Response& res) {
                      res.status = status;
                      res.set_content(release, "application/json");
                    });
  }
  void installer(const std::string& bytes, int status = 200) {
    s_.Server().Get("/z/download/zarnik-0.2.14.pkg",
                    [=](const httplib::Request&, httplib::Response& res) {
                      res.status = status;
                      res.set_content(bytes, "application/octet-stream");
                    });
  }
  // A release that matches `bytes` exactly. Tests get a mismatch by serving something else, not by
  // changing this.
  Release release(const std::string& bytes) {
    return Release{"0.2.14", "zarnik-0.2.14.pkg",
                   static_cast<std::int64_t>(bytes.size()), Sha256Hex(bytes),
                   false};
  }
  std::string base() { return s_.Url() + "/z"; }
  zk::testing::HttpServer s_;
  const Context ctx_ = Context::Background();
  const std::chrono::milliseconds limit_{5000};
};

TEST_F(FetchTest, ReleaseChecks) {
  const std::string good =
      R"({"version":"0.2.14","file":"zarnik-0.2.14.pkg","bytes":9,"sha256":")" +
      std::string(64, 'a') + R"("})";
  serve(good);
  Result<Release> r = Fetch(ctx_, limit_, base());
  ASSERT_TRUE(r.Ok()) << r.Error().Message();
  EXPECT_EQ(r->bytes, 9);
}

TEST_F(FetchTest, BadReleases) {
  struct Case {
    std::string body;
    const char* want_start;
  };
  const std::string sum = std::string(64, 'a');
  const std::string needs = "/release.json needs a version such as 0.2.8";
  // The first five decode but are incomplete: a version suffix, a path as file name, size 0, no
  // size, an upper-case digest. The last has a wrong type and fails earlier, in decoding, so its
  // message differs.
  const Case cases[] = {
      {R"({"version":"0.2.14-rc1","file":"z.pkg","bytes":9,"sha256":")" + sum +
           "\"}",
       needs.c_str()},
      {R"({"version":"0.2.14","file":"a/z.pkg","bytes":9,"sha256":")" + sum +
           "\"}",
       needs.c_str()},
      {R"({"version":"0.2.14","file":"z.pkg","bytes":0,"sha256":")" + sum +
           "\"}",
       needs.c_str()},
      {R"({"version":"0.2.14","file":"z.pkg","sha256":")" + sum + "\"}",
       needs.c_str()},
      {R"({"version":"0.2.14","file":"z.pkg","bytes":9,"sha256":")" +
           std::string(64, 'A') + "\"}",
       needs.c_str()},
      {R"({"version":"0.2.14","signed":"yes"})",
       "/release.json is not a release: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    zk::testing::HttpServer one;
    one.Server().Get("/z/release.json",
                     [&](const httplib::Request&, httplib::Response& res) {
                       res.set_content(c.body, "application/json");
                     });
    Result<Release> r = Fetch(ctx_, limit_, one.Url() + "/z");
    ASSERT_FALSE(r.Ok());
    // rfind from position 0 tests that the message starts with the text; what follows the start is
    // left open.
    EXPECT_EQ(r.Error().Message().rfind(one.Url() + "/z" + c.want_start, 0), 0u)
        << r.Error().Message();
  }
  // The body is valid JSON but incomplete, so this also shows that the status is judged before the
  // body.
  serve("{}", 404);
  EXPECT_EQ(Fetch(ctx_, limit_, base()).Error().Message(),
            base() + "/release.json answered 404 Not Found");
}

TEST_F(FetchTest, ASlowAnswerIsCutByTheLimit) {
  s_.Server().Get("/z/release.json",
                  [](const httplib::Request&, httplib::Response& res) {
                    std::this_thread::sleep_for(std::chrono::seconds(3));
                    res.set_content("{}", "application/json");
                  });
  const auto start = std::chrono::steady_clock::now();
  Result<Release> r = Fetch(ctx_, std::chrono::milliseconds(300), base());
  EXPECT_FALSE(r.Ok());
  // Two seconds lie between the limit of 0.3 and the server's 3, so passing means the limit ended
  // the call and not the answer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(FetchTest, DownloadChecksSizeAndDigest) {
  const std::string bytes(100000, 'p');
  installer(bytes);
  Result<std::string> path = Download(ctx_, limit_, base(), release(bytes));
  ASSERT_TRUE(path.Ok()) << path.Error().Message();
  EXPECT_EQ(std::filesystem::file_size(*path), bytes.size());
  const auto dir = std::filesystem::path(*path).parent_path();
  EXPECT_EQ(dir.filename().string().rfind("zarnik-update-", 0), 0u);
  // Masking with perms::all leaves the permission bits, which must be exactly 0700: nothing for
  // group or others.
  EXPECT_EQ(
      std::filesystem::status(dir).permissions() & std::filesystem::perms::all,
      std::filesystem::perms::owner_all);
  // Download leaves the folder to its caller on success, so the test cleans up.
  std::filesystem::remove_all(dir);
}

TEST_F(FetchTest, MismatchesLeaveNothingBehind) {
  const std::string bytes(1000, 'p');
  // Lists the download folders present now. It runs before and after, and the lists must be equal.
  const auto before = [] {
    std::vector<std::string> d;
    for (const auto& e : std::filesystem::directory_iterator(
             std::filesystem::temp_directory_path())) {
      if (e.path().filename().string().rfind("zarnik-update-", 0) == 0)
        d.push_back(e.path());
    }
    return d;
  };
  const auto had = before();
  // One byte too many, one too few, and the right length with other content: the first two are
  // caught by size, the third only by the digest.
  for (const std::string& served :
       {bytes + "x", bytes.substr(1), std::string(1000, 'q')}) {
    zk::testing::HttpServer one;
    one.Server().Get("/z/download/zarnik-0.2.14.pkg",
                     [&](const httplib::Request&, httplib::Response& res) {
                       res.set_content(served, "application/octet-stream");
                     });
    Result<std::string> r =
        Download(ctx_, limit_, one.Url() + "/z", release(bytes));
    ASSERT_FALSE(r.Ok());
    EXPECT_TRUE(r.Error().Is(ErrMismatch)) << r.Error().Message();
  }
  // The body is the right installer, so size and digest would pass and only the status makes this
  // fail.
  installer(bytes, 500);
  Result<std::string> r = Download(ctx_, limit_, base(), release(bytes));
  EXPECT_EQ(
      r.Error().Message(),
      base() +
          "/download/zarnik-0.2.14.pkg answered 500 Internal Server Error");
  EXPECT_EQ(before(), had);
}

}  // namespace
}  // namespace zk::update
