// The HTTP client against a server on 127.0.0.1: answers are capped after
// decompression, and requests and redirects speak only http and https.
#include "platform/http.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/support/http_server.h"

namespace zk::platform {
namespace {

using zk::testing::HttpServer;

// Compresses in one call: deflateBound gives room for the worst case, so Z_FINISH can complete
// without a loop.
std::string gzipped(const std::string& plain) {
  z_stream z{};
  // 15 is the largest window, and adding 16 asks zlib for a gzip wrapper in place of its own
  // format.
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, plain.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  // The buffer had the worst-case size; this cuts it to the bytes written.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(HttpTest, AnswersAreCappedAfterDecompression) {
  HttpServer s;
  const std::string bomb = gzipped(std::string(64 << 20, '\0'));
  // 64 MiB of zeros must pack into less than 1 MiB. If the cap counted bytes as received, this
  // answer would stay far below 16 MiB and the request would succeed.
  ASSERT_LT(bomb.size(), 1u << 20);
  s.Server().Get("/bomb", [&](const httplib::Request&, httplib::Response& r) {
    r.set_header("Content-Encoding", "gzip");
    r.set_content(bomb, "application/json");
  });
  s.Server().Get("/big", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(std::string(3 << 20, 'x'), "text/plain");
  });
  s.Server().Get("/small", [](const httplib::Request&, httplib::Response& r) {
    r.set_content("ok", "text/plain");
  });
  HttpRequest req;
  req.url = s.Url() + "/bomb";
  req.accept_gzip = true;
  // max_body is left at its default, 16 * 1024 * 1024 = 16777216, the number expected in the
  // message.
  Result<HttpResponse> r = HttpDo(Context::Background(), req);
  ASSERT_FALSE(r.Ok());
  EXPECT_NE(r.Error().Message().find("larger than 16777216 bytes"),
            std::string::npos)
      << r.Error().Message();

  req.url = s.Url() + "/big";
  // The same request object goes on, so this 1 MiB cap holds for both /big, at 3 MiB, and /small.
  req.max_body = 1 << 20;
  EXPECT_FALSE(HttpDo(Context::Background(), req).Ok());
  req.url = s.Url() + "/small";
  r = HttpDo(Context::Background(), req);
  ASSERT_TRUE(r.Ok()) << r.Error().Message();
  EXPECT_EQ(r->body, "ok");
}

TEST(HttpTest, OnlyHttpAndHttpsForRequestsAndRedirects) {
  HttpServer s;
  s.Server().Get("/to-file", [](const httplib::Request&, httplib::Response& r) {
    // The file exists on common Unix systems, so a failure comes from the scheme and not from a
    // missing file.
    r.set_redirect("file:///etc/passwd");
  });
  s.Server().Get("/to-http",
                 [&](const httplib::Request&, httplib::Response& r) {
                   r.set_redirect(s.Url() + "/here");
                 });
  s.Server().Get("/here", [](const httplib::Request&, httplib::Response& r) {
    r.set_content("here", "text/plain");
  });
  struct Case {
    std::string url;
    bool https_only;
    bool ok;
  };
  // The first case is refused on the request itself and the second on its redirect. The last two
  // use the same address and differ in https_only alone.
  const Case cases[] = {
      {"file:///etc/passwd", false, false},
      {s.Url() + "/to-file", false, false},
      {s.Url() + "/to-http", false, true},
      {s.Url() + "/to-http", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    HttpRequest req;
    req.url = c.url;
    // Redirects have to be followed here: with 0, the answer of /to-file would come back as a
    // plain response and count as a success.
    req.max_redirects = 10;
    req.redirect_https_only = c.https_only;
    Result<HttpResponse> r = HttpDo(Context::Background(), req);
    EXPECT_EQ(r.Ok(), c.ok) << (r.Ok() ? r->body : r.Error().Message());
    if (r.Ok()) {
      // The body shows that the redirect was followed to its target.
      EXPECT_EQ(r->body, "here");
    }
  }
}

}  // namespace
}  // namespace zk::platform
