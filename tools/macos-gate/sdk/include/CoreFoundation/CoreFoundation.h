/* The CoreFoundation declarations the program and Abseil use, as Apple
 * documents them (see README.md). */
#ifndef ZK_SDK_COREFOUNDATION_H
#define ZK_SDK_COREFOUNDATION_H
#include <MacTypes.h>
#ifdef __cplusplus
extern "C" {
#endif
/* Signed, and 64 bits wide on 64-bit macOS, so a size_t needs a conversion. */
typedef signed long CFIndex;
/* An untyped pointer, so every reference type below converts to it without a cast, as CFRelease
   relies on. */
typedef const void *CFTypeRef;
/* The structs are only named, never defined: callers can hold pointers but not look inside, and
   mixing up a string and a data reference fails to compile. */
typedef const struct __CFAllocator *CFAllocatorRef;
typedef const struct __CFString *CFStringRef;
typedef const struct __CFData *CFDataRef;
typedef const struct __CFBoolean *CFBooleanRef;
typedef const struct __CFDictionary *CFDictionaryRef;
/* Lacks the const, so a dictionary being built can be passed where a CFDictionaryRef is expected,
   but not the reverse. */
typedef struct __CFDictionary *CFMutableDictionaryRef;
typedef const struct __CFTimeZone *CFTimeZoneRef;
typedef UInt32 CFStringEncoding;
enum { kCFStringEncodingUTF8 = 0x08000100 };
typedef const void *(*CFDictionaryRetainCallBack)(CFAllocatorRef, const void *);
typedef void (*CFDictionaryReleaseCallBack)(CFAllocatorRef, const void *);
typedef CFStringRef (*CFDictionaryCopyDescriptionCallBack)(const void *);
typedef Boolean (*CFDictionaryEqualCallBack)(const void *, const void *);
typedef unsigned long (*CFDictionaryHashCallBack)(const void *);
/* Field order and types must match the system's layout, since the framework supplies the instances
   declared below. */
typedef struct {
  CFIndex version;
  CFDictionaryRetainCallBack retain;
  CFDictionaryReleaseCallBack release;
  CFDictionaryCopyDescriptionCallBack copyDescription;
  CFDictionaryEqualCallBack equal;
  CFDictionaryHashCallBack hash;
} CFDictionaryKeyCallBacks;
typedef struct {
  CFIndex version;
  CFDictionaryRetainCallBack retain;
  CFDictionaryReleaseCallBack release;
  CFDictionaryCopyDescriptionCallBack copyDescription;
  CFDictionaryEqualCallBack equal;
} CFDictionaryValueCallBacks;
/* With these callbacks the dictionary retains what it is given, so the caller still releases its
   own references. */
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;
extern const CFBooleanRef kCFBooleanTrue;
/* Must not be given NULL. It balances functions with Create or Copy in their name; a Get result is
   not the caller's to release. */
void CFRelease(CFTypeRef cf);
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char *cStr,
                                      CFStringEncoding encoding);
/* bufferSize includes the terminating zero; the result is false when the text does not fit. */
Boolean CFStringGetCString(CFStringRef theString, char *buffer,
                           CFIndex bufferSize, CFStringEncoding encoding);
/* Counts UTF-16 units, not bytes, so size a UTF-8 buffer with the next function and add one for
   the terminating zero. */
CFIndex CFStringGetLength(CFStringRef theString);
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length,
                                          CFStringEncoding encoding);
CFMutableDictionaryRef CFDictionaryCreateMutable(
    CFAllocatorRef allocator, CFIndex capacity,
    const CFDictionaryKeyCallBacks *keyCallBacks,
    const CFDictionaryValueCallBacks *valueCallBacks);
void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void *key,
                          const void *value);
CFDataRef CFDataCreate(CFAllocatorRef allocator, const UInt8 *bytes,
                       CFIndex length);
/* Points into the data object and is valid only while that object lives. */
const UInt8 *CFDataGetBytePtr(CFDataRef theData);
CFIndex CFDataGetLength(CFDataRef theData);
CFTimeZoneRef CFTimeZoneCopyDefault(void);
CFStringRef CFTimeZoneGetName(CFTimeZoneRef tz);
#ifdef __cplusplus
}
#endif
#endif
