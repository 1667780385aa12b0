/* CommonCrypto's status type, as Apple documents it (see README.md). */
#ifndef ZK_SDK_COMMONCRYPTOERROR_H
#define ZK_SDK_COMMONCRYPTOERROR_H
#include <stdint.h>
typedef int32_t CCStatus;
typedef int32_t CCCryptorStatus;
enum { kCCSuccess = 0 };
#endif
