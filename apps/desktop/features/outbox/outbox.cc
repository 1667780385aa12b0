/*
 * Keeps items in a folder, one encrypted file each, until they are confirmed. Put takes the next
 * ID, seals label and data together and writes the file; Get reads it back through OpenItem and
 * DecodeItem, and Confirm deletes it. Open has to find the highest ID in use before the first Put,
 * so that IDs keep rising and Ids lists items in the order they were numbered. Items that do not
 * open under the current key are found by Unopened and can be moved away by SetAside.
 */
#include "apps/desktop/features/outbox/outbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "common/files.h"
#include "common/numbers.h"
#include "platform/platform.h"

namespace zk::outbox {

namespace {

// Starts each file and is also authenticated with it, so changing it makes the existing items
// unreadable.
constexpr char kMagic[8] = {'Z', 'K', 'O', 'U', 'T', 'B', 'X', '1'};
constexpr std::size_t kNonce = 12;
constexpr std::size_t kTag = 16;
constexpr const char* kPrefix = "outbox: ";

// The magic and the ID, highest byte first, are authenticated with the item but not stored as part
// of the ciphertext. A file renamed from item 5 to item 6 therefore fails to open.
void additionalData(std::uint64_t id, unsigned char out[16]) {
  std::memcpy(out, kMagic, 8);
  for (int i = 7; i >= 0; --i) {
    out[8 + i] = static_cast<unsigned char>(id & 0xff);
    id >>= 8;
  }
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)>;

// AES-256-GCM: ciphertext followed by the tag.
Result<std::string> seal(std::string_view key, const unsigned char* nonce,
                         const unsigned char* ad, std::string_view plain) {
  CipherCtx c(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string out(plain.size() + kTag, '\0');
  int len = 0, fin = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  // The order matters: the nonce length is set before the key and nonce go in, and the additional
  // data, passed with a null output, goes before the plaintext. The tag exists only after the
  // final step. The chain stops at the first call that fails.
  const bool ok =
      c &&
      EVP_EncryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, nullptr,
                         nullptr) &&
      EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) &&
      EVP_EncryptInit_ex(c.get(), nullptr, nullptr,
                         reinterpret_cast<const unsigned char*>(key.data()),
                         nonce) &&
      EVP_EncryptUpdate(c.get(), nullptr, &len, ad, 16) &&
      EVP_EncryptUpdate(c.get(), o, &len,
                        reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) &&
      EVP_EncryptFinal_ex(c.get(), o + len, &fin) &&
      EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_GET_TAG, kTag,
                          o + plain.size());
  if (!ok) return Error::New("cannot seal the item");
  return out;
}

// Opens a sealed text; false when it does not authenticate.
bool open(std::string_view key, const unsigned char* nonce,
          const unsigned char* ad, std::string_view sealed,
          std::string* plain) {
  // Anything shorter than a tag cannot be split into ciphertext and tag.
  if (sealed.size() < kTag) return false;
  const std::size_t n = sealed.size() - kTag;
  CipherCtx c(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  plain->assign(n, '\0');
  int len = 0, fin = 0;
  auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
  // The tag is checked by the final call alone. Until that returns 1, plain holds unauthenticated
  // bytes, so a caller must not use it after false.
  return c &&
         EVP_DecryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, nullptr,
                            nullptr) &&
         EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce,
                             nullptr) &&
         EVP_DecryptInit_ex(c.get(), nullptr, nullptr,
                            reinterpret_cast<const unsigned char*>(key.data()),
                            nonce) &&
         EVP_DecryptUpdate(c.get(), nullptr, &len, ad, 16) &&
         EVP_DecryptUpdate(c.get(),
                           reinterpret_cast<unsigned char*>(plain->data()),
                           &len, in, static_cast<int>(n)) &&
         EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_TAG, kTag,
                             const_cast<unsigned char*>(in + n)) &&
         EVP_DecryptFinal_ex(
             c.get(), reinterpret_cast<unsigned char*>(plain->data()) + len,
             &fin) == 1;
}

