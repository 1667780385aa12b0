// The cursor file: how far each marked chat has been read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "absl/strings/str_format.h"
#include "apps/desktop/features/sync/sync.h"
#include "common/files.h"
#include "common/sha256.h"
#include "platform/platform.h"

namespace zk::sync {

namespace {

constexpr const char* kPrefix = "whatsapp cursor: ";

}  // namespace

// The zero byte between the parts keeps ("ab", "c") and ("a", "bc") from hashing alike. The key is
// the first 16 digest bytes as 32 hex digits; after a change here saved keys are no longer found,
// and Get answers 0 for them.
std::string CursorKey(std::string_view account, std::string_view chat_id) {
  const Sha256::Digest d = Sha256()
                               .Add(account)
                               .Add(std::string_view("\0", 1))
                               .Add(chat_id)
                               .Finish();
  return Hex(d.data(), 16);
}

Result<Cursor> Cursor::Open(const std::string& state_dir) {
  if (Result<void> made = platform::MakePrivateDirs(state_dir); !made.Ok()) {
    return Wrap(kPrefix, made.Error());
  }
  const std::string path = state_dir + "/whatsapp-cursor.json";
  Result<std::string> read = ReadWholeFile(path);
  if (!read.Ok()) {
    // Only a missing file means a fresh start. Any other read failure is returned, since an empty
    // cursor would send every chat back to 0.
    if (!read.Error().Is(ErrNoFile)) return Wrap(kPrefix, read.Error());
    Cursor c;
    c.path_ = path;
    return c;
  }
  return Parse(path, *read);
}

Result<Cursor> Cursor::Parse(const std::string& path, std::string_view text) {
  Cursor c;
  c.path_ = path;
  const auto bad = [&](const std::string& why) {
    return Error::New(absl::StrFormat("%s%s: %s", kPrefix, c.path_, why));
  };
  // The last argument turns exceptions off, so broken text comes back as a discarded value.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return bad("not a JSON object");
  if (!j.contains("last_row") || j["last_row"].is_null()) return c;
  if (!j["last_row"].is_object()) return bad("last_row is not an object");
  for (const auto& [key, value] : j["last_row"].items()) {
    // A value such as 12.0 is refused too, as it is held as a float.
    if (!value.is_number_integer())
      return bad("a row key is not a whole number");
    c.last_row_[key] = value.get<std::int64_t>();
  }
  return c;
}

std::int64_t Cursor::Get(const std::string& key) const {
  auto it = last_row_.find(key);
  return it == last_row_.end() ? 0 : it->second;
}

std::string Cursor::Encode() const {
  // Starts as an object so that a cursor without rows encodes as {"last_row":{}} rather than with
  // null.
  nlohmann::json rows = nlohmann::json::object();
  for (const auto& [k, v] : last_row_) rows[k] = v;
  nlohmann::json j = {{"last_row", rows}};
  return j.dump();
}

Result<void> Cursor::Save() const {
  Result<void> w =
      platform::WriteFileWhole(path_, Encode(), platform::Placing::kReplace);
  if (!w.Ok()) return Wrap(kPrefix, w.Error());
  return Ok();
}

}  // namespace zk::sync
