// Updating the program: release.json, version comparison, and the download
// of the installer into a private folder, checked against the size and
// SHA-256 that release.json gives while it is copied.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/context.h"
#include "common/error.h"

namespace zk::update {

inline constexpr std::size_t kMaxRelease = 65536;
inline constexpr int kVersionParts = 3;

inline const Error ErrMismatch =
    Error::New("the download does not match release.json");

struct Release {
  std::string version;
  std::string file;
  std::int64_t bytes = 0;
  std::string sha256;
  bool is_signed = false;
};

// Three non-negative whole numbers separated by ".".
std::optional<std::array<std::uint64_t, 3>> Parse(std::string_view version);
// Whether `offered` is newer than `running` (whose "-" suffix is ignored).
bool Newer(std::string_view offered, std::string_view running);
bool InstallerName(std::string_view name);
bool IsSha256Hex(std::string_view s);

// Decodes release.json leniently: keys matched without regard to case,
// unknown keys ignored, only the first JSON value read.
Result<Release> DecodeRelease(std::string_view body);
// Whether a decoded release names a version, an installer file, a positive
// size and a SHA-256: the only releases downloaded.
bool Complete(const Release& r);
// What a download keeps of the answer's pieces: at most the release's size
// and one more byte, so an answer that is too long is noticed without being
// read whole, for any size up to the largest number.
class Received {
 public:
  explicit Received(std::int64_t size) : size_(size) {}
  // The part of `chunk` to keep, counted as received; nothing once the
  // answer is too long.
  std::string_view Take(std::string_view chunk);
  bool TooLong() const { return too_long_; }
  std::int64_t Copied() const { return copied_; }

 private:
  std::int64_t size_;  // positive
  std::int64_t copied_ = 0;
  bool too_long_ = false;
};

Result<Release> Fetch(const Context& ctx, std::chrono::milliseconds limit,
                      const std::string& address);
// The checked installer's path, in a new private temporary folder (removed
// on every failure); ErrMismatch when size or SHA-256 differ.
// `progress`, when given, hears the bytes copied so far after each piece.
// The folders downloads are made in: "zarnik-update-" and six characters in
// the system's temporary folder.
inline constexpr std::string_view kDownloadFolderPrefix = "zarnik-update-";
Result<std::string> Download(
    const Context& ctx, std::chrono::milliseconds limit,
    const std::string& address, const Release& r,
    const std::function<void(std::int64_t)>& progress = {});

}  // namespace zk::update
