/* CommonCrypto's random source, which OpenSSL seeds from on macOS, as Apple
 * documents it; libSystem exports it (see README.md). */
#ifndef ZK_SDK_COMMONRANDOM_H
#define ZK_SDK_COMMONRANDOM_H
#include <stddef.h>
#include <CommonCrypto/CommonCryptoError.h>
#ifdef __cplusplus
extern "C" {
#endif
typedef CCCryptorStatus CCRNGStatus;
CCRNGStatus CCRandomGenerateBytes(void *bytes, size_t count);
#ifdef __cplusplus
}
#endif
#endif
