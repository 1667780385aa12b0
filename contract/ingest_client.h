// The client of the server's IngestService: Connect unary calls with the
// binary protobuf codec over HTTP POST. A failed call (transport, time-out,
// an HTTP error, a Connect error answer, an undecodable body) is one error
// whose text is the Connect code and message; its cause is the code's named
// error, so callers can test the code by identity. Nothing is retried.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "common/context.h"
#include "common/error.h"
#include "platform/http.h"
#include "zarnik/v1/ingest.pb.h"

namespace zk::contract {

// The named error of a Connect code ("unavailable", "internal", ...).
const Error& CodeError(std::string_view code);
// The code that an HTTP status stands for when an answer carries no Connect
// error.
std::string_view CodeForHTTPStatus(long status);

// What an answer to a call holds: the body of a 200, else the call's error
// (a Connect error answer's code and message, or the HTTP status's code).
Result<std::string> AnswerBody(platform::HttpResponse resp);

class IngestServiceClient {
 public:
  // `base` loses every trailing "/"; each request is limited to
  // `request_timeout` and to the context's deadline.
  IngestServiceClient(std::string base,
                      std::chrono::milliseconds request_timeout);

  Result<zarnik::v1::SendBatchResponse> SendBatch(
      const Context& ctx, const zarnik::v1::SendBatchRequest& req);
  Result<zarnik::v1::RegisterMediaResponse> RegisterMedia(
      const Context& ctx, const zarnik::v1::RegisterMediaRequest& req);

  const std::string& SendBatchURL() const { return send_batch_url_; }

 private:
  Result<std::string> call(const Context& ctx, const std::string& url,
                           const std::string& body);

  std::string send_batch_url_;
  std::string register_media_url_;
  std::chrono::milliseconds timeout_;
};

// What the server said of one batch.
struct Accounted {
  std::int64_t sent = 0;  // events in the batch
  std::int64_t created = 0;
  std::int64_t duplicate = 0;
};
// Sends one queued batch stamped with the collector `app` and the time
// `sent_at_unix_ms`. Fails ("SendBatch: <the call's error>") when the call
// fails, and ("SendBatch accounted for N new and M duplicate of K events")
// when the server did not account for every event, so the caller keeps the
// batch queued either way. `got` holds what the server answered, if it did.
Result<void> SendQueuedBatch(const Context& ctx, IngestServiceClient& client,
                             zarnik::v1::SendBatchRequest batch,
                             const zarnik::v1::CollectorInfo& app,
                             std::int64_t sent_at_unix_ms, Accounted& got);

// Deterministic protobuf encoding; fails for a message protobuf cannot
// encode (2 GiB or more), so nothing empty is ever queued or sent.
Result<std::string> EncodeDeterministic(const google::protobuf::MessageLite& m);

}  // namespace zk::contract
