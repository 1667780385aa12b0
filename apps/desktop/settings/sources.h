// Where settings come from: the environment, the user's secret store (the
// outbox key only), the settings file, and the installer-defaults file (the
// download address only), stacked into one Lookup. Also the settings file
// format with its reader and atomic writer, the installed paths, and two
// small path and host tests.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "apps/desktop/settings/names.h"  // IWYU pragma: export
#include "common/error.h"

namespace zk::settings {

// What a lookup found for a name. Present with an empty value counts as found.
struct Value {
  std::string value;
  bool found = false;
  // The value came from the environment, which wins over the settings file:
  // advice about it names the environment, never a set command.
  bool from_environment = false;
};
// Lookup (names.h): the value of a setting by its name.
using Vars = std::map<std::string, std::string>;
// Reads the secret store's outbox-key item: its value, nullopt when missing.
using SecretReader = std::function<Result<std::optional<std::string>>()>;

// The paths of this user's installation.
struct Installed {
  std::string dir;             // <configuration folder>/Zarnik
  std::string file;            // <dir>/settings.env
  std::string state_dir;       // <dir>/state
  std::string whatsapp_store;  // WhatsApp's ChatStorage.sqlite in the home
};

// The process environment.
Lookup Environ();
// env first (when not blank), then for the outbox key the secret store, then
// the settings file at `path`, read afresh on every call.
Lookup WithFile(Lookup env, std::string path, SecretReader secret);
// `base` first; for the download address only, the installer-defaults file.
Lookup WithInstallerDefaults(Lookup base, std::string path);
// ZARNIK_INSTALLER_DEFAULTS from env, or the shared default path.
std::string InstallerDefaultsFile(const Lookup& env);
// Fails when the platform cannot name the configuration or home folder.
Result<Installed> InstalledPaths();

// The names and values of a settings file; a missing file is empty.
Result<Vars> ReadFile(const std::string& path);
// The names and values of a settings file's text: "NAME=value" lines, white
// space trimmed, one pair of double quotes taken off, "#" lines and lines
// without "=" skipped, the last of a name kept.
Vars ParseFile(std::string_view content);
// Replaces the file at `path` through a fresh "<path>.part-XXXXXX" and a
// rename; folders 0700, file 0600. Refuses a value holding a line feed, which
// the format cannot carry.
Result<void> WriteFile(const std::string& path, const Vars& vars);
// Reads the file, lets `change` change its values and writes it back, all
// under a lock on its folder, so changes made at the same time all land;
// the part files of killed writes go on the way.
Result<void> UpdateFile(const std::string& path,
                        const std::function<void(Vars&)>& change);

// The path cleaned lexically: no doubled separators, "." and ".." resolved,
// no trailing separator.
std::string CleanPath(std::string_view path);
// Whether `path` is `dir` itself or lies below it.
bool Inside(std::string_view dir, std::string_view path);
// Whether the host stands for this computer: "localhost" or a loopback
// address.
bool OnThisComputer(std::string_view host);

}  // namespace zk::settings
