/*
 * Turns a published release.json into a checked installer on disk. Fetch reads the description
 * over HTTP, DecodeRelease makes a Release of it, and Complete refuses one that lacks what a
 * download needs. Download then streams the installer through Received, which bounds its length,
 * into a temporary folder while hashing it, and hands out the path only when length and digest
 * agree. Newer stands apart from that path and only compares two version texts.
 */
#include "apps/desktop/features/update/update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "absl/strings/str_format.h"
#include "common/files.h"
#include "common/numbers.h"
#include "common/sha256.h"
#include "common/text.h"
#include "platform/http.h"
#include "platform/platform.h"

namespace zk::update {

namespace {

// One part of a version: digits, after an optional "+".
bool versionPart(std::string_view s, std::uint64_t* out) {
  // One sign is dropped, so "+1" gives 1, while "-1" reaches ParseDigits as it is and is refused.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  const std::optional<std::uint64_t> n = ParseDigits(s, UINT64_MAX);
  if (!n) return false;
  *out = *n;
  return true;
}

}  // namespace

std::optional<std::array<std::uint64_t, 3>> Parse(std::string_view version) {
  std::array<std::uint64_t, 3> parts{};
  int n = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = version.find('.', start);
    // On the last part `dot` is npos and the length is huge, which substr cuts to what is left.
    // For "0.2.13" the parts start at 0, 2 and 4.
    const std::string_view part = version.substr(start, dot - start);
    if (n == kVersionParts || !versionPart(part, &parts[n]))
      return std::nullopt;
    ++n;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Too few parts, as in "0.2", leave the loop normally with n at 2.
  if (n != kVersionParts) return std::nullopt;
  return parts;
}

bool Newer(std::string_view offered, std::string_view running) {
  const auto o = Parse(offered);
  // The two failures go opposite ways: an offer that cannot be read is refused, while a running
  // version that cannot be read, such as "dev", is older than any readable offer.
  if (!o) return false;
  const auto r = Parse(running.substr(0, running.find('-')));
  if (!r) return true;
  // Arrays compare part by part as numbers, so 0.2.13 is newer than 0.2.9, which a comparison of
  // the texts would get wrong.
  return *o > *r;
}

bool InstallerName(std::string_view name) {
  // The length test keeps size() - 4 from wrapping and refuses a bare ".pkg".
  if (name.size() <= 4 || name.substr(name.size() - 4) != ".pkg") return false;
  // No "/" gets through, so Download can join the name to its folder and put it into the URL
  // unescaped.
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                    (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool IsSha256Hex(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    // Upper case is refused because Download compares the digests as text.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

Result<Release> DecodeRelease(std::string_view body) {
  nlohmann::ordered_json j;
  {
    // Only the first JSON value counts; what follows it is not read.
    std::istringstream in{std::string(body)};
    try {
      in >> j;
    } catch (const nlohmann::json::exception& e) {
      return Error::New(e.what());
    }
  }
  // A JSON null decodes to an empty release rather than an error; Complete refuses it later in
  // Fetch.
  if (j.is_null()) return Release{};
  if (!j.is_object()) return Error::New("release.json is not a JSON object");
  Release r;
  for (const auto& item : j.items()) {
    // Named, not bound: a lambda below uses the key.
    const std::string& key = item.key();
    // The item holds an ordered_json, so this reference binds to a converted copy that lives until
    // the end of the turn.
    const nlohmann::json& value = item.value();
    const std::string k = AsciiLower(key);
    // Skipped before the type checks, so a null leaves the field as it was. When two keys differ
    // only in case, the later one that is not null wins.
    if (value.is_null()) continue;
    const auto wrong = [&](const char* type) {
      return Error::New(absl::StrFormat("%s is not %s", Quote(key), type));
    };
    if (k == "version" || k == "file" || k == "sha256") {
      if (!value.is_string()) return wrong("a string");
      (k == "version" ? r.version
       : k == "file"  ? r.file
                      : r.sha256) = value.get<std::string>();
    } else if (k == "bytes") {
      if (!value.is_number_integer()) return wrong("a whole number");
      // The parser keeps non-negative numbers as unsigned, and 9223372036854775808 would turn
      // negative in the int64 below. Negative numbers pass here and are left to Complete.
      if (value.is_number_unsigned() &&
          value.get<std::uint64_t>() > INT64_MAX) {
        return wrong("a whole number in range");
      }
      r.bytes = value.get<std::int64_t>();
    } else if (k == "signed") {
      if (!value.is_boolean()) return wrong("true or false");
      r.is_signed = value.get<bool>();
    }
  }
  return r;
}

bool Complete(const Release& r) {
  // Fields that release.json left out still have their defaults, an empty text or 0, and fail
  // here. Received depends on the size being positive.
  return Parse(r.version) && InstallerName(r.file) && r.bytes > 0 &&
         IsSha256Hex(r.sha256);
}

Result<Release> Fetch(const Context& ctx, std::chrono::milliseconds limit,
                      const std::string& address) {
  platform::HttpRequest req;
  req.url = address + "/release.json";
  req.timeout = limit;
  req.max_redirects = 10;
  req.redirect_https_only = true;
  std::string body;
  req.on_body = [&](std::string_view chunk) {
    // At most maxRelease bytes are read; the rest is not needed.
    const std::size_t room = kMaxRelease - std::min(kMaxRelease, body.size());
    body.append(chunk.substr(0, room));
    return true;
  };
  Result<platform::HttpResponse> resp = platform::HttpDo(ctx, req);
  if (!resp.Ok()) return resp.Error();
  if (resp->status != 200) {
    return Error::New(absl::StrFormat("%s/%s answered %s", address,
                                      "release.json", resp->StatusText()));
  }
  Result<Release> r = DecodeRelease(body);
  if (!r.Ok()) {
    return Error::WithCause(
        absl::StrFormat("%s/%s is not a release: %s", address, "release.json",
                        r.Error().Message()),
        r.Error());
  }
  if (!Complete(*r)) {
    return Error::New(
        absl::StrFormat("%s/%s needs a version such as 0.2.8, an installer "
                        "file name ending in .pkg, "
                        "a size in bytes and a SHA-256",
                        address, "release.json"));
  }
  return r;
}

std::string_view Received::Take(std::string_view chunk) {
  if (too_long_) return {};
  // copied_ never passes the size until the last piece, so the room is
  // never negative, and nothing is added to the size, which may be the
  // largest number.
  const std::int64_t room = size_ - copied_;
  // With size 5 and 3 bytes copied, room is 2: a piece of 2 is kept whole, while a piece of 4 is
  // cut to 3, which brings copied_ to 6 and marks the answer too long.
  if (static_cast<std::uint64_t>(chunk.size()) >
      static_cast<std::uint64_t>(room)) {
    chunk = chunk.substr(0, static_cast<std::size_t>(room) + 1);
    too_long_ = true;
  }
  copied_ += static_cast<std::int64_t>(chunk.size());
  return chunk;
}

Result<std::string> Download(
    const Context& ctx, std::chrono::milliseconds limit,
    const std::string& address, const Release& r,
    const std::function<void(std::int64_t)>& progress) {
  // The download lives in a folder of this run, locked while it runs and
  // removed on every way out but success; one that a killed run left is
  // unlocked, and goes here.
  platform::RemoveLeftTempDirs(kDownloadFolderPrefix);
  Result<platform::RunTempDir> made =
      platform::MakeRunTempDir(kDownloadFolderPrefix);
  if (!made.Ok()) return made.Error();
  const std::string dir = made->path;
  // Declared after `made`, so it is destroyed first and the folder is deleted before `made` goes.
  // The error_code form keeps a failed removal from throwing out of the destructor.
  struct Cleanup {
    std::string dir;
    bool keep = false;
    ~Cleanup() {
      if (keep) return;
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } cleanup{dir};
  if (!InstallerName(r.file))
    return ErrMismatch;  // never a path out of the folder
  const std::string target = dir + "/" + r.file;
  // O_EXCL makes the open fail if the name already exists, instead of writing into a file or link
  // made by someone else.
  const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      platform::kPrivateFileMode);
  if (fd < 0) {
    return Error::New(
        absl::StrFormat("open %s: %s", target, std::strerror(errno)));
  }
  Sha256 md;
  Received received(r.bytes);
  int write_error = 0;
  platform::HttpRequest req;
  req.url = address + "/download/" + r.file;
  req.timeout = limit;
  req.max_redirects = 10;
  req.redirect_https_only = true;
  req.on_body = [&](std::string_view piece) {
    const std::string_view chunk = received.Take(piece);
    // write may take only part of the chunk or be interrupted by a signal, so the loop goes on
    // from `done` until the chunk is on disk.
    for (std::size_t done = 0; done < chunk.size();) {
      const ssize_t n = write(fd, chunk.data() + done, chunk.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        write_error = errno;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    // Hashes just the bytes that were written, so the digest describes the file and not the
    // answer.
    md.Add(chunk);
    if (progress) progress(received.Copied());
    return !received.TooLong();
  };
  Result<platform::HttpResponse> resp = platform::HttpDo(ctx, req);
  // Closed before any result is looked at, so no return below leaks the descriptor.
  const int closed = close(fd);
  // These two come before resp because the callback itself stopped the transfer: its reason must
  // win over whatever HttpDo reports for that.
  if (received.TooLong()) return ErrMismatch;
  if (write_error) {
    return Error::New(
        absl::StrFormat("write %s: %s", target, std::strerror(write_error)));
  }
  if (!resp.Ok()) return resp.Error();
  if (resp->status != 200) {
    return Error::New(absl::StrFormat("%s/%s/%s answered %s", address,
                                      "download", r.file, resp->StatusText()));
  }
  if (closed != 0) {
    return Error::New(
        absl::StrFormat("close %s: %s", target, std::strerror(errno)));
  }
  const Sha256::Digest d = md.Finish();
  // TooLong has caught the longer answers, so the count here finds the shorter ones.
  if (received.Copied() != r.bytes || Hex(d.data(), d.size()) != r.sha256) {
    return ErrMismatch;
  }
  // From here the folder belongs to the caller, who has to remove it.
  cleanup.keep = true;
  return target;
}

}  // namespace zk::update
