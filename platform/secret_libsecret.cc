// The user's secret store through the freedesktop Secret Service (libsecret).
#include <libsecret/secret.h>

#include "platform/platform.h"

namespace zk::platform {

namespace {

const SecretSchema* schema() {
  static const SecretSchema s = {
      "net.zarnik.Secret",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

Error secretError(GError* err) {
  Error e = Error::New(std::string("secret store: ") +
                       (err && err->message ? err->message : "failed"));
  if (err) g_error_free(err);
  return e;
}

}  // namespace

Result<std::optional<std::string>> SecretRead() {
  GError* err = nullptr;
  gchar* value = secret_password_lookup_sync(schema(), nullptr, &err,
                                             "service", kSecretService,
                                             "account", kSecretAccount, nullptr);
  if (err) return secretError(err);
  if (!value) return std::optional<std::string>();
  std::string out(value);
  secret_password_free(value);
  return std::optional<std::string>(std::move(out));
}

Result<void> SecretSave(const std::string& value) {
  GError* err = nullptr;
  const gboolean ok = secret_password_store_sync(
      schema(), SECRET_COLLECTION_DEFAULT, "zarnik outbox key", value.c_str(),
      nullptr, &err, "service", kSecretService, "account", kSecretAccount,
      nullptr);
  if (err || !ok) return secretError(err);
  return Ok();
}

Result<void> SecretDelete() {
  GError* err = nullptr;
  secret_password_clear_sync(schema(), nullptr, &err, "service", kSecretService,
                             "account", kSecretAccount, nullptr);
  if (err) return secretError(err);
  return Ok();
}

}  // namespace zk::platform