bool parseID(std::string_view s, std::uint64_t* out) {
  // The largest 64-bit number, 18446744073709551615, has 20 digits, which is also the width
  // FileName pads to.
  if (s.size() > 20) return false;
  const std::optional<std::uint64_t> n = ParseDigits(s, UINT64_MAX);
  if (!n) return false;
  *out = *n;
  return true;
}

// The IDs of the item files in a folder, ascending.
Result<std::vector<std::uint64_t>> itemIDs(const std::string& dir) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
  if (!d) return Wrap(kPrefix, SysError("open", dir, errno));
  std::vector<std::uint64_t> out;
  while (dirent* e = readdir(d.get())) {
    std::string_view name(e->d_name);
    constexpr std::string_view kExt = ".item";
    // The later copies SetAside makes, ending in .item.2 and so on, do not match; the copy without
    // a suffix already carries their ID.
    if (name.size() <= kExt.size() ||
        name.substr(name.size() - kExt.size()) != kExt) {
      continue;
    }
    std::uint64_t id;
    if (!parseID(name.substr(0, name.size() - kExt.size()), &id)) continue;
    struct stat st {};
    // Skips folders and entries that vanished since they were listed; a symbolic link is looked at
    // itself, not its target.
    if (fstatat(dirfd(d.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        S_ISDIR(st.st_mode)) {
      continue;
    }
    out.push_back(id);
  }
  // readdir promises no order, and Open takes the last element as the highest ID.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// The zero padding makes the order of names the order of IDs: 42 becomes
// 00000000000000000042.item.
std::string Outbox::FileName(std::uint64_t id) {
  return absl::StrFormat("%020d.item", id);
}

// Sets next_ above each ID found in the outbox or set aside. With items 3 and 7 waiting and 9 set
// aside, the next Put gets 10.
Result<std::unique_ptr<Outbox>> Outbox::Open(const std::string& dir,
                                             const Key& key) {
  if (key.Bytes().size() != kKeySize) {
    return Error::New(absl::StrFormat("outbox: key is %d bytes, want %d",
                                      key.Bytes().size(), kKeySize));
  }
  if (Result<void> made = platform::MakePrivateDirs(dir); !made.Ok()) {
    return Wrap(kPrefix, made.Error());
  }
  std::unique_ptr<Outbox> box(new Outbox(dir, key));
  Result<std::vector<std::uint64_t>> ids = box->Ids();
  if (!ids.Ok()) return ids.Error();
  if (!ids->empty()) box->next_ = ids->back() + 1;
  // The items set aside keep their IDs too.
  Result<std::vector<std::uint64_t>> aside = itemIDs(box->AsideDir());
  // SetAside creates this folder when first needed, so failing to list it is not an error here.
  if (aside.Ok() && !aside->empty()) {
    box->next_ = std::max(box->next_, aside->back() + 1);
  }
  return box;
}

// Lists the items that can be read but not opened with this key, by trying Get on each.
Result<std::vector<std::uint64_t>> Outbox::Unopened() const {
  Result<std::vector<std::uint64_t>> all = Ids();
  if (!all.Ok()) return all.Error();
  std::vector<std::uint64_t> out;
  for (std::uint64_t id : *all) {
    Result<Item> item = Get(id);
    // An item not found was removed between the listing and the read, so there is nothing to
    // report.
    if (item.Ok() || item.Error().Is(ErrNotFound)) continue;
    // An item that cannot be read now (an I/O error) is neither taken for
    // one sealed under another key nor passed over: the caller stops, and
    // a later run decides on it once it reads.
    if (!item.Error().Is(ErrDecrypt)) return item.Error();
    out.push_back(id);
  }
  return out;
}

Result<void> Outbox::SetAside(std::uint64_t id) {
  const std::string aside = AsideDir();
  if (Result<void> made = platform::MakePrivateDirs(aside); !made.Ok()) {
    return Wrap(kPrefix, made.Error());
  }
  const std::string from = dir_ + "/" + FileName(id);
  // Never over an item already there. The same bytes there are this item,
  // linked by a run stopped before it unlinked the outbox's name: the move
  // is finished. Other bytes keep both, the newcomer under the next free
  // name.
  for (int n = 1;; ++n) {
    const std::string to = aside + "/" + FileName(id) +
                           (n == 1 ? std::string() : absl::StrCat(".", n));
    // link fails with EEXIST when the name is taken, where rename would replace the file there.
    if (link(from.c_str(), to.c_str()) == 0) break;
    if (errno != EEXIST) {
      return Wrap(kPrefix, SysError("set aside", from, errno));
    }
    Result<std::string> here = ReadWholeFile(from);
    if (!here.Ok()) return Wrap(kPrefix, here.Error());
    Result<std::string> there = ReadWholeFile(to);
    if (there.Ok() && *there == *here) break;
    // If the file there vanished after the link failed, the loop simply tries the next suffix.
    if (!there.Ok() && !there.Error().Is(ErrNoFile)) {
      return Wrap(kPrefix, there.Error());
    }
  }
  // The new name is flushed before the old one goes. A run stopped in between leaves the item
  // under both names, which the byte comparison above resolves next time.
  if (Result<void> s = platform::FlushFolder(aside); !s.Ok()) return s;
  if (unlink(from.c_str()) != 0) {
    return Wrap(kPrefix, SysError("set aside", from, errno));
  }
  return platform::FlushFolder(dir_);
}

// Writes the magic (8 bytes), the nonce (12), then the ciphertext of length, label and data with
// its tag (16). The label is encrypted too, so reading it takes the key.
Result<std::uint64_t> Outbox::Put(std::string_view label,
                                  std::string_view data) {
  std::uint64_t id;
  {
    // The lock covers only the numbering, so concurrent calls seal and write in parallel under
    // different IDs. A call that fails later leaves its number unused.
    std::lock_guard<std::mutex> lock(mu_);
    id = next_++;
  }
  std::string plain;
  // Seven bits go in each byte, lowest first, with the top bit set while more follow: 5 is 05, 300
  // is AC 02. An empty label still writes one 00.
  for (std::uint64_t n = label.size();;) {  // LEB128 length
    const unsigned char b = n & 0x7f;
    n >>= 7;
    plain += static_cast<char>(n ? (b | 0x80) : b);
    if (!n) break;
  }
  plain.append(label);
  plain.append(data);
  unsigned char nonce[kNonce];
  // GCM breaks down if a nonce repeats under one key, so each item draws a new one and nothing is
  // written when the draw fails.
  if (RAND_bytes(nonce, kNonce) != 1) {
    return Error::New("outbox: the random source failed");
  }
  unsigned char ad[16];
  additionalData(id, ad);
  Result<std::string> sealed = seal(key_.Bytes(), nonce, ad, plain);
  if (!sealed.Ok()) return Wrap(kPrefix, sealed.Error());
  std::string file(kMagic, 8);
  file.append(reinterpret_cast<const char*>(nonce), kNonce);
  file.append(*sealed);
  if (Result<void> w = platform::WriteFileWhole(
          dir_ + "/" + FileName(id), file, platform::Placing::kNeverReplace);
      !w.Ok()) {
    return Wrap(kPrefix, w.Error());
  }
  return id;
}

Result<Item> Outbox::Get(std::uint64_t id) const {
  Result<std::string> read = ReadWholeFile(dir_ + "/" + FileName(id));
  if (!read.Ok()) {
    // A missing file gets its own error, so that callers can tell an item already removed from one
    // that cannot be read.
    if (read.Error().Is(ErrNoFile)) {
      return Error::WithCause(
          absl::StrFormat("%s: %d", ErrNotFound.Message(), id), ErrNotFound);
    }
    return Wrap(kPrefix, read.Error());
  }
  return OpenItem(key_, id, *read);
}

namespace {

// A bad header, a failed authentication and a malformed label all carry ErrDecrypt, which Unopened
// tests for. A key of the wrong size does not.
Error undecryptable(const std::string& why) {
  return Error::WithCause(ErrDecrypt.Message() + ": " + why, ErrDecrypt);
}

}  // namespace

Result<Item> OpenItem(const Key& key, std::uint64_t id, std::string_view file) {
  if (key.Bytes().size() != kKeySize) {
    return Error::New(absl::StrFormat("outbox: key is %d bytes, want %d",
                                      key.Bytes().size(), kKeySize));
  }
  // The length is checked first, so that the magic and the nonce can be read at fixed offsets.
  if (file.size() < 8 + kNonce || std::memcmp(file.data(), kMagic, 8) != 0) {
    return undecryptable(absl::StrFormat("item %d has no outbox header", id));
  }
  unsigned char ad[16];
  additionalData(id, ad);
  std::string plain;
  if (!open(key.Bytes(),
            reinterpret_cast<const unsigned char*>(file.data() + 8), ad,
            file.substr(8 + kNonce), &plain)) {
    return undecryptable(absl::StrFormat("item %d", id));
  }
  return DecodeItem(id, plain);
}

// Reverses the layout Put builds: the label's length, the label, and the rest as data, which may
// be empty.
Result<Item> DecodeItem(std::uint64_t id, std::string_view plain) {
  const auto bad = [&] {
    return undecryptable(absl::StrFormat("item %d has a bad label", id));
  };
  std::uint64_t len = 0;
  std::size_t at = 0;
  for (int shift = 0;; shift += 7) {
    // Ten bytes of seven bits are enough for a 64-bit length, so a longer one is refused, as is
    // one that ends midway.
    if (at >= plain.size() || at >= 10) return bad();
    const auto b = static_cast<unsigned char>(plain[at++]);
    // The tenth byte has room for bit 63 alone; a larger value would overflow or ask for an
    // eleventh byte.
    if (shift == 63 && b > 1) return bad();
    // For AC 02 this gives 44, then 44 + (2 << 7) = 300.
    len |= static_cast<std::uint64_t>(b & 0x7f) << shift;
    if (!(b & 0x80)) break;
  }
  // Subtracting from the size avoids the overflow that at + len could have with a huge length; at
  // never exceeds the size here.
  if (len > plain.size() - at) return bad();
  Item item;
  item.id = id;
  item.label = std::string(plain.substr(at, len));
  item.data = std::string(plain.substr(at + len));
  return item;
}

Result<void> Outbox::Confirm(std::uint64_t id) {
  const std::string path = dir_ + "/" + FileName(id);
  // An item already gone counts as confirmed, so the call can be repeated. The folder is flushed
  // even then, which covers an earlier call that removed the file but failed to flush.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    return Wrap(kPrefix, SysError("remove", path, errno));
  }
  return platform::FlushFolder(dir_);
}

// Returns the key as base64 text, the form Key::FromText reads.
Result<std::string> NewKey() {
  unsigned char bytes[kKeySize];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    return Error::New("the random source failed");
  }
  // Four characters for every three bytes begun, and the NUL that EVP_EncodeBlock adds: 32 bytes
  // need 44 + 1.
  unsigned char b64[4 * ((kKeySize + 2) / 3) + 1];
  const int n = EVP_EncodeBlock(b64, bytes, sizeof bytes);
  return std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n));
}

