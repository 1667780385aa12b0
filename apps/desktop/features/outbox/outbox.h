// The outbox: sealed item files waiting for the server. Each item is sealed
// with AES-256-GCM and bound to its own ID, so a file renamed to another ID
// no longer opens. An item is written whole under a fresh name, flushed, and
// linked to its own name (never over an item that has it), and the folder
// is flushed, so a crash leaves either no item or the whole one. Nothing here
// deletes or rewrites an item that fails to open: SetAside moves it, unchanged,
// into a folder beside the outbox, where it opens again under the key it was
// sealed with.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace zk::outbox {

inline constexpr std::size_t kKeySize = 32;
// A new key as the settings hold it: KeySize random bytes in standard base64.
Result<std::string> NewKey();

// The key items are sealed under: KeySize secret bytes, made from a
// setting's text or from the bytes themselves, and never printed. A key
// made by neither (the default) is empty, and no outbox opens with it.
class Key {
 public:
  Key() = default;
  // The key in a setting's text: KeySize bytes in standard base64 with the
  // padding it requires; nullopt when the text is not that.
  static std::optional<Key> FromText(std::string_view text);
  // Fails when `bytes` is not KeySize bytes long.
  static Result<Key> FromBytes(std::string_view bytes);
  std::string_view Bytes() const { return bytes_; }

 private:
  explicit Key(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string bytes_;
};

inline const Error ErrNotFound = Error::New("outbox: item not found");
inline const Error ErrDecrypt =
    Error::New("outbox: item cannot be decrypted with this key");

struct Item {
  std::uint64_t id = 0;
  std::string label;
  std::string data;
};

class Outbox {
 public:
  // Opens `dir`, creating it (0700) when missing; an empty key is refused
  // before anything touches the disk.
  static Result<std::unique_ptr<Outbox>> Open(const std::string& dir,
                                              const Key& key);

  // Seals a new item and stores it durably; returns its ID.
  Result<std::uint64_t> Put(std::string_view label, std::string_view data);
  // Fails with ErrNotFound or ErrDecrypt, wrapped.
  Result<Item> Get(std::uint64_t id) const;
  // Removes the item for good; a missing file is no error.
  Result<void> Confirm(std::uint64_t id);
  // The stored IDs, ascending.
  Result<std::vector<std::uint64_t>> Ids() const;
  const std::string& Dir() const { return dir_; }

  // The stored items that do not open with this key (sealed under another
  // one, or damaged: the seal cannot tell the two apart), ascending.
  Result<std::vector<std::uint64_t>> Unopened() const;
  // Moves the item's file, unchanged and under its own name, into
  // AsideDir(). IDs are never given out again while an item set aside
  // holds them, so it can come back beside newer items.
  Result<void> SetAside(std::uint64_t id);
  std::string AsideDir() const { return dir_ + "-other-key"; }

  // The item's file name: the ID in 20 decimal digits and ".item".
  static std::string FileName(std::uint64_t id);

 private:
  Outbox(std::string dir, Key key)
      : dir_(std::move(dir)), key_(std::move(key)) {}

  std::string dir_;
  Key key_;
  std::mutex mu_;           // guards next_
  std::uint64_t next_ = 1;  // the ID the next Put gives out
};

// The item in a sealed file's bytes: ErrDecrypt, wrapped, for a file that
// is not an item sealed with `key` for `id`.
Result<Item> OpenItem(const Key& key, std::uint64_t id, std::string_view file);
// The item in an opened file's text: the label's length (LEB128), the label,
// the data.
Result<Item> DecodeItem(std::uint64_t id, std::string_view plain);

}  // namespace zk::outbox
