// SHA-256 through OpenSSL's libcrypto, fed in pieces or all at once.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zk {

class Sha256 {
 public:
  using Digest = std::array<unsigned char, 32>;

  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  Sha256& Add(std::string_view bytes);
  // The 8 bytes of `n`, most significant first.
  Sha256& AddBigEndian(std::uint64_t n);
  // The digest of everything added; the object is spent after.
  Digest Finish();

 private:
  void* md_;  // EVP_MD_CTX, kept out of this header
};

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace zk
