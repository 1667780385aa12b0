/*
 * Removes the program's installed files and its settings folder, in two independent parts.
 * Installed runs a fixed shell script through the caller's command and hands its output to
 * ParseReport; NotReached then sets that result against kTargets to show which steps gave no
 * report. The target names echoed by the script must match kTargets letter for letter, or a
 * finished step counts as not reached. OwnFolder works without the script and deletes a folder
 * only after its path passes a strict check.
 */
#include "apps/desktop/features/remove/remove.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "absl/strings/str_format.h"
#include "common/text.h"
#include "platform/platform.h"

namespace zk::remove {

// Each reported step echoes its line only once it is done and exits 1 on failure, so the output
// shows how far a run got. The -L tests are there because -e is false for a dangling link. The
// commands in /usr/local/bin go last, so a failure before them leaves them in place for another
// run.
const char* const kRemovalScript = R"(set -u
if [ -e /usr/local/share/zarnik ] || [ -L /usr/local/share/zarnik ]; then
  /bin/rm -rf /usr/local/share/zarnik || exit 1
  echo "removed /usr/local/share/zarnik"
else
  echo "absent /usr/local/share/zarnik"
fi
/bin/rm -f /usr/local/share/man/man1/zarnik.1 /usr/local/share/man/man1/zk.1 \
  /usr/local/share/bash-completion/completions/zarnik \
  /usr/local/share/bash-completion/completions/zk \
  /usr/local/share/zsh/site-functions/_zarnik \
  /usr/local/share/fish/vendor_completions.d/zarnik.fish \
  /usr/local/share/fish/vendor_completions.d/zk.fish
if /usr/sbin/pkgutil --pkg-info com.quendrovik.zarnik >/dev/null 2>&1; then
  /usr/sbin/pkgutil --forget com.quendrovik.zarnik >/dev/null || exit 1
  echo "forgot com.quendrovik.zarnik"
else
  echo "unknown com.quendrovik.zarnik"
fi
if /usr/sbin/pkgutil --pkg-info zarnik.desktop >/dev/null 2>&1; then
  /usr/sbin/pkgutil --forget zarnik.desktop >/dev/null || exit 1
  echo "forgot zarnik.desktop"
else
  echo "unknown zarnik.desktop"
fi
if [ -e /usr/local/bin/zk ] || [ -L /usr/local/bin/zk ]; then
  /bin/rm -f /usr/local/bin/zk || exit 1
  echo "removed /usr/local/bin/zk"
else
  echo "absent /usr/local/bin/zk"
fi
if [ -e /usr/local/bin/zarnik ] || [ -L /usr/local/bin/zarnik ]; then
  /bin/rm -f /usr/local/bin/zarnik || exit 1
  echo "removed /usr/local/bin/zarnik"
else
  echo "absent /usr/local/bin/zarnik"
fi
)";

std::vector<std::string> NotReached(const Done& done) {
  std::vector<std::string> out;
  for (std::string_view t : kTargets) {
    if (!done.count(std::string(t))) out.emplace_back(t);
  }
  return out;
}

Done ParseReport(std::string_view output) {
  Done done;
  for (std::string_view raw : SplitLines(output)) {
    const std::string_view line = TrimSpace(raw);
    const std::size_t sp = line.find(' ');
    if (sp == std::string_view::npos) continue;
    const std::string word(line.substr(0, sp));
    const std::string target(line.substr(sp + 1));
    const bool known_word = word == "removed" || word == "absent" ||
                            word == "forgot" || word == "unknown";
    // Both halves must be known, so other output is dropped. A later line for the same target
    // replaces the earlier one.
    if (known_word &&
        std::ranges::find(kTargets, target) != std::end(kTargets)) {
      done[target] = word;
    }
  }
  return done;
}

std::pair<Done, Result<void>> Installed(const std::string& remove_command) {
  Result<platform::ChildResult> r = platform::RunChild(
      {remove_command, "/bin/sh", "-c", kRemovalScript},
      platform::ChildInput::kTerminal, platform::ChildOutput::kCollectStdout,
      Context::Background());
  // With no child result the report is empty, and NotReached then lists every target.
  if (!r.Ok()) return {Done{}, r.Error()};
  Done done = ParseReport(r->output);
  // A failed run still returns the steps it reported before it stopped.
  if (r->exit_code != 0) {
    return {done, Error::New(absl::StrFormat("exit status %d", r->exit_code))};
  }
  return {done, Ok()};
}

Result<bool> OwnFolder(const std::string& dir) {
  const std::filesystem::path p(dir);
  // Normalizing exposes dot segments: "/a/../Zarnik" becomes "/Zarnik" and no longer equals the
  // input. A trailing slash survives normalizing, so it has its own test. The empty check comes
  // first because back() needs a character.
  const bool accepted =
      !dir.empty() && dir[0] == '/' && p.lexically_normal().string() == dir &&
      dir.back() != '/' && dir.find("//") == std::string::npos &&
      p.filename() == "Zarnik" && p.parent_path() != "/";
  if (!accepted) {
    return Error::New(absl::StrFormat(
        "%s is not Zarnik's own folder, so it was left alone", Quote(dir)));
  }
  struct stat st {};
  // lstat looks at the entry itself, so a dangling link counts as present. remove_all does not
  // follow links either: a link goes, its target stays.
  if (lstat(dir.c_str(), &st) != 0) {
    if (errno == ENOENT) return false;
    return Error::New(
        absl::StrFormat("lstat %s: %s", dir, std::strerror(errno)));
  }
  std::error_code ec;
  std::filesystem::remove_all(p, ec);
  if (ec)
    return Error::New(absl::StrFormat("remove %s: %s", dir, ec.message()));
  return true;
}

}  // namespace zk::remove
