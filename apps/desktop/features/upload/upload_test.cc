/*
 * Exercises the resumable upload client at three depths: answers built in memory go straight to
 * the functions that read them, a real development server takes and resumes whole files, and a
 * scripted HTTP server plays failures on demand. For the scripted server the fixture answers the
 * creation POST, and a test adds its PATCH and HEAD handlers before the upload that needs them.
 * Those handlers run on the server's threads, so what they record is checked after the upload call
 * returns. Expected messages are compared as text, so a change in the client's wording shows up
 * here.
 */
#include "apps/desktop/features/upload/upload.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/http.h"
#include "tests/support/dev_server.h"
#include "tests/support/http_server.h"

namespace zk::upload {
namespace {

using zk::testing::DevServer;
using zk::testing::HttpServer;
using zk::testing::ReadAll;

// A repeatable pattern that shows misplaced chunks. The product alone would repeat after 256
// bytes; adding i / 7 stretches the period to 1792, which divides neither 1 MiB nor 4 MiB, so
// neighbouring chunks differ. At i = 8 the byte is (1048 + 1) & 0xff = 25.
std::string bytes(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  return s;
}

std::string uploadID(const std::string& url) {
  // Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole text comes back as the
  // id. An absolute or relative Location therefore works too.
  return url.substr(url.rfind('/') + 1);
}

TEST(MetadataTest, SortedBase64Pairs) {
  // The pairs are listed out of order on purpose: the map sorts them. The values are 7, 9 and 2
  // bytes long in the sorted result, which covers base64 endings with two, no and one padding
  // sign.
  EXPECT_EQ(EncodeMetadata({{"sha256", "ab"},
                            {"filetype", "audio/wav"},
                            {"filename", "a b.wav"}}),
            "filename YSBiLndhdg==,filetype YXVkaW8vd2F2,sha256 YWI=");
  EXPECT_EQ(EncodeMetadata({}), "");
}

platform::HttpResponse answer(long status, std::string offset) {
  platform::HttpResponse r;
  r.status = status;
  r.status_line = "HTTP/1.1 " + std::to_string(status);
  // An empty offset means no header at all, as in the 410 row, rather than a header with an empty
  // value.
  if (!offset.empty()) r.headers.emplace_back("Upload-Offset", offset);
  return r;
}

// A PATCH of 100 bytes at 1000 and a HEAD, against the answers a server may
// give: the offset must move, by no more than the bytes sent, and be a plain
// decimal that fits.
TEST(TusAnswersTest, OffsetsAreCheckedAgainstWhatWasSent) {
  const std::string url = "https://h/up/1";
  // One answer is read both as a PATCH's and as a HEAD's. 1100 is the last offset a PATCH may
  // report (1000 + 100), while 1101 still passes as a HEAD's, which has no sent bytes to compare
  // with. The two 19-digit rows straddle the largest int64: the first parses and fails the range
  // check, the second fails to parse.
  struct Case {
    long status;
    std::string offset;
    std::string patched;  // the new offset, or the error's text
    std::string head;
  } cases[] = {
      {204, "1100", "1100", "1100"},
      {200, "1050", "1050", "1050"},
      {204, "1000",
       "upload: PATCH https://h/up/1 at 1000: the server's offset did not move",
       "1000"},
      {204, "1101",
       "upload: PATCH https://h/up/1 at 1000: the server's offset 1101 passed "
       "the 100 bytes sent",
       "1101"},
      {204, "9223372036854775807",
       "upload: PATCH https://h/up/1 at 1000: the server's offset "
       "9223372036854775807 passed the 100 bytes sent",
       "9223372036854775807"},
      {204, "9223372036854775808",
       "upload: PATCH https://h/up/1: bad Upload-Offset "
       "\"9223372036854775808\"",
       "upload: HEAD https://h/up/1: bad Upload-Offset "
       "\"9223372036854775808\""},
      {204, "+5", "upload: PATCH https://h/up/1: bad Upload-Offset \"+5\"",
       "upload: HEAD https://h/up/1: bad Upload-Offset \"+5\""},
      {410, "", "upload: PATCH https://h/up/1 at 1000: 410",
       "upload: the server no longer has this upload: HEAD https://h/up/1: "
       "410"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    // Folds a result into one string, so a table row can hold either the offset or the error's
    // text.
    const auto text = [](const Result<std::int64_t>& r) {
      return r.Ok() ? std::to_string(*r) : r.Error().Message();
    };
    EXPECT_EQ(text(PatchedTo(url, 1000, 100, answer(c.status, c.offset))),
              c.patched);
    EXPECT_EQ(text(OffsetIn(url, answer(c.status, c.offset))), c.head);
  }
}

TEST(TusServerTest, ChunksMetadataAndAResumeAfterARestart) {
  DevServer dev;
  if (!dev.Ok()) GTEST_SKIP() << "the development server is not installed";
  // File::body is a view, so the bytes need an owner that outlives the upload. At the default
  // chunk size these 10 MiB go as 4, 4 and 2 MiB.
  const std::string data = bytes(10 * 1024 * 1024);
  File f{data,
         {{"filename", "big.bin"}, {"filetype", "application/octet-stream"}},
         ""};
  Uploaded r;
  ASSERT_TRUE(
      Upload(Context::Background(), Client{}, dev.Url() + "/uploads/", f, r)
          .Ok());
  EXPECT_EQ(r.sent, 10485760);
  EXPECT_FALSE(r.resumed);
  // rfind with start position 0 can match only at the beginning, so a result of 0 means "starts
  // with".
  EXPECT_EQ(r.url.rfind(dev.Url() + "/uploads/", 0), 0u);
  const std::string stored = dev.Data() + "/uploads/" + uploadID(r.url);
  EXPECT_EQ(ReadAll(stored), data);
  nlohmann::json info = nlohmann::json::parse(ReadAll(stored + ".json"));
  EXPECT_EQ(info["metadata"]["filename"], "big.bin");
  EXPECT_EQ(info["metadata"]["filetype"], "application/octet-stream");

  // Half an upload, then the server restarts on the same data.
  const std::string part = bytes(3 * 1024 * 1024);
  Client small;
  small.chunk_size = 1024 * 1024;
  // The creation and the first PATCH are sent by hand, because Upload would carry on to the end of
  // the file. This leaves 1 of 3 MiB on the server; Upload-Length must equal the size of `part`.
  platform::HttpRequest post;
  post.method = "POST";
  post.url = dev.Url() + "/uploads/";
  post.headers = {"Tus-Resumable: 1.0.0", "Upload-Length: 3145728",
                  "Content-Type:"};
  Result<platform::HttpResponse> created =
      platform::HttpDo(Context::Background(), post);
  ASSERT_TRUE(created.Ok());
  const std::string id = uploadID(created->Header("Location"));
  platform::HttpRequest patch;
  patch.method = "PATCH";
  patch.url = dev.Url() + "/uploads/" + id;
  patch.body = part.substr(0, 1024 * 1024);
  patch.headers = {"Tus-Resumable: 1.0.0", "Upload-Offset: 0",
                   "Content-Type: application/offset+octet-stream"};
  ASSERT_EQ(platform::HttpDo(Context::Background(), patch)->status, 204);
  const std::string data_dir = dev.Data();
  // The first server is stopped before the second opens the same directory, so what the second
  // knows of the upload comes from disk.
  dev.Stop();
  DevServer again({"--data", data_dir});
  ASSERT_TRUE(again.Ok());
  // The id survives the restart, but the address is built from the new server's URL.
  File rest{part, {}, again.Url() + "/uploads/" + id};
  Uploaded resumed;
  ASSERT_TRUE(Upload(Context::Background(), small, again.Url() + "/uploads/",
                     rest, resumed)
                  .Ok());
  EXPECT_TRUE(resumed.resumed);
  // `sent` counts this call's bytes, not the 1 MiB that was already stored.
  EXPECT_EQ(resumed.sent, 2 * 1024 * 1024);
  EXPECT_EQ(ReadAll(data_dir + "/uploads/" + id), part);
}

// A tus server that does what the test tells it to, for what a real one
// will not do on demand.
class FakeTus : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& srv = s_.Server();
    srv.Post("/up/",
             [this](const httplib::Request& req, httplib::Response& res) {
               // Guards the counters, which are written on a server thread.
               std::lock_guard<std::mutex> l(mu_);
               ++posts_;
               length_ = std::stoll(req.get_header_value("Upload-Length"));
               // Read at request time, so a test can change the status between two uploads.
               // Location is sent whatever the status, so a refused creation is refused for its
               // status.
               res.status = post_status_;
               // Relative on purpose: against the endpoint ".../up/" it resolves to
               // ".../up/files/1", the path the other handlers serve.
               res.set_header("Location", "files/1");
             });
    srv.Options("/up/files/1",
                [](const httplib::Request&, httplib::Response&) {});
    srv.set_default_headers({{"Tus-Resumable", "1.0.0"}});
  }
  // `f` is copied into the handler, which runs after this method has returned.
  void head(std::function<void(httplib::Response&)> f) {
    s_.Server().Get("/up/files/1", [f](const httplib::Request&,
                                       httplib::Response& res) { f(res); });
  }
  HttpServer s_;
  std::mutex mu_;
  int posts_ = 0;
  int post_status_ = 201;
  long long length_ = 0;
  // The zeros select the defaults of 4 MiB chunks and 5 retries. The back-off starts at 20 ms
  // instead of 500, so doubling over five retries adds up to about 620 ms.
  Client fast_{0, 0, std::chrono::milliseconds(20), "",
               std::chrono::milliseconds(5000)};
};

TEST_F(FakeTus, APartialOffsetAndAFailureThatHeals) {
  std::atomic<int> patches{0};
  std::vector<long long> offsets;
  std::mutex m;
  // The bytes the fake holds, shared by the PATCH and HEAD handlers under `m`, so that a HEAD
  // after the failure reports what the PATCHes really stored.
  long long have = 0;
  s_.Server().Patch(
      "/up/files/1", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> l(m);
        const long long at = std::stoll(req.get_header_value("Upload-Offset"));
        offsets.push_back(at);
        const int n = ++patches;
        // Returns before `have` changes: the failed chunk is not stored, and the client must send
        // it again from 200.
        if (n == 2) {  // one failure
          res.status = 500;
          return;
        }
        // The first chunk is taken only in half.
        have = at + static_cast<long long>(req.body.size()) / (n == 1 ? 2 : 1);
        res.status = 204;
        res.set_header("Upload-Offset", std::to_string(have));
      });
  // HEAD is served by the GET handler in the fake.
  s_.Server().Get("/up/files/1",
                  [&](const httplib::Request&, httplib::Response& res) {
                    std::lock_guard<std::mutex> l(m);
                    res.status = 200;
                    res.set_header("Upload-Offset", std::to_string(have));
                  });
  const std::string data = bytes(1000);
  Client c = fast_;
  c.chunk_size = 400;
  Uploaded r;
  Result<void> ok = Upload(Context::Background(), c, s_.Url() + "/up/",
                           File{data, {}, ""}, r);
  ASSERT_TRUE(ok.Ok()) << ok.Error().Message();
  // 400 bytes at 0 are half taken, giving 200; the PATCH at 200 fails and is repeated, giving 600;
  // the last 400 bytes reach 1000.
  EXPECT_EQ(offsets, (std::vector<long long>{0, 200, 200, 600}));
  // Four bodies of 400 bytes make 1600 for a 1000-byte file: the failed one and the half that was
  // dropped count as sent.
  EXPECT_EQ(r.sent, 400 + 400 + 400 + 400);
  EXPECT_EQ(r.url, s_.Url() + "/up/files/1");
}

