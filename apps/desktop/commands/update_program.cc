// update: the newest version from the download address, checked and
// installed, and confirmed by asking the installed program for its version.
#include <filesystem>
#include <optional>
#include <variant>

#include "absl/strings/str_format.h"
#include "apps/desktop/command-line/options.h"
#include "apps/desktop/command-line/program.h"
#include "apps/desktop/command-line/version.h"
#include "apps/desktop/commands/commands.h"
#include "apps/desktop/features/update/update.h"
#include "apps/desktop/output/progress.h"
#include "apps/desktop/settings/records.h"
#include "common/text.h"
#include "platform/platform.h"

namespace zk::desktop {

namespace {

constexpr OnOffOption kCheck{"check",
                             "only say whether a newer version is there"};

}  // namespace

void UpdateOptions(OptionSet& set) { set.Add(kCheck); }

namespace {

// The installer downloaded and checked, in a private folder; or the
// failure.
std::variant<std::string, Outcome> download(const Call& c,
                                            const settings::Updating& u,
                                            const update::Release& r) {
  ProgressLine progress(c.err, c.env.stderr_is_terminal());
  // Ctrl-C stops the download, and its private folder goes with it.
  std::optional<platform::InterruptScope> interrupts;
  // The scope covers only the download. It is reset right after, so the installer and the version
  // check later run without it.
  interrupts.emplace();
  Result<std::string> pkg = update::Download(
      Context::Background().WithTimeout(c.env.download_timeout),
      c.env.download_timeout, u.download_address, r, [&](std::int64_t copied) {
        progress.Show(absl::StrFormat("downloading %s: %s of %s", r.file,
                                      ByteCount(copied), ByteCount(r.bytes)));
      });
  // The progress line goes before any result is worded, so that neither an error nor the next
  // message shares its line.
  progress.Clear();
  interrupts.reset();
  // On success the variant holds the package's path. Every failure is already a finished Outcome,
  // so the caller can return it unchanged.
  if (pkg.Ok()) return *pkg;
  // Interruption and mismatch are tested first because they have words of their own, and an
  // interruption its own exit code too; any other error falls through to the general text with its
  // message.
  if (pkg.Error().Is(platform::ErrInterrupted)) {
    return Outcome::Failed(
        "interrupted; the partial download was removed and nothing was "
        "installed",
        kExitInterrupted);
  }
  if (pkg.Error().Is(update::ErrMismatch)) {
    return Outcome::Failed(absl::StrFormat(
        "the download of %s does not have the size and SHA-256 that "
        "release.json gives, so it was deleted and nothing was installed",
        r.file));
  }
  return Outcome::Failed(absl::StrFormat("could not download %s: %s", r.file,
                                         pkg.Error().Message()));
}

// Runs Apple's installer on the package through the install command; the
// problem, or empty when it finished.
std::string install(const settings::Updating& u, const std::string& pkg) {
  // The installer gets the terminal's input and writes straight through to it, because the user
  // has to answer a password question. The context has no deadline, so a user who takes long to
  // type is not cut off. The target "/" is the volume the Mac started from.
  Result<platform::ChildResult> installed = platform::RunChild(
      {u.install_command, "/usr/sbin/installer", "-pkg", pkg, "-target", "/"},
      platform::ChildInput::kTerminal, platform::ChildOutput::kPassThrough,
      Context::Background());
  if (!installed.Ok()) return installed.Error().Message();
  // A child that ran but returned another status than 0 is a problem too. RunChild's own error
  // only covers the case above.
  if (installed->exit_code != 0) {
    return absl::StrFormat("exit status %d", installed->exit_code);
  }
  return "";
}

// What the installed program says its version is, without "zarnik ", and
// whether it answered with status 0.
struct VersionAnswer {
  std::string text;
  bool ok = false;
};
// Runs the program with empty input, so that it cannot wait for someone to type. An answer of
// "zarnik 1.4.0" and a line end is trimmed, loses its 7-character prefix and becomes "1.4.0"; an
// answer without the prefix is kept whole. A program that could not be run gives an empty text and
// ok = false.
VersionAnswer installedVersion(const std::string& program) {
  Result<platform::ChildResult> asked = platform::RunChild(
      {program, "version"}, platform::ChildInput::kEmpty,
      platform::ChildOutput::kCollectStdout, Context::Background());
  if (!asked.Ok()) return {};
  std::string answer(TrimSpace(asked->output));
  if (answer.rfind("zarnik ", 0) == 0) answer = answer.substr(7);
  // The text is kept even when the status is not 0, so that the caller can quote what was said.
  return {std::string(TrimSpace(answer)), asked->exit_code == 0};
}

}  // namespace

// Goes from the cheapest step to the one that changes the Mac: settings, release, comparison,
// download, installer, and last the question to the installed program. Each step returns its own
// failure, and nothing is installed before install() is called.
Outcome UpdateProgram(const Call& c) {
  const auto fail = [](std::string problem) {
    return Outcome::Failed(std::move(problem));
  };
  Result<settings::Updating> u = settings::LoadUpdating(c.lookup);
  if (!u.Ok()) {
    // The advice depends on where the bad address came from: one found in the environment has to
    // be mended there, not with the set command.
    if (c.lookup(settings::kDownloadAddress.name).from_environment) {
      return fail(absl::StrFormat(
          "%s, in the environment. Fix it there: unset %s, or give it an "
          "https address",
          u.Error().Message(), settings::kDownloadAddress.name));
    }
    return fail(absl::StrFormat("%s. Fix it with: %s set download ADDRESS",
                                u.Error().Message(), c.env.name));
  }
  // An address that was not set loads without an error, as an empty string, so it needs a test of
  // its own before Fetch.
  if (u->download_address.empty()) {
    return fail(
        absl::StrFormat("no download address is set. Install the newest "
                        "installer from the Zarnik guide, or run: %s set "
                        "download ADDRESS",
                        c.env.name));
  }
  Result<update::Release> r =
      update::Fetch(Context::Background().WithTimeout(c.env.release_timeout),
                    c.env.release_timeout, u->download_address);
  if (!r.Ok())
    return fail("could not read the newest version: " + r.Error().Message());
  // The release comes first and the running version second; swapped, the answer would turn round.
  // Whatever does not count as newer ends here with success, before any download.
  if (!update::Newer(r->version, version)) {
    c.out << absl::StrFormat("You have %s %s, the newest version.\n", "zarnik",
                             version);
    return Outcome::Done();
  }
  // With --check the run has read the release but downloads nothing, and finding a newer version
  // is still a success.
  if (c.options.Get(kCheck)) {
    c.out << absl::StrFormat(
        "%s %s is available, you have %s. To install it: %s update\n", "zarnik",
        r->version, version, c.env.name);
    return Outcome::Done();
  }
  std::variant<std::string, Outcome> pkg = download(c, *u, *r);
  if (const Outcome* failed = std::get_if<Outcome>(&pkg)) return *failed;
  // The checked package's folder is this run's (locked again, so another
  // update does not take it for a killed run's) until it goes on every
  // way out.
  struct Cleanup {
    std::string dir;
    Result<platform::FolderLock> lock;
    // The body runs before the members are destroyed, so the folder is removed while the lock
    // member still exists. The error_code overload keeps a failed removal from throwing out of a
    // destructor.
    ~Cleanup() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } cleanup{
      std::filesystem::path(std::get<std::string>(pkg)).parent_path().string(),
      platform::FolderLock()};
  cleanup.lock =
      platform::LockFolder(cleanup.dir, std::chrono::milliseconds(0));
  c.out << absl::StrFormat(
      "Downloaded %s %s and checked it. macOS will ask for your Mac password "
      "to install it.\n",
      "zarnik", r->version);
  // Without the flush, buffered text could appear only after the installer's password question,
  // which it is meant to announce.
  c.out.flush();
  if (const std::string problem = install(*u, std::get<std::string>(pkg));
      !problem.empty()) {
    return fail(
        absl::StrFormat("the installer did not finish (%s); you still have %s",
                        problem, version));
  }
  Result<std::string> program = c.env.installed_program();
  if (!program.Ok()) return fail(program.Error().Message());
  // The installer's status 0 is not taken as proof. Success needs both a status of 0 from the
  // installed program and exactly the release's version text.
  const VersionAnswer now = installedVersion(*program);
  if (now.ok && now.text == r->version) {
    c.out << absl::StrFormat("updated %s -> %s\n", version, r->version);
    return Outcome::Done();
  }
  return fail(
      absl::StrFormat("the installer finished, but %s version says %s, not %s",
                      *program, Quote(now.text), r->version));
}

}  // namespace zk::desktop
