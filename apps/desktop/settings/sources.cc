/*
 * Builds Lookups that ask several sources in turn, and reads and writes the settings file behind
 * them. Each Lookup is a closure that wraps the one below it and goes on to its own source when
 * the value found is blank. File sources are read again at each call, so a long-lived Lookup sees
 * what UpdateFile or WriteFile has stored since. ParseFile and WriteFile must agree on the format,
 * because UpdateFile reads, changes and rewrites the whole file under a folder lock.
 */
#include "apps/desktop/settings/sources.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "absl/strings/str_format.h"
#include "absl/strings/str_replace.h"
#include "apps/desktop/settings/names.h"
#include "common/files.h"
#include "common/text.h"
#include "platform/platform.h"

extern char** environ;

namespace zk::settings {

namespace fs = std::filesystem;

namespace {

// The leading "#" makes ParseFile skip this line when the file is read back.
constexpr const char* kHeader =
    "# Written by `zarnik setup`. Run it again to change a value.\n";

bool blank(std::string_view s) { return TrimSpace(s).empty(); }

}  // namespace

// The variable is read at each call, not when the Lookup is made. One that is set but empty counts
// as found, unlike one that is unset.
Lookup Environ() {
  return [](const std::string& name) -> Value {
    const char* v = std::getenv(name.c_str());
    if (!v) return {};
    return {v, true, true};
  };
}

// A source that is blank, missing or failing is passed over without an error, so the caller sees
// only the final value or not found. Values are returned untrimmed.
Lookup WithFile(Lookup env, std::string path, SecretReader secret) {
  return [env = std::move(env), path = std::move(path),
          secret = std::move(secret)](const std::string& name) -> Value {
    Value v = env(name);
    if (v.found && !blank(v.value)) {
      // Set here because the wrapped Lookup need not mark its own values.
      v.from_environment = true;
      return v;
    }
    // An empty SecretReader is allowed and means that there is no secret store to ask.
    if (name == kOutboxKey.name && secret) {
      Result<std::optional<std::string>> s = secret();
      if (s.Ok() && s.Value() && !blank(**s)) return {**s, true};
    }
    Result<Vars> vars = ReadFile(path);
    // A file that cannot be read looks the same to the caller as a setting that is not there.
    if (!vars.Ok()) return {};
    auto it = vars->find(name);
    if (it == vars->end()) return {};
    return {it->second, true};
  };
}

Lookup WithInstallerDefaults(Lookup base, std::string path) {
  return [base = std::move(base),
          path = std::move(path)](const std::string& name) -> Value {
    Value v = base(name);
    // For other names the answer of `base` goes back as it is, even when blank. A blank download
    // address is replaced by the file's value, or by not found.
    if (!blank(v.value) || name != kDownloadAddress.name) return v;
    Result<Vars> vars = ReadFile(path);
    if (!vars.Ok()) return {};
    auto it = vars->find(kDownloadAddress.name);
    if (it == vars->end()) return {};
    return {it->second, true};
  };
}

std::string InstallerDefaultsFile(const Lookup& env) {
  const std::string v(TrimSpace(env(kInstallerDefaults.name).value));
  if (!v.empty()) return v;
  return kInstallerDefaults.fallback;
}

Result<Installed> InstalledPaths() {
  Result<std::string> config = platform::ConfigDir();
  if (!config.Ok()) return config.Error();
  Result<std::string> home = platform::HomeDir();
  if (!home.Ok()) return home.Error();
  Installed in;
  // Cleaned first, so the paths appended below get exactly one separator.
  in.dir = CleanPath(*config + "/Zarnik");
  in.file = in.dir + "/settings.env";
  in.state_dir = in.dir + "/state";
  in.whatsapp_store =
      CleanPath(*home +
                "/Library/Group Containers/group.net.whatsapp.WhatsApp.shared/"
                "ChatStorage.sqlite");
  return in;
}

Vars ParseFile(std::string_view content) {
  Vars vars;
  for (std::string_view raw : SplitLines(content)) {
    const std::string_view line = TrimSpace(raw);
    // The first "=" ends the name, so a value may hold more of them: "PLAIN = x=y" gives PLAIN the
    // value "x=y".
    const std::size_t eq = line.find('=');
    // The test for "=" must come first: it also rules out an empty line, on which front() would be
    // undefined.
    if (eq == std::string_view::npos || line.front() == '#') continue;
    std::string_view name = TrimSpace(line.substr(0, eq));
    std::string_view value = TrimSpace(line.substr(eq + 1));
    // Two characters are required so that a lone quote stays a value. Only the outer pair goes and
    // nothing is unescaped: "a"b" in quotes becomes a"b.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    vars[std::string(name)] = std::string(value);
  }
  return vars;
}

Result<Vars> ReadFile(const std::string& path) {
  Result<std::string> read = ReadWholeFile(path);
  if (!read.Ok()) {
    // Only a missing file counts as empty. Any other error is passed on, so that UpdateFile does
    // not replace a file it could not read.
    if (read.Error().Is(ErrNoFile)) return Vars{};
    return read.Error();
  }
  return ParseFile(*read);
}

namespace {

// The part files of writes that were killed before their rename
// ("<name>.part" of older versions, "<name>.part-XXXXXX" now). Every writer
// holds the folder's lock, so under it none of them is still being written.

}  // namespace

Result<void> UpdateFile(const std::string& path,
                        const std::function<void(Vars&)>& change) {
  const std::string dir = fs::path(path).parent_path().string();
  // The folder must exist before it can be locked.
  if (Result<void> made = platform::MakePrivateDirs(dir); !made.Ok()) {
    return made.Error();
  }
  // Read, change and write under the folder's lock, so two set commands
  // keep both their values.
  Result<platform::FolderLock> lock =
      platform::LockFolder(dir, std::chrono::seconds(10));
  if (!lock.Ok()) return lock.Error();
  Result<Vars> vars = ReadFile(path);
  // Stopping here keeps the old file: going on would write back only what `change` adds.
  if (!vars.Ok()) return vars.Error();
  change(*vars);
  // What a killed write left of this file (an older version named it
  // "<file>.part"), never another file's.
  const fs::path file(path);
  // The result is ignored because usually there is no such file to remove.
  unlink((path + ".part").c_str());
  platform::RemoveLeftParts(file.parent_path().string(),
                            file.filename().string());
  // WriteFile takes no lock itself; the one held here lasts until this function returns.
  return WriteFile(path, *vars);
}

Result<void> WriteFile(const std::string& path, const Vars& vars) {
  // Every value is checked before the disk is touched, so a refusal leaves the old file whole. A
  // line feed would break the format: "1\nB=2" would read back as a second setting.
  for (const auto& [name, value] : vars) {
    if (value.find('\n') != std::string::npos) {
      return Error::New(absl::StrFormat(
          "%s holds a line feed, which the settings file cannot keep", name));
    }
  }
  const std::string dir = fs::path(path).parent_path().string();
  // A bare file name has no parent folder to make.
  if (!dir.empty()) {
    if (Result<void> made = platform::MakePrivateDirs(dir); !made.Ok()) {
      return made.Error();
    }
  }
  std::string content = kHeader;
  // The map yields names in sorted order, so equal settings give equal files. The quotes keep
  // blanks at the ends of a value, which ParseFile would otherwise trim.
  for (const auto& [name, value] : vars) {
    content += name + "=\"" + value + "\"\n";
  }
  return platform::WriteFileWhole(path, content, platform::Placing::kReplace);
}

// Works on the text alone and does not look at the disk or follow links: "/a/state/../b" becomes
// "/a/b", and "a/.." becomes ".".
std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view p = path.substr(i, j - i);
    i = j + 1;
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      // ".." takes back the part before it. With nothing to take back it is dropped at the root,
      // but kept in a relative path, so "../../x" stays as it is.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(p);
      }
      continue;
    }
    parts.push_back(p);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  if (out.empty()) return ".";
  return out;
}

