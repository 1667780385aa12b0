/*
 * Checks how the client forms its addresses, how HTTP statuses and code names become Connect
 * codes, and which bytes the encoder gives. Two tests run a whole SendBatch, one against a local
 * server that answers 503 and one against a port where no server is expected, and look at both the
 * error's identity and its text. The others call the functions or the constructor directly and
 * need no network.
 */
#include "contract/ingest_client.h"

#include <gtest/gtest.h>

#include "tests/support/http_server.h"

namespace zk::contract {
namespace {

TEST(IngestClientTest, AHugeErrorMessageIsCutForAPerson) {
  testing::HttpServer s;
  s.Server().Post("/zarnik.v1.IngestService/SendBatch",
                  [](const httplib::Request&, httplib::Response& r) {
                    r.status = 503;
                    // The message alone is 10 << 20 = 10,485,760 bytes, which is below the 16 MiB
                    // default of HttpRequest::max_body.
                    r.set_content("{\"code\":\"unavailable\",\"message\":\"" +
                                      std::string(10 << 20, 'x') + "\"}",
                                  "application/json");
                  });
  IngestServiceClient c(s.Url(), std::chrono::seconds(10));
  Result<zarnik::v1::SendBatchResponse> r =
      c.SendBatch(Context::Background(), zarnik::v1::SendBatchRequest());
  ASSERT_FALSE(r.Ok());
  EXPECT_TRUE(r.Error().Is(CodeError("unavailable")));
  EXPECT_EQ(r.Error().Message(),
            "unavailable: " + std::string(500, 'x') + "\u2026");
}

TEST(IngestClientTest, TrailingSlashesMakeNoDifference) {
  for (const char* base : {"http://h:1", "http://h:1/", "http://h:1///"}) {
    IngestServiceClient c(base, std::chrono::seconds(1));
    EXPECT_EQ(c.SendBatchURL(), "http://h:1/zarnik.v1.IngestService/SendBatch");
  }
}

TEST(IngestClientTest, CodesForHTTPStatuses) {
  EXPECT_EQ(CodeForHTTPStatus(400), "internal");
  EXPECT_EQ(CodeForHTTPStatus(401), "unauthenticated");
  EXPECT_EQ(CodeForHTTPStatus(403), "permission_denied");
  EXPECT_EQ(CodeForHTTPStatus(404), "unimplemented");
  EXPECT_EQ(CodeForHTTPStatus(429), "unavailable");
  EXPECT_EQ(CodeForHTTPStatus(503), "unavailable");
  EXPECT_EQ(CodeForHTTPStatus(500), "unknown");
  // A name that is no Connect code still gets a named error, the one for "unknown".
  EXPECT_TRUE(CodeError("no_such_code").Is(CodeError("unknown")));
}

TEST(IngestClientTest, ZeroFieldsAreNotEncoded) {
  zarnik::v1::Event e;
  e.set_event_id("ev1_x");
  e.set_channel(zarnik::v1::CHANNEL_WHATSAPP);
  // Field 1 as a string gives 0x0a and length 5, field 2 as a varint gives 0x10 and 1, so 2 + 5 +
  // 2 = 9 bytes. The literal is split because the "e" of "ev1_x" is a hex digit and would join the
  // \x05 escape.
  EXPECT_EQ(*EncodeDeterministic(e), std::string("\x0a\x05"
                                                 "ev1_x"
                                                 "\x10\x01",
                                                 9));
}

TEST(IngestClientTest, AnUnreachableServerIsUnavailable) {
  IngestServiceClient c("http://127.0.0.1:1", std::chrono::seconds(5));
  Result<zarnik::v1::SendBatchResponse> r =
      c.SendBatch(Context::Background(), zarnik::v1::SendBatchRequest());
  ASSERT_FALSE(r.Ok());
  EXPECT_TRUE(r.Error().Is(CodeError("unavailable")));
  // rfind from position 0 tests for a prefix; the rest is the transport's own wording.
  EXPECT_EQ(r.Error().Message().rfind("unavailable: ", 0), 0u);
}

}  // namespace
}  // namespace zk::contract
