// update: the newest version from the download address, checked and
// installed, and confirmed by asking the installed program for its version.
#include "apps/desktop/features/update/update.h"

#include <filesystem>
#include <optional>

#include "absl/strings/str_format.h"
#include "apps/desktop/cli.h"
#include "apps/desktop/options.h"
#include "apps/desktop/output/progress.h"
#include "apps/desktop/process.h"
#include "apps/desktop/settings/records.h"
#include "common/text.h"
#include "platform/platform.h"

namespace zk::desktop {

void updateOptions(OptionSet& set) {
  set.OnOff("check", "only say whether a newer version is there", false);
}

int updateProgram(const Call& c) {
  OptionSet set(calledAs + " update");
  updateOptions(set);
  if (auto refused = parseOptionsOnly(set, c.words, c.out, c.err))
    return *refused;
  const auto fail = [&](const std::string& problem) {
    c.err << absl::StrFormat("%s: %s\n", set.Name(), problem);
    return exitFailed;
  };
  Result<settings::Updating> u = settings::LoadUpdating(c.lookup);
  if (!u.ok()) {
    return fail(absl::StrFormat("%s. Fix it with: %s set download ADDRESS",
                                u.error().Message(), calledAs));
  }
  if (u->download_address.empty()) {
    return fail(
        absl::StrFormat("no download address is set. Install the newest "
                        "installer from the Zarnik guide, or run: %s set "
                        "download ADDRESS",
                        calledAs));
  }
  Result<update::Release> r =
      update::Fetch(Context::Background().WithTimeout(c.env.releaseTimeout),
                    c.env.releaseTimeout, u->download_address);
  if (!r.ok())
    return fail("could not read the newest version: " + r.error().Message());
  // A release that is the same as or older than this program counts as nothing to do, so update
  // does not go back to an earlier version. --check gets the same answer, being tested after this.
  if (!update::Newer(r->version, version)) {
    c.out << absl::StrFormat("You have %s %s, the newest version.\n", "zarnik",
                             version);
    return exitOK;
  }
  // Stops before the download. The exit is exitOK whether or not a newer version was found, so a
  // script has to read the text to tell the two apart.
  if (set.GetOnOff("check")) {
    c.out << absl::StrFormat(
        "%s %s is available, you have %s. To install it: %s update\n", "zarnik",
        r->version, version, calledAs);
    return exitOK;
  }
  ProgressLine progress(c.err, platform::StderrIsTerminal());
  // Ctrl-C stops the download, and its private folder goes with it.
  std::optional<platform::InterruptScope> interrupts;
  // Held in an optional so that it can end early: the reset below closes the scope once the
  // download is over, before the installer asks for a password.
  interrupts.emplace();
  Result<std::string> pkg = update::Download(
      Context::Background().WithTimeout(c.env.downloadTimeout),
      c.env.downloadTimeout, u->download_address, *r, [&](std::int64_t copied) {
        progress.Show(absl::StrFormat("downloading %s: %s of %s", r->file,
                                      byteCount(copied), byteCount(r->bytes)));
      });
  progress.Clear();
  interrupts.reset();
  // Tested before the general failure because an interrupt has its own exit code and its own
  // words, which say that nothing was left behind.
  if (!pkg.ok() && pkg.error().Is(platform::ErrInterrupted)) {
    c.err << absl::StrFormat(
        "%s: interrupted; the partial download was removed and nothing was "
        "installed\n",
        set.Name());
    return exitInterrupted;
  }
  if (!pkg.ok()) {
    if (pkg.error().Is(update::ErrMismatch)) {
      return fail(
          absl::StrFormat("the download of %s does not have the size and "
                          "SHA-256 that release.json "
                          "gives, so it was deleted and nothing was installed",
                          r->file));
    }
    return fail(absl::StrFormat("could not download %s: %s", r->file,
                                pkg.error().Message()));
  }
  // From here on each return deletes the package's whole parent folder, so the download must sit
  // in a folder of its own: for /tmp/a/new.pkg, /tmp/a goes. The error_code form keeps a failed
  // delete from throwing out of the destructor.
  struct Cleanup {
    std::string dir;
    ~Cleanup() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } cleanup{std::filesystem::path(*pkg).parent_path().string()};
  c.out << absl::StrFormat(
      "Downloaded %s %s and checked it. macOS will ask for your Mac password "
      "to "
      "install it.\n",
      "zarnik", r->version);
  c.out.flush();
  // The child shares the terminal because the password is typed there, and the context has no
  // deadline, so slow typing does not cut the installer off.
  Result<platform::ChildResult> installed = platform::RunChild(
      {u->install_command, "/usr/sbin/installer", "-pkg", *pkg, "-target", "/"},
      platform::ChildInput::kTerminal, platform::ChildOutput::kPassThrough,
      Context::Background());
  std::string install_error;
  if (!installed.ok()) {
    install_error = installed.error().Message();
  } else if (installed->exit_code != 0) {
    install_error = absl::StrFormat("exit status %d", installed->exit_code);
  }
  if (!install_error.empty()) {
    return fail(
        absl::StrFormat("the installer did not finish (%s); you still have %s",
                        install_error, version));
  }
  // This process is still the old program and its version constant does not change, so the
  // installed program is run to learn what is there now.
  Result<std::string> program = c.env.installedProgram();
  if (!program.ok()) return fail(program.error().Message());
  Result<platform::ChildResult> asked = platform::RunChild(
      {*program, "version"}, platform::ChildInput::kEmpty,
      platform::ChildOutput::kCollectStdout, Context::Background());
  std::string answer;
  if (asked.ok()) {
    answer = std::string(TrimSpace(asked->output));
    // "zarnik 1.4.0" loses its first 7 characters, the name and the blank, and leaves 1.4.0; an
    // answer without that prefix is compared as it is.
    if (answer.rfind("zarnik ", 0) == 0) answer = answer.substr(7);
    answer = std::string(TrimSpace(answer));
  }
  // Success needs all three: the program ran, ended with 0 and named exactly the release's
  // version. If it could not be run, answer is still empty and the failure below quotes that.
  if (asked.ok() && asked->exit_code == 0 && answer == r->version) {
    c.out << absl::StrFormat("updated %s -> %s\n", version, r->version);
    return exitOK;
  }
  return fail(
      absl::StrFormat("the installer finished, but %s version says %s, not %s",
                      *program, Quote(answer), r->version));
}

}  // namespace zk::desktop