bool Inside(std::string_view dir, std::string_view path) {
  const std::string d = CleanPath(dir);
  const std::string p = CleanPath(path);
  // CleanPath does not return an empty string, so front() is defined. A rooted and a relative path
  // are not compared, as that would need the current folder.
  if ((d.front() == '/') != (p.front() == '/')) return false;
  if (d == p) return true;
  // A relative path lies below "." unless it climbs out with a leading "..".
  if (d == ".") return p != ".." && p.rfind("../", 0) != 0;
  // The root already ends in the separator that the last test looks for after `dir`.
  if (d == "/") return true;
  // The separator must follow at once: "/a/state-old" starts with "/a/state" but has "-" at index
  // 8.
  return p.size() > d.size() && p.compare(0, d.size(), d) == 0 &&
         p[d.size()] == '/';
}

// Only the exact name and literal addresses are recognized; no name is resolved. An IPv6 host must
// come without brackets.
bool OnThisComputer(std::string_view host) {
  if (host == "localhost") return true;
  const std::string h(host);
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) {
    static const in6_addr kLoopback = IN6ADDR_LOOPBACK_INIT;
    if (std::memcmp(&v6, &kLoopback, sizeof v6) == 0) return true;
    // An IPv4 address written in IPv6 form (::ffff:127.0.0.1).
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0,    0,
                                              0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(v6.s6_addr, kMapped, 12) == 0 && v6.s6_addr[12] == 127;
  }
  return false;
}

std::string SettingsHelp() {
  std::string out;
  for (const Setting* s : kAllSettings) {
    // The default is filled in from the setting itself, so the help cannot differ from it.
    const std::string help = absl::StrReplaceAll(
        std::string(s->help), {{"{}", std::string(s->fallback)}});
    std::string_view lead = s->name;
    for (std::string_view line : SplitLines(help)) {
      out += absl::StrFormat("  %-30s%s\n", lead, line);
      // Later lines of the same help get an empty first column, which lines them up under the
      // first.
      lead = "";
    }
  }
  return out;
}

}  // namespace zk::settings
