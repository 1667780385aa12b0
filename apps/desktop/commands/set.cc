// set format and set download: change one saved setting in the settings
// file, keeping every other value.
#include <optional>

#include "absl/strings/str_format.h"
#include "apps/desktop/commands/commands.h"
#include "apps/desktop/settings/records.h"
#include "common/text.h"

namespace zk::desktop {

namespace {

// Rewrites the settings file with `name` set to `value`.
Result<void> save(const char* name, const std::string& value) {
  Result<settings::Installed> in = settings::InstalledPaths();
  if (!in.Ok()) return in.Error();
  return settings::UpdateFile(
      in->file, [&](settings::Vars& vars) { vars[name] = value; });
}

// When the environment sets the name too, the saved value does not count
// until it is gone from there: the failure that says so.
std::optional<Outcome> stillOverridden(const Call& c, const char* name) {
  const settings::Value v = c.lookup(name);
  if (!v.from_environment) return std::nullopt;
  return Outcome::Failed(absl::StrFormat(
      "saved in the settings file, but %s=%s in the environment still "
      "wins over it; unset %s for the saved value to count",
      name, Quote(v.value), name));
}

}  // namespace

Outcome SetFormat(const Call& c) {
  const std::string format = AsciiLower(TrimSpace(c.words[0]));
  const auto& formats = settings::kOutputFormats;
  if (std::ranges::find(formats, format) == std::end(formats)) {
    return Outcome::Refused(absl::StrFormat(
        "must be %s, got %s", settings::OneOf(formats), Quote(c.words[0])));
  }
  if (Result<void> r = save(settings::kOutputFormat.name, format); !r.Ok()) {
    return Outcome::Failed(r.Error());
  }
  if (std::optional<Outcome> shadowed =
          stillOverridden(c, settings::kOutputFormat.name)) {
    return *shadowed;
  }
  c.out << absl::StrFormat(
      "Saved. Every %s wp list now prints %s unless you add --text, --table, "
      "--csv or --json.\n",
      c.env.name, format);
  return Outcome::Done();
}

Outcome SetDownload(const Call& c) {
  std::string address(TrimSpace(c.words[0]));
  while (!address.empty() && address.back() == '/') address.pop_back();
  if (!settings::CheckDownloadAddress(address).Ok()) {
    return Outcome::Refused(
        absl::StrFormat("must be an https address, got %s", Quote(c.words[0])));
  }
  if (Result<void> r = save(settings::kDownloadAddress.name, address);
      !r.Ok()) {
    return Outcome::Failed(r.Error());
  }
  if (std::optional<Outcome> shadowed =
          stillOverridden(c, settings::kDownloadAddress.name)) {
    return *shadowed;
  }
  c.out << absl::StrFormat(
      "Saved. %s update now looks for the newest version at %s\n", c.env.name,
      address);
  return Outcome::Done();
}

}  // namespace zk::desktop
