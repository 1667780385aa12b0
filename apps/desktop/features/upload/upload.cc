/*
 * Sends a file to a server in pieces over the tus protocol, so that a broken upload can go on
 * where it stopped. Upload first settles a URL and an offset, by asking about an earlier upload
 * with HEAD or creating a new one with POST, then sends one PATCH per piece. The server's offset
 * decides what is sent next, and after a failed piece it is asked for again. Upload fills `out` as
 * it goes, so the URL is there for a later resume even when it returns an error.
 */
#include "apps/desktop/features/upload/upload.h"

#include <openssl/evp.h>

#include <thread>

#include "absl/strings/str_format.h"
#include "common/numbers.h"
#include "common/text.h"
#include "platform/http.h"

namespace zk::upload {

namespace {

platform::HttpRequest request(const Client& c, std::string method,
                              std::string url) {
  platform::HttpRequest req;
  req.method = std::move(method);
  req.url = std::move(url);
  req.timeout = c.request_timeout;
  req.headers = {"Tus-Resumable: 1.0.0", "Expect:"};
  if (!c.user_agent.empty())
    req.headers.push_back("User-Agent: " + c.user_agent);
  // Only the status and headers matter: at most 64 KiB of a body is read.
  auto kept = std::make_shared<std::size_t>(0);
  req.on_body = [kept](std::string_view chunk) {
    *kept += chunk.size();
    return *kept <= 65536;
  };
  return req;
}

// Used for HEAD and PATCH answers alike; `method` only goes into the message.
Result<std::int64_t> parseOffset(std::string_view method,
                                 const std::string& url,
                                 const platform::HttpResponse& r) {
  const std::string v = r.Header("Upload-Offset");
  const std::optional<std::uint64_t> n = ParseDigits(v);
  if (!n) {
    return Error::New(absl::StrFormat("upload: %s %s: bad Upload-Offset %s",
                                      method, url, Quote(v)));
  }
  return static_cast<std::int64_t>(*n);
}

Result<std::string> create(const Context& ctx, const Client& c,
                           const std::string& endpoint, const File& f) {
  platform::HttpRequest req = request(c, "POST", endpoint);
  // Announces the full size, while the POST itself carries none of the file's bytes.
  req.headers.push_back(absl::StrFormat("Upload-Length: %d", f.body.size()));
  req.headers.push_back("Content-Type:");
  if (const std::string meta = EncodeMetadata(f.metadata); !meta.empty()) {
    req.headers.push_back("Upload-Metadata: " + meta);
  }
  Result<platform::HttpResponse> r = platform::HttpDo(ctx, req);
  if (!r.Ok()) return Wrap("upload: POST " + endpoint + ": ", r.Error());
  return CreatedAt(endpoint, *r);
}

Result<std::int64_t> patch(const Context& ctx, const Client& c,
                           const std::string& url, std::int64_t offset,
                           std::string_view chunk) {
  platform::HttpRequest req = request(c, "PATCH", url);
  req.body = std::string(chunk);
  req.headers.push_back("Content-Type: application/offset+octet-stream");
  req.headers.push_back(absl::StrFormat("Upload-Offset: %d", offset));
  Result<platform::HttpResponse> r = platform::HttpDo(ctx, req);
  if (!r.Ok()) return Wrap("upload: PATCH " + url + ": ", r.Error());
  return PatchedTo(url, offset, static_cast<std::int64_t>(chunk.size()), *r);
}

// The next failure count, or the error that gives up.
Result<int> retry(const Context& ctx, const Client& c, int failures,
                  const Error& last) {
  // Zero means the default, not "no retries". `failures` counts those before this one, so with 5
  // the sixth failure in a row gives up.
  const int limit = c.max_retries == 0 ? 5 : c.max_retries;
  if (failures >= limit) {
    return Error::WithCause(
        absl::StrFormat("upload: giving up after %d retries: %s", failures,
                        last.Message()),
        last);
  }
  const auto base =
      c.backoff.count() == 0 ? std::chrono::milliseconds(500) : c.backoff;
  // Doubles each time: with the default 500 ms the waits are 0.5, 1, 2, 4 and 8 seconds.
  const auto wait = base * (1LL << failures);
  // With 700 ms left and a wait of 1000, it sleeps the 700 and then reports the last failure
  // together with the deadline.
  if (auto left = ctx.Left(); left && *left < wait) {
    std::this_thread::sleep_for(*left);
    return Join(last, ErrDeadline);
  }
  std::this_thread::sleep_for(wait);
  return failures + 1;
}

}  // namespace

std::string EncodeMetadata(const std::map<std::string, std::string>& m) {
  std::string out;
  for (const auto& [k, v] : m) {
    if (!out.empty()) out += ',';
    // Base64 makes 4 characters of every 3 bytes begun, and EVP_EncodeBlock adds a NUL. "hello"
    // has 5 bytes: 4 * (7 / 3) + 1 is 9, and the returned 8 leaves the NUL out.
    std::string b64(4 * ((v.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                        reinterpret_cast<const unsigned char*>(v.data()),
                        static_cast<int>(v.size()));
    b64.resize(static_cast<std::size_t>(n));
    // Keys go in unencoded, so they must hold no space or comma. {"a": "hello", "b": ""} gives "a
    // aGVsbG8=,b ", in the map's key order.
    out += k + " " + b64;
  }
  return out;
}

Result<std::int64_t> Offset(const Context& ctx, const Client& c,
                            const std::string& url) {
  platform::HttpRequest req = request(c, "HEAD", url);
  Result<platform::HttpResponse> r = platform::HttpDo(ctx, req);
  if (!r.Ok()) return Wrap("upload: HEAD " + url + ": ", r.Error());
  return OffsetIn(url, *r);
}

Result<std::string> CreatedAt(const std::string& endpoint,
                              const platform::HttpResponse& r) {
  if (r.status != 201) {
    return Error::New(
        absl::StrFormat("upload: POST %s: %s", endpoint, r.StatusText()));
  }
  const std::string location = r.Header("Location");
  if (location.empty()) {
    return Error::New(absl::StrFormat(
        "upload: POST %s: no Location in the answer", endpoint));
  }
  // Location may be relative, so it is resolved against the endpoint.
  Result<std::string> url = platform::ResolveURL(endpoint, location);
  if (!url.Ok()) {
    return Error::New(absl::StrFormat("upload: POST %s: bad Location %s: %s",
                                      endpoint, Quote(location),
                                      url.Error().Message()));
  }
  return *url;
}

Result<std::int64_t> PatchedTo(const std::string& url, std::int64_t offset,
                               std::int64_t sent,
                               const platform::HttpResponse& r) {
  // Accepts a new offset above `offset` and at most `sent` beyond it. From 100 with 50 sent, 130
  // and 150 pass, while 100 and 151 are errors.
  if (r.status != 200 && r.status != 204) {
    return Error::New(absl::StrFormat("upload: PATCH %s at %d: %s", url, offset,
                                      r.StatusText()));
  }
  Result<std::int64_t> next = parseOffset("PATCH", url, r);
  // A server that accepts bytes but never moves its offset would be sent
  // the same piece for ever: it counts as a failure, with the back-off.
  if (next.Ok() && *next <= offset) {
    return Error::New(absl::StrFormat(
        "upload: PATCH %s at %d: the server's offset did not move", url,
        offset));
  }
  // Nor can it hold bytes it was never sent: taken as true, the upload
  // would end with a gap in the file.
  if (next.Ok() && *next - offset > sent) {
    return Error::New(absl::StrFormat(
        "upload: PATCH %s at %d: the server's offset %d passed the %d bytes "
        "sent",
        url, offset, *next, sent));
  }
  return next;
}

Result<std::int64_t> OffsetIn(const std::string& url,
                              const platform::HttpResponse& r) {
  if (r.status == 200 || r.status == 204) return parseOffset("HEAD", url, r);
  // ErrGone is the cause, so that Upload can tell with Is() that the old upload cannot go on and a
  // new one is needed.
  if (r.status == 403 || r.status == 404 || r.status == 410) {
    return Error::WithCause(
        absl::StrFormat("%s: HEAD %s: %s", ErrGone.Message(), url,
                        r.StatusText()),
        ErrGone);
  }
  return Error::New(
      absl::StrFormat("upload: HEAD %s: %s", url, r.StatusText()));
}

Result<void> Upload(const Context& ctx, const Client& c,
                    const std::string& endpoint, const File& f, Uploaded& out) {
  const std::int64_t size = static_cast<std::int64_t>(f.body.size());
  std::int64_t offset = kOffsetUnknown;
  out.url = f.resume_url;
  if (!out.url.empty()) {
    // This first HEAD and the POST below are tried once; retries begin in the loop.
    Result<std::int64_t> o = Offset(ctx, c, out.url);
    if (o.Ok()) {
      offset = *o;
    } else if (o.Error().Is(ErrGone)) {
      out.url.clear();
    } else {
      return o.Error();
    }
  }
  if (out.url.empty()) {
    Result<std::string> url = create(ctx, c, endpoint, f);
    if (!url.Ok()) return url.Error();
    out.url = *url;
    offset = 0;
  }
  // The offset is known by now: read from the server, or 0 for a new upload.
  out.resumed = offset > 0;
  int failures = 0;
  const std::int64_t chunk =
      c.chunk_size > 0 ? c.chunk_size : kDefaultChunkSize;
  for (;;) {
    if (offset == kOffsetUnknown) {
      Result<std::int64_t> o = Offset(ctx, c, out.url);
      if (!o.Ok()) {
        // Any failure counts here, even ErrGone: inside the loop no new upload is created.
        Result<int> next = retry(ctx, c, failures, o.Error());
        if (!next.Ok()) return next.Error();
        failures = *next;
        continue;
      }
      offset = *o;
      // Also true for an upload created in this call, if a failed piece had left bytes on the
      // server.
      if (offset > 0) out.resumed = true;
    }
    // Must come before the subtraction below, which would turn negative.
    if (offset > size) {
      return Error::New(absl::StrFormat(
          "upload: HEAD %s: the server holds %d bytes of a %d-byte file",
          out.url, offset, size));
    }
    // An empty file ends here right after its POST, without a PATCH.
    if (offset == size) return zk::Ok();
    // The last piece may be shorter: 10 bytes in chunks of 4 go as 4, 4 and 2.
    const std::int64_t n = std::min(chunk, size - offset);
    // Counted before the outcome is known, so bytes sent again count again and the sum can exceed
    // the file's size.
    out.sent += n;
    Result<std::int64_t> next_offset =
        patch(ctx, c, out.url, offset,
              f.body.substr(static_cast<std::size_t>(offset),
                            static_cast<std::size_t>(n)));
    if (!next_offset.Ok()) {
      Result<int> next = retry(ctx, c, failures, next_offset.Error());
      if (!next.Ok()) return next.Error();
      failures = *next;
      // The server may have stored part of the failed piece, so the old offset cannot be relied on
      // and the next turn asks.
      offset = kOffsetUnknown;
      continue;
    }
    // The server's figure, not offset + n, since it may have taken only part of the piece.
    offset = *next_offset;
    if (c.progress) c.progress(offset, size);
    // Only an accepted piece resets the count. A successful HEAD does not, or a server that
    // answers HEAD but fails each PATCH would be tried for ever.
    failures = 0;
  }
}

}  // namespace zk::upload
