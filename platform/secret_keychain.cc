// The user's secret store on macOS: a generic password in the login keychain
// through the Security framework.
#include <CoreFoundation/CoreFoundation.h>
#include <Security/Security.h>

#include "absl/strings/str_format.h"
#include "platform/platform.h"

namespace zk::platform {

namespace {

// Lets a unique_ptr drop a Core Foundation reference. The null test matters because CFRelease
// crashes on null.
struct CFRelease_ {
  void operator()(CFTypeRef r) const {
    if (r) CFRelease(r);
  }
};
// Owns one reference. Wrap only what a Create or Copy function returned; a reference from a Get
// function is not ours to release. Core Foundation's Ref types are already pointers, so the
// pointer is stripped before unique_ptr adds its own.
template <typename T>
using CF = std::unique_ptr<std::remove_pointer_t<T>, CFRelease_>;

CF<CFStringRef> str(const char* s) {
  return CF<CFStringRef>(
      CFStringCreateWithCString(nullptr, s, kCFStringEncodingUTF8));
}

// Names the one item that read, save and delete all work on. Each call builds a new dictionary, so
// a caller can add its own keys without changing another's query.
CF<CFMutableDictionaryRef> query() {
  CF<CFMutableDictionaryRef> q(
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                &kCFTypeDictionaryValueCallBacks));
  // Made once and kept for the life of the process. The dictionary also retains what is put in it,
  // through the type callbacks.
  static const auto service = str(kSecretService);
  static const auto account = str(kSecretAccount);
  CFDictionarySetValue(q.get(), kSecClass, kSecClassGenericPassword);
  CFDictionarySetValue(q.get(), kSecAttrService, service.get());
  CFDictionarySetValue(q.get(), kSecAttrAccount, account.get());
  return q;
}

// The system may have no text for a status. The buffer then stays empty and the number still tells
// which error it was.
Error statusError(OSStatus st) {
  CF<CFStringRef> msg(SecCopyErrorMessageString(st, nullptr));
  char buf[512] = "";
  if (msg)
    CFStringGetCString(msg.get(), buf, sizeof buf, kCFStringEncodingUTF8);
  return Error::New(
      absl::StrFormat("secret store: %s (%d)", buf, static_cast<int>(st)));
}

}  // namespace

Result<std::optional<std::string>> SecretRead() {
  auto q = query();
  // Without this key the search returns no data. The limit of one below makes the result a single
  // CFData, which the cast further down relies on.
  CFDictionarySetValue(q.get(), kSecReturnData, kCFBooleanTrue);
  CFDictionarySetValue(q.get(), kSecMatchLimit, kSecMatchLimitOne);
  CFTypeRef out = nullptr;
  const OSStatus st = SecItemCopyMatching(q.get(), &out);
  if (st == errSecItemNotFound) return std::optional<std::string>();
  if (st != errSecSuccess) return statusError(st);
  // The result of a Copy call is ours to release.
  CF<CFDataRef> data(static_cast<CFDataRef>(out));
  return std::optional<std::string>(
      std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data.get())),
                  static_cast<std::size_t>(CFDataGetLength(data.get()))));
}

// Tries to add first and updates only on a duplicate, so no separate look for the item is needed
// beforehand.
Result<void> SecretSave(const std::string& value) {
  CF<CFDataRef> data(CFDataCreate(nullptr,
                                  reinterpret_cast<const UInt8*>(value.data()),
                                  static_cast<CFIndex>(value.size())));
  auto add = query();
  CFDictionarySetValue(add.get(), kSecValueData, data.get());
  OSStatus st = SecItemAdd(add.get(), nullptr);
  if (st == errSecDuplicateItem) {
    // The item exists: replace its value instead.
    CF<CFMutableDictionaryRef> change(
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                  &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(change.get(), kSecValueData, data.get());
    // The update takes a plain query to find the item and a second dictionary with only what
    // changes. The add dictionary is not reused, since it also holds the value.
    st = SecItemUpdate(query().get(), change.get());
  }
  if (st != errSecSuccess) return statusError(st);
  return Ok();
}

Result<void> SecretDelete() {
  const OSStatus st = SecItemDelete(query().get());
  // An item that is already gone counts as deleted, so the call can be repeated.
  if (st != errSecSuccess && st != errSecItemNotFound) return statusError(st);
  return Ok();
}

}  // namespace zk::platform