TEST_F(FakeTus, SixFailuresInARowGiveUp) {
  s_.Server().Patch("/up/files/1",
                    [](const httplib::Request&, httplib::Response& res) {
                      res.status = 500;
                    });
  // HEAD fails as well, so no attempt makes progress that could end the run of failures: one first
  // try and five retries.
  head([](httplib::Response& res) { res.status = 500; });
  Uploaded r;
  // The temporary string behind the body view lives until the end of this full expression, which
  // covers the whole call.
  Result<void> e = Upload(Context::Background(), fast_, s_.Url() + "/up/",
                          File{bytes(10), {}, ""}, r);
  ASSERT_FALSE(e.Ok());
  EXPECT_EQ(e.Error().Message().rfind(
                "upload: giving up after 5 retries: upload: ", 0),
            0u)
      << e.Error().Message();
  // Creation succeeded, so the caller gets the address despite the failure and can resume from it
  // later.
  EXPECT_EQ(r.url, s_.Url() + "/up/files/1");
}

TEST_F(FakeTus, ResumeURLs) {
  // A 404 means the upload to resume is gone, so the client creates a new one: one POST, and
  // `resumed` stays false. The fake gives the new upload the same address.
  head([](httplib::Response& res) { res.status = 404; });
  s_.Server().Patch(
      "/up/files/1", [](const httplib::Request& req, httplib::Response& res) {
        res.status = 204;
        res.set_header(
            "Upload-Offset",
            std::to_string(std::stoll(req.get_header_value("Upload-Offset")) +
                           static_cast<long long>(req.body.size())));
      });
  Uploaded r;
  ASSERT_TRUE(Upload(Context::Background(), fast_, s_.Url() + "/up/",
                     File{bytes(100), {}, s_.Url() + "/up/files/1"}, r)
                  .Ok());
  EXPECT_EQ(posts_, 1);
  EXPECT_FALSE(r.resumed);
  EXPECT_TRUE(Offset(Context::Background(), fast_, s_.Url() + "/up/files/1")
                  .Error()
                  .Is(ErrGone));
}

