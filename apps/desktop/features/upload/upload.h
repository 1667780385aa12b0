// A client of the tus 1.0.0 resumable upload protocol (core, with creation
// and metadata): one file of known size in chunks, resuming from the
// server's offset after failures, with exponential back-off.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "common/context.h"
#include "common/error.h"
#include "platform/http.h"

namespace zk::upload {

inline constexpr std::int64_t kOffsetUnknown = -1;
inline constexpr std::int64_t kDefaultChunkSize = 4 * 1024 * 1024;

inline const Error ErrGone =
    Error::New("upload: the server no longer has this upload");

struct Client {
  std::int64_t chunk_size = 0;  // 0 or less: 4 MiB
  int max_retries = 0;          // 0: 5; negative: give up at the first failure
  std::chrono::milliseconds backoff{0};  // 0: 500 ms, doubled per retry
  std::string user_agent;
  std::chrono::milliseconds request_timeout{30000};
  // Hears the bytes the server holds and the file's size after each PATCH;
  // may be empty.
  std::function<void(std::int64_t sent, std::int64_t size)> progress;
};

struct File {
  std::string_view body;
  std::map<std::string, std::string> metadata;
  std::string resume_url;
};

struct Uploaded {
  std::string url;
  std::int64_t sent = 0;
  bool resumed = false;
};

// Uploads the file to `endpoint`; the result's URL is filled once known,
// also on failure.
Result<void> Upload(const Context& ctx, const Client& c,
                    const std::string& endpoint, const File& f, Uploaded& out);
// The server's offset for an upload; ErrGone for 403, 404 and 410.
Result<std::int64_t> Offset(const Context& ctx, const Client& c,
                            const std::string& url);
// How each answer is read, apart from the requests that get them.
// The upload's address from the creation POST's answer: 201 and a Location
// resolved against the endpoint.
Result<std::string> CreatedAt(const std::string& endpoint,
                              const platform::HttpResponse& r);
// The server's new offset from the answer to a PATCH of `sent` bytes at
// `offset`; an offset that did not move, or moved past the bytes sent, is a
// failure.
Result<std::int64_t> PatchedTo(const std::string& url, std::int64_t offset,
                               std::int64_t sent,
                               const platform::HttpResponse& r);
// The server's offset from a HEAD's answer; ErrGone for 403, 404 and 410.
Result<std::int64_t> OffsetIn(const std::string& url,
                              const platform::HttpResponse& r);
// "key base64(value)" pairs, keys in byte order, joined with ",".
std::string EncodeMetadata(const std::map<std::string, std::string>& m);

}  // namespace zk::upload
