// HTTP requests through libcurl, which is loaded when the first request is
// made: most commands never go on the network and start without it.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/context.h"
#include "common/error.h"

namespace zk::platform {

struct HttpRequest {
  std::string method = "GET";  // GET, HEAD, POST, PATCH, ...
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
  // The limit of this request; the context's deadline may cut it shorter.
  std::chrono::milliseconds timeout{30000};
  long max_redirects = 0;  // redirects followed; 0 follows none
  // Redirects may lead to https addresses only.
  bool redirect_https_only = false;
  bool accept_gzip = false;
  // The most bytes of an answer that is collected (after decompression);
  // a larger one fails the request. Bodies handed to on_body are not capped
  // here.
  std::size_t max_body = 16 * 1024 * 1024;
  // When set, the body is handed here instead of being collected; returning
  // false stops the transfer (the request then fails).
  std::function<bool(std::string_view)> on_body;
  // When set, the body is read from this file's bytes [offset, offset+length).
  std::string body_file;
  long long body_offset = 0;
  long long body_length = 0;
};

struct HttpResponse {
  long status = 0;
  std::string status_line;  // as received, e.g. "HTTP/1.1 200 OK"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string effective_url;

  // The status as received: the code and its reason phrase ("404 Not Found").
  std::string StatusText() const;
  // The first header of that name, compared without regard to case.
  std::string Header(std::string_view name) const;
};

// A request that ended because the limit or the deadline passed.
inline const Error ErrHttpTimeout = Error::New("request timed out");

// Performs the request. Transport failures (no connection, time-out, TLS)
// are errors; any HTTP status is a response.
Result<HttpResponse> HttpDo(const Context& ctx, const HttpRequest& req);

// Resolves `ref` (absolute or relative) against `base`.
Result<std::string> ResolveURL(const std::string& base, const std::string& ref);

}  // namespace zk::platform
