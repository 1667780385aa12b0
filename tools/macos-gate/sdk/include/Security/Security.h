/* The Security declarations the program uses (keychain items), as Apple
 * documents them (see README.md). */
#ifndef ZK_SDK_SECURITY_H
#define ZK_SDK_SECURITY_H
#include <CoreFoundation/CoreFoundation.h>
#ifdef __cplusplus
extern "C" {
#endif
/* OSStatus results to compare against. A duplicate on adding and a missing item on lookup have
   their own codes, so callers can tell them from real failures. */
enum {
  errSecSuccess = 0,
  errSecDuplicateItem = -25299,
  errSecItemNotFound = -25300
};
extern const CFStringRef kSecClass;
extern const CFStringRef kSecClassGenericPassword;
extern const CFStringRef kSecAttrService;
extern const CFStringRef kSecAttrAccount;
extern const CFStringRef kSecReturnData;
extern const CFStringRef kSecMatchLimit;
extern const CFStringRef kSecMatchLimitOne;
extern const CFStringRef kSecValueData;
/* On success the caller owns `*result` and must release it. */
OSStatus SecItemCopyMatching(CFDictionaryRef query, CFTypeRef *result);
OSStatus SecItemAdd(CFDictionaryRef attributes, CFTypeRef *result);
OSStatus SecItemUpdate(CFDictionaryRef query, CFDictionaryRef attributesToUpdate);
OSStatus SecItemDelete(CFDictionaryRef query);
/* Returns a string the caller releases, or NULL if there is none; `reserved` must be NULL. */
CFStringRef SecCopyErrorMessageString(OSStatus status, void *reserved);
#ifdef __cplusplus
}
#endif
#endif
