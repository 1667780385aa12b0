/*
 * Sends batches and media registrations to the ingest service as Connect calls: a protobuf body
 * over HTTP POST. Each request is encoded, sent by call with a time limit, and its answer sorted
 * by AnswerBody into a response body or an error. Transport failures, HTTP statuses and Connect
 * error answers all become an error whose cause is one of the shared code errors, so callers can
 * test them the same way. SendQueuedBatch sits on top and checks that the server's counts add up
 * to the events sent.
 */
#include "contract/ingest_client.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <climits>
#include <map>
#include <nlohmann/json.hpp>

#include "absl/strings/str_format.h"
#include "platform/http.h"

namespace zk::contract {

namespace {

// CodeError builds its table from this list and falls back to the entry "unknown", which must
// therefore stay here.
const char* const kCodes[] = {"canceled",
                              "unknown",
                              "invalid_argument",
                              "deadline_exceeded",
                              "not_found",
                              "already_exists",
                              "permission_denied",
                              "resource_exhausted",
                              "failed_precondition",
                              "aborted",
                              "out_of_range",
                              "unimplemented",
                              "internal",
                              "unavailable",
                              "data_loss",
                              "unauthenticated"};

std::string statusText(long status) {
  static const std::map<long, const char*> kTexts = {
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {408, "Request Timeout"},
      {429, "Too Many Requests"},
      {500, "Internal Server Error"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"}};
  auto it = kTexts.find(status);
  return absl::StrFormat(
      "HTTP status %d%s", status,
      it == kTexts.end() ? "" : std::string(" ") + it->second);
}

// A server's message is shown to a person: at most this many bytes of it,
// cut at a character's start.
constexpr std::size_t kMaxMessage = 500;

Error codeError(std::string_view code, std::string_view message) {
  std::string shown(message.substr(0, kMaxMessage));
  if (message.size() > kMaxMessage) {
    // A cut can split a character, so the trailing continuation bytes go first and then their lead
    // byte. A multi-byte character at the cut is dropped even if it was complete, while a final
    // ASCII character stays.
    while (!shown.empty() &&
           (static_cast<unsigned char>(shown.back()) & 0xc0) == 0x80) {
      shown.pop_back();
    }
    if (!shown.empty() && static_cast<unsigned char>(shown.back()) >= 0xc0) {
      shown.pop_back();
    }
    shown += "\u2026";
  }
  return Error::WithCause(absl::StrFormat("%s: %s", code, shown),
                          CodeError(code));
}

}  // namespace

// Returns a reference into a static map that isn't changed after it is built, so callers may hold
// on to it. A code not in the list gives the "unknown" error.
const Error& CodeError(std::string_view code) {
  static const std::map<std::string, Error, std::less<>> kErrors = [] {
    std::map<std::string, Error, std::less<>> m;
    for (const char* c : kCodes) m.emplace(c, Error::New(c));
    return m;
  }();
  auto it = kErrors.find(code);
  if (it == kErrors.end()) return kErrors.at("unknown");
  return it->second;
}

// Used when the answer carries no Connect code of its own. 408 and 500 have no case and give
// unknown, while 429 joins the gateway errors as unavailable.
std::string_view CodeForHTTPStatus(long status) {
  switch (status) {
    case 400:
      return "internal";
    case 401:
      return "unauthenticated";
    case 403:
      return "permission_denied";
    case 404:
      return "unimplemented";
    case 429:
    case 502:
    case 503:
    case 504:
      return "unavailable";
    default:
      return "unknown";
  }
}

Result<std::string> EncodeDeterministic(
    const google::protobuf::MessageLite& m) {
  const std::size_t size = m.ByteSizeLong();
  if (size > static_cast<std::size_t>(INT_MAX)) {
    return Error::New(absl::StrFormat(
        "cannot encode a %d-byte message: protobuf's limit is 2 GiB", size));
  }
  std::string out;
  bool ok = false;
  {
    // The streams live in this inner block because their destructors hand back unused buffer space
    // and trim out to its real length; returning out before that could leave extra bytes.
    google::protobuf::io::StringOutputStream raw(&out);
    google::protobuf::io::CodedOutputStream coded(&raw);
    // Fixes the order of map entries, so equal messages give equal bytes within one build.
    coded.SetSerializationDeterministic(true);
    ok = m.SerializeToCodedStream(&coded) && !coded.HadError();
  }
  if (!ok) return Error::New("cannot encode the message");
  return out;
}

IngestServiceClient::IngestServiceClient(std::string base,
                                         std::chrono::milliseconds timeout)
    : timeout_(timeout) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  send_batch_url_ = base + "/zarnik.v1.IngestService/SendBatch";
  register_media_url_ = base + "/zarnik.v1.IngestService/RegisterMedia";
}

Result<std::string> IngestServiceClient::call(const Context& ctx,
                                              const std::string& url,
                                              const std::string& body) {
  platform::HttpRequest req;
  req.method = "POST";
  req.url = url;
  req.body = body;
  req.timeout = timeout_;
  req.accept_gzip = true;
  req.headers = {"Content-Type: application/proto",
                 "Connect-Protocol-Version: 1",
                 // An empty Expect keeps curl from waiting for 100-continue.
                 "Expect:"};
  // The server is told the shorter of the client's timeout and the time left in ctx: 30 s against
  // 1200 ms sends 1200. Less than a millisecond rounds down to 0 and fails below without a
  // request.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(timeout_);
  if (auto ctx_left = ctx.Left()) {
    left = std::min(
        left, std::chrono::duration_cast<std::chrono::milliseconds>(*ctx_left));
  }
  if (left <= std::chrono::milliseconds(0)) {
    return codeError("deadline_exceeded", "context deadline exceeded");
  }
  req.headers.push_back(
      absl::StrFormat("Connect-Timeout-Ms: %d", left.count()));
  Result<platform::HttpResponse> resp = platform::HttpDo(ctx, req);
  if (!resp.Ok()) {
    if (resp.Error().Is(platform::ErrHttpTimeout)) {
      return codeError("deadline_exceeded", resp.Error().Message());
    }
    return codeError("unavailable", resp.Error().Message());
  }
  return AnswerBody(std::move(*resp));
}

Result<std::string> AnswerBody(platform::HttpResponse resp) {
  if (resp.status == 200) return std::move(resp.body);
  // A Connect error answer is JSON with "code" and "message".
  const std::string type = resp.Header("Content-Type");
  // Matches the start only, so a type followed by a charset still counts.
  if (type.rfind("application/json", 0) == 0) {
    // With exceptions off, broken JSON gives a discarded value that isn't an object, and the HTTP
    // status decides instead.
    nlohmann::json j = nlohmann::json::parse(resp.body, nullptr, false);
    if (j.is_object() && j.contains("code") && j["code"].is_string()) {
      const std::string code = j["code"].get<std::string>();
      std::string message;
      if (j.contains("message") && j["message"].is_string()) {
        message = j["message"].get<std::string>();
      }
      // Going through CodeError turns a code outside the list into "unknown", so the text and the
      // cause agree.
      return codeError(CodeError(code).Message(), message);
    }
  }
  return codeError(CodeForHTTPStatus(resp.status), statusText(resp.status));
}

Result<zarnik::v1::SendBatchResponse> IngestServiceClient::SendBatch(
    const Context& ctx, const zarnik::v1::SendBatchRequest& req) {
  Result<std::string> encoded = EncodeDeterministic(req);
  if (!encoded.Ok()) return encoded.Error();
  Result<std::string> body = call(ctx, send_batch_url_, *encoded);
  if (!body.Ok()) return body.Error();
  zarnik::v1::SendBatchResponse resp;
  // A 200 answer can still hold a body that doesn't parse, which is reported as internal.
  if (!resp.ParseFromString(*body)) {
    return codeError("internal",
                     "the answer is not a zarnik.v1.SendBatchResponse");
  }
  return resp;
}

Result<zarnik::v1::RegisterMediaResponse> IngestServiceClient::RegisterMedia(
    const Context& ctx, const zarnik::v1::RegisterMediaRequest& req) {
  Result<std::string> encoded = EncodeDeterministic(req);
  if (!encoded.Ok()) return encoded.Error();
  Result<std::string> body = call(ctx, register_media_url_, *encoded);
  if (!body.Ok()) return body.Error();
  zarnik::v1::RegisterMediaResponse resp;
  if (!resp.ParseFromString(*body)) {
    return codeError("internal",
                     "the answer is not a zarnik.v1.RegisterMediaResponse");
  }
  return resp;
}

// Takes the batch by value and stamps that copy with the collector and time of this attempt. got
// is written only once the server's answer has been read, so after a failed call it keeps its old
// value.
Result<void> SendQueuedBatch(const Context& ctx, IngestServiceClient& client,
                             zarnik::v1::SendBatchRequest batch,
                             const zarnik::v1::CollectorInfo& app,
                             std::int64_t sent_at_unix_ms, Accounted& got) {
  *batch.mutable_collector() = app;
  batch.set_sent_at_unix_ms(sent_at_unix_ms);
  Result<zarnik::v1::SendBatchResponse> resp = client.SendBatch(ctx, batch);
  if (!resp.Ok()) return Wrap("SendBatch: ", resp.Error());
  got = Accounted{batch.events_size(), resp->created_count(),
                  resp->duplicate_count()};
  // got is already set here, so the caller can see the counts of a mismatch: 10 sent with 7 new
  // and 2 duplicate fails.
  if (got.created + got.duplicate != got.sent) {
    return Error::New(absl::StrFormat(
        "SendBatch accounted for %d new and %d duplicate of %d events",
        got.created, got.duplicate, got.sent));
  }
  return Ok();
}

}  // namespace zk::contract
