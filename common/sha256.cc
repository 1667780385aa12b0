/*
 * Computes SHA-256 over bytes added piece by piece: the constructor starts an OpenSSL context that
 * the object owns, additions extend it in order, and finishing closes it.
 */
#include "common/sha256.h"

#include <openssl/evp.h>

#include "common/files.h"

namespace zk {

Sha256::Sha256() : md_(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(md_), EVP_sha256(), nullptr);
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(md_)); }

Sha256& Sha256::Add(std::string_view bytes) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(md_), bytes.data(), bytes.size());
  return *this;
}

Sha256& Sha256::AddBigEndian(std::uint64_t n) {
  char be[8];
  // Fills from the last byte back: n = 258 gives six zero bytes, then 1 and 2.
  for (int i = 7; i >= 0; --i, n >>= 8) be[i] = static_cast<char>(n & 0xff);
  return Add(std::string_view(be, sizeof be));
}

Sha256::Digest Sha256::Finish() {
  Digest d{};
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(md_), d.data(), nullptr);
  return d;
}

std::string Sha256Hex(std::string_view bytes) {
  const Sha256::Digest d = Sha256().Add(bytes).Finish();
  return Hex(d.data(), d.size());
}

}  // namespace zk