TEST_F(FakeTus, AResumeThatFindsBytesOnTheServer) {
  std::vector<long long> offsets;
  head([](httplib::Response& res) {
    res.status = 200;
    res.set_header("Upload-Offset", "1000");
  });
  s_.Server().Patch(
      "/up/files/1", [&](const httplib::Request& req, httplib::Response& res) {
        offsets.push_back(std::stoll(req.get_header_value("Upload-Offset")));
        res.status = 204;
        // A fixed answer fits because a single PATCH is expected: 500 bytes at 1000 end at 1500,
        // the file's size.
        res.set_header("Upload-Offset", "1500");
      });
  Uploaded r;
  ASSERT_TRUE(Upload(Context::Background(), fast_, s_.Url() + "/up/",
                     File{bytes(1500), {}, s_.Url() + "/up/files/1"}, r)
                  .Ok());
  EXPECT_TRUE(r.resumed);
  EXPECT_EQ(offsets, std::vector<long long>{1000});
  // No creation request was made: the existing upload was continued.
  EXPECT_EQ(posts_, 0);
}

TEST_F(FakeTus, AServerHoldingMoreThanTheFileIsAnError) {
  head([](httplib::Response& res) {
    res.status = 200;
    res.set_header("Upload-Offset", "2000");
  });
  Uploaded r;
  Result<void> e = Upload(Context::Background(), fast_, s_.Url() + "/up/",
                          File{bytes(1500), {}, s_.Url() + "/up/files/1"}, r);
  ASSERT_FALSE(e.Ok());
  // The message has no "giving up after" prefix: an offset past the file's end is reported
  // directly, not as the end of a series of retries.
  EXPECT_EQ(e.Error().Message(),
            "upload: HEAD " + s_.Url() +
                "/up/files/1: the server holds 2000 bytes of a 1500-byte file");
}