Result<Key> Key::FromBytes(std::string_view bytes) {
  if (bytes.size() != kKeySize) {
    return Error::New(absl::StrFormat("outbox: key is %d bytes, want %d",
                                      bytes.size(), kKeySize));
  }
  return Key(std::string(bytes));
}

// Accepts only padded base64 of exactly one key. The characters are checked here because
// EVP_DecodeBlock tolerates surrounding white space, which would upset the length worked out
// below.
std::optional<Key> Key::FromText(std::string_view s) {
  if (s.size() % 4 != 0) return std::nullopt;
  std::size_t pad = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (c == '=') {
      // Padding may stand only in the last two places, and no letter may follow it, so AA=A is
      // refused.
      if (i + 2 < s.size()) return std::nullopt;
      ++pad;
    } else if (!alpha || pad > 0) {
      return std::nullopt;
    }
  }
  // For 44 characters with one padding sign, 33 bytes are decoded and the last is cut off, leaving
  // 32.
  std::string out(s.size() / 4 * 3, '\0');
  const int n =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(s.data()),
                      static_cast<int>(s.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as decoded bytes.
  out.resize(static_cast<std::size_t>(n) - pad);
  // Also turns away the empty string, which passes the checks above.
  if (out.size() != kKeySize) return std::nullopt;
  return Key(std::move(out));
}

Result<std::vector<std::uint64_t>> Outbox::Ids() const { return itemIDs(dir_); }

}  // namespace zk::outbox
