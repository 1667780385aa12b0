// The user's secret store through the freedesktop Secret Service. libsecret
// (and the GLib stack under it) is loaded only when the secret store is
// first used, so the many commands that never touch it start without it.
#include <dlfcn.h>
#include <libsecret/secret.h>

#include "platform/platform.h"

namespace zk::platform {

namespace {

// Items are matched by the service and account attributes alone, whatever schema name they were
// stored under. The entry with a null name ends the attribute list.
const SecretSchema* schema() {
  static const SecretSchema kS = {"net.zarnik.Secret",
                                  SECRET_SCHEMA_DONT_MATCH_NAME,
                                  {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                   {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                   {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                  0,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr};
  return &kS;
}

// The calls used here, looked up at run time, with types written out to match the library's
// headers. The variadic ones take attribute names and values in pairs, and a nullptr must end the
// list.
struct Libsecret {
  gchar* (*lookup)(const SecretSchema*, GCancellable*, GError**, ...);
  gboolean (*store)(const SecretSchema*, const gchar*, const gchar*,
                    const gchar*, GCancellable*, GError**, ...);
  gboolean (*clear)(const SecretSchema*, GCancellable*, GError**, ...);
  void (*free_password)(gchar*);
  void (*free_error)(GError*);
};

// The loaded library, or the reason it could not be loaded.
Result<const Libsecret*> load() {
  // The outcome of the first call is kept for the life of the process. A failed load is not tried
  // again; later calls return the same reason.
  static Libsecret lib;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    // The handle is never closed, because the function pointers taken from it stay in use.
    void* h = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char* e = dlerror();
      failure = e ? e : "cannot load libsecret";
    } else {
      lib.lookup = reinterpret_cast<decltype(lib.lookup)>(
          dlsym(h, "secret_password_lookup_sync"));
      lib.store = reinterpret_cast<decltype(lib.store)>(
          dlsym(h, "secret_password_store_sync"));
      lib.clear = reinterpret_cast<decltype(lib.clear)>(
          dlsym(h, "secret_password_clear_sync"));
      lib.free_password = reinterpret_cast<decltype(lib.free_password)>(
          dlsym(h, "secret_password_free"));
      // This one belongs to GLib, not libsecret. dlsym finds it because it also searches the
      // libraries that the handle's library depends on.
      lib.free_error =
          reinterpret_cast<decltype(lib.free_error)>(dlsym(h, "g_error_free"));
      // All five or none: callers use the pointers without testing them.
      if (!lib.lookup || !lib.store || !lib.clear || !lib.free_password ||
          !lib.free_error) {
        failure = "libsecret lacks the password calls";
      }
    }
  }
  if (!failure.empty()) return Error::New("secret store: " + failure);
  return &lib;
}

// Takes over the error and frees it. The message is copied into a string first, because it dies
// with the GError. A null error gives the text "failed".
Error secretError(const Libsecret* lib, GError* err) {
  Error e = Error::New(std::string("secret store: ") +
                       (err && err->message ? err->message : "failed"));
  if (err) lib->free_error(err);
  return e;
}

}  // namespace

Result<std::optional<std::string>> SecretRead() {
  Result<const Libsecret*> lib = load();
  if (!lib.Ok()) return lib.Error();
  GError* err = nullptr;
  gchar* value =
      (*lib)->lookup(schema(), nullptr, &err, "service", kSecretService,
                     "account", kSecretAccount, nullptr);
  // A null value means either a failure or no such item, so the error has to be looked at first.
  if (err) return secretError(*lib, err);
  if (!value) return std::optional<std::string>();
  // Copied so that the library's buffer can go back through secret_password_free, which clears the
  // memory before releasing it.
  std::string out(value);
  (*lib)->free_password(value);
  return std::optional<std::string>(std::move(out));
}

// An item with the same attributes is replaced. The value goes over as a C string, so it must be
// text without a zero byte.
Result<void> SecretSave(const std::string& value) {
  Result<const Libsecret*> lib = load();
  if (!lib.Ok()) return lib.Error();
  GError* err = nullptr;
  const gboolean ok =
      (*lib)->store(schema(), SECRET_COLLECTION_DEFAULT, "zarnik outbox key",
                    value.c_str(), nullptr, &err, "service", kSecretService,
                    "account", kSecretAccount, nullptr);
  // A false return without an error is a failure too; secretError accepts the null.
  if (err || !ok) return secretError(*lib, err);
  return Ok();
}

// The boolean that clear returns is ignored: it is also false when nothing matched, and deleting a
// missing item is no error. Only the GError tells of a failure.
Result<void> SecretDelete() {
  Result<const Libsecret*> lib = load();
  if (!lib.Ok()) return lib.Error();
  GError* err = nullptr;
  (*lib)->clear(schema(), nullptr, &err, "service", kSecretService, "account",
                kSecretAccount, nullptr);
  if (err) return secretError(*lib, err);
  return Ok();
}

}  // namespace zk::platform