TEST_F(FakeTus, AnswersThatAreNotTus) {
  post_status_ = 200;
  Uploaded r;
  Result<void> e = Upload(Context::Background(), fast_, s_.Url() + "/up/",
                          File{bytes(10), {}, ""}, r);
  ASSERT_FALSE(e.Ok());
  EXPECT_EQ(e.Error().Message(), "upload: POST " + s_.Url() + "/up/: 200 OK");
  post_status_ = 201;
  s_.Server().Patch("/up/files/1",
                    [](const httplib::Request&, httplib::Response& res) {
                      res.status = 204;
                      res.set_header("Upload-Offset", "-3");
                    });
  head([](httplib::Response& res) {
    res.status = 200;
    res.set_header("Upload-Offset", "x");
  });
  Client once = fast_;
  // A negative count gives up at the first failure, so the error that comes back is the PATCH's
  // own, not one from a later HEAD, whose answer here is bad too.
  once.max_retries = -1;
  e = Upload(Context::Background(), once, s_.Url() + "/up/",
             File{bytes(10), {}, ""}, r);
  ASSERT_FALSE(e.Ok());
  EXPECT_EQ(e.Error().Message(),
            "upload: giving up after 0 retries: upload: PATCH " + s_.Url() +
                "/up/files/1: bad Upload-Offset \"-3\"");
  EXPECT_EQ(
      Offset(Context::Background(), fast_, s_.Url() + "/up/files/1")
          .Error()
          .Message(),
      "upload: HEAD " + s_.Url() + "/up/files/1: bad Upload-Offset \"x\"");
}

}  // namespace
}  // namespace zk::upload
