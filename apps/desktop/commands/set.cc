// set format and set download: change one saved setting in the settings
// file, keeping every other value.
#include <optional>

#include "absl/strings/str_format.h"
#include "apps/desktop/commands/commands.h"
#include "apps/desktop/options.h"
#include "apps/desktop/program.h"
#include "apps/desktop/settings/records.h"
#include "apps/desktop/version.h"
#include "common/text.h"

namespace zk::desktop {

namespace {

// Rewrites the settings file with `name` set to `value`.
Result<void> save(const char* name, const std::string& value) {
  Result<settings::Installed> in = settings::InstalledPaths();
  if (!in.ok()) return in.error();
  return settings::UpdateFile(
      in->file, [&](settings::Vars& vars) { vars[name] = value; });
}

// When the environment sets the name too, the saved value does not count
// until it is gone from there: says so, and gives exitFailed.
std::optional<int> stillOverridden(const Call& c, const std::string& command,
                                   const char* name) {
  const settings::Value v = c.lookup(name);
  if (!v.from_environment) return std::nullopt;
  c.err << absl::StrFormat(
      "%s: saved in the settings file, but %s=%s in the environment still "
      "wins over it; unset %s for the saved value to count\n",
      command, name, Quote(v.value), name);
  return exitFailed;
}

}  // namespace

int setFormat(const Call& c) {
  const std::string command = c.env.name + " set format";
  if (c.words.empty()) {
    return refuse(c.err, command,
                  "needs one of " + settings::oneOf(settings::OutputFormats));
  }
  if (c.words.size() > 1) {
    return refuse(
        c.err, command,
        absl::StrFormat("takes one word, got %s", Quote(JoinWords(c.words))));
  }
  const std::string format = AsciiLower(TrimSpace(c.words[0]));
  const auto& formats = settings::OutputFormats;
  if (std::ranges::find(formats, format) == std::end(formats)) {
    return refuse(c.err, command,
                  absl::StrFormat("must be %s, got %s",
                                  settings::oneOf(formats), Quote(c.words[0])));
  }
  if (Result<void> r = save(settings::kOutputFormat.name, format); !r.ok()) {
    c.err << absl::StrFormat("%s set format: %s\n", c.env.name,
                             r.error().Message());
    return exitFailed;
  }
  if (std::optional<int> shadowed =
          stillOverridden(c, command, settings::kOutputFormat.name)) {
    return *shadowed;
  }
  c.out << absl::StrFormat(
      "Saved. Every %s wp list now prints %s unless you add --text, --table, "
      "--csv or --json.\n",
      c.env.name, format);
  return exitOK;
}

int setDownload(const Call& c) {
  const std::string command = c.env.name + " set download";
  if (c.words.empty()) {
    return refuse(c.err, command,
                  "needs the address of the Zarnik guide you were given, such "
                  "as https://docs.quendrovik.com/zarnik");
  }
  if (c.words.size() > 1) {
    return refuse(c.err, command,
                  absl::StrFormat("takes one address, got %s",
                                  Quote(JoinWords(c.words))));
  }
  std::string address(TrimSpace(c.words[0]));
  while (!address.empty() && address.back() == '/') address.pop_back();
  if (!settings::CheckDownloadAddress(address).ok()) {
    return refuse(
        c.err, command,
        absl::StrFormat("must be an https address, got %s", Quote(c.words[0])));
  }
  if (Result<void> r = save(settings::kDownloadAddress.name, address);
      !r.ok()) {
    c.err << absl::StrFormat("%s: %s\n", command, r.error().Message());
    return exitFailed;
  }
  if (std::optional<int> shadowed =
          stillOverridden(c, command, settings::kDownloadAddress.name)) {
    return *shadowed;
  }
  c.out << absl::StrFormat(
      "Saved. %s update now looks for the newest version at %s\n", c.env.name,
      address);
  return exitOK;
}

}  // namespace zk::desktop
