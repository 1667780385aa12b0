// remove: the program off the Mac, after saying what goes and what stays.
#include <sys/stat.h>

#include "absl/strings/str_format.h"
#include "apps/desktop/command-line/help.h"
#include "apps/desktop/command-line/options.h"
#include "apps/desktop/command-line/program.h"
#include "apps/desktop/commands/commands.h"
#include "apps/desktop/features/remove/remove.h"
#include "apps/desktop/features/send-whatsapp-on-this-computer/shortcuts.h"
#include "apps/desktop/settings/records.h"
#include "common/text.h"

namespace zk::desktop {

namespace {

// Gives the two targets that are records, not paths, a phrase that starts with "the "; report
// relies on that start when it words the case of nothing there.
std::string shownName(std::string_view target) {
  if (target == "com.quendrovik.zarnik" || target == "zarnik.desktop") {
    return "the installer's record " + std::string(target);
  }
  return std::string(target);
}

// With was_there false, "the installer's record zarnik.desktop" comes out as "No installer's
// record zarnik.desktop, nothing to remove".
std::string report(const std::string& shown, bool was_there) {
  if (was_there) return "Removed " + shown + "\n";
  std::string name = shown;
  // Searching back from position 0 tests just the start of the string, so a "the " further inside
  // a path is left alone.
  if (name.rfind("the ", 0) == 0) name = name.substr(4);
  return absl::StrFormat("No %s, nothing to remove\n", name);
}

// lstat looks at the link itself, so a symbolic link whose target is gone still counts as there.
// Any lstat failure, not just a missing path, gives false.
bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

namespace {

constexpr OnOffOption kDryRun{"dry-run",
                              "print what would be removed and remove nothing"};
constexpr OnOffOption kYes{"yes", "remove without asking"};

}  // namespace

void RemoveOptions(OptionSet& set) {
  set.Add(kDryRun);
  set.Add(kYes);
}

namespace {

// What remove takes away and what it leaves, before anything happens.
void describe(const Call& c, const settings::Removing& r) {
  c.out << absl::StrFormat(
      "This takes Zarnik off this Mac. It removes:\n  %s\n      %s\n", r.dir,
      exists(r.dir) ? "your settings, the record of sends and the outbox"
                    : "not there, so nothing to remove");
  c.out << absl::StrFormat(
      "  %s and %s\n      the program and its short name\n",
      "/usr/local/bin/zarnik", "/usr/local/bin/zk");
  c.out << absl::StrFormat(
      "  %s\n      the shortcut file and the download address the installer "
      "put there\n",
      "/usr/local/share/zarnik");
  c.out << absl::StrFormat("  the installer's records %s and %s\n",
                           "com.quendrovik.zarnik", "zarnik.desktop");
  c.out << kRemoveLeavesAlone;
  for (const std::string& left : r.left_in_place) {
    c.out << absl::StrFormat(
        "It leaves %s in place: that folder is outside Zarnik's own folder.\n",
        left);
  }
  c.out << absl::StrFormat(kRemoveCannotDeleteShortcut,
                           send_whatsapp_on_this_computer::kShortcutName);
  c.out << "macOS asks for your Mac password once.\n";
}

// Whether to go on: not with --dry-run; with --yes, or when the person
// types yes.
bool goAhead(const Call& c, const OptionSet& set) {
  // Tested before --yes, so giving both options still removes nothing.
  if (set.Get(kDryRun)) {
    c.out << "Nothing was removed: --dry-run.\n";
    return false;
  }
  if (set.Get(kYes)) return true;
  c.out << "\nType yes to remove Zarnik: ";
  // The prompt has no newline, so it must be pushed out before the read blocks.
  c.out.flush();
  std::string answer;
  // At end of input the answer stays empty and counts as a refusal. Apart from surrounding space
  // the match is exact: "y" or "Yes" also refuses.
  std::getline(*c.env.terminal, answer);
  if (TrimSpace(answer) == "yes") return true;
  c.out << "Nothing was removed.\n";
  return false;
}

// Removes the program's own folder and key, then the installed program
// through the remove command; done when all of it went.
Outcome removeAll(const Call& c, const settings::Removing& r) {
  // Both uses come before the remove command runs, which is what lets the message say the program
  // was not touched.
  const auto own_failed = [&](const Error& e) {
    return Outcome::Failed(
        absl::StrFormat("could not remove %s (%s). The program was not touched",
                        r.dir, e.Message()));
  };
  // A failure here ends the removal early, so the installed program is still there to run again.
  // The value says whether there was anything to remove.
  Result<bool> own = remove::OwnFolder(r.dir);
  if (!own.Ok()) return own_failed(own.Error());
  c.out << report(r.dir, *own);
  if (Result<void> d = c.env.secret_delete(); !d.Ok())
    return own_failed(d.Error());
  // Shows the lines so far before the remove command starts, since that step can wait for the Mac
  // password.
  c.out.flush();
  // done maps a target to the word reported for it, and script tells whether the command as a
  // whole succeeded.
  auto [done, script] = remove::Installed(r.remove_command);
  // Walks kTargets, not done, so the lines follow the order of that list. A target with no entry
  // was not reached and is not reported as absent.
  for (std::string_view t : remove::kTargets) {
    auto it = done.find(std::string(t));
    if (it == done.end()) continue;
    c.out << report(shownName(t),
                    it->second == "removed" || it->second == "forgot");
  }
  // The lines above are printed even when the command failed halfway, so partial progress shows
  // before the error.
  if (script.Ok()) return Outcome::Done();
  std::vector<std::string> missing;
  for (const std::string& t : remove::NotReached(done))
    missing.push_back(shownName(t));
  c.out.flush();
  // Once done has an entry for the short name zk, the advice names zarnik, because zk may be gone
  // by then.
  return Outcome::Failed(absl::StrFormat(
      "macOS did not finish removing the program (%s).\nNot removed: "
      "%s\nTo finish, run: %s remove",
      script.Error().Message(), JoinWords(missing, ", "),
      done.count("/usr/local/bin/zk") ? std::string("zarnik") : c.env.name));
}

// What is left for the person to do by hand, numbered.
void stillYours(const Call& c, const settings::Removing& r) {
  // One time limit covers both the listing and the opening of Shortcuts.
  const Context ctx = Context::Background().WithTimeout(c.env.remove_timeout);
  Result<bool> has =
      send_whatsapp_on_this_computer::Shortcuts{r.shortcuts_command}.Installed(
          ctx);
  std::vector<std::string> steps;
  // No answer from Shortcuts still yields a step, worded as unknown. A clear "not installed" adds
  // none, so the Full Disk Access step becomes number 1.
  if (!has.Ok()) {
    steps.push_back(kDeleteShortcutUnknown);
  } else if (*has) {
    // Failing to open the app is not an error here; it just selects the wording that does not say
    // the app was opened.
    steps.push_back(
        send_whatsapp_on_this_computer::OpenApp(ctx, r.open_command).Ok()
            ? kDeleteShortcutOpened
            : kDeleteShortcut);
  }
  steps.push_back(kFullDiskAccessOff);
  c.out << "\nZarnik is off this Mac. Still yours to do:\n";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    c.out << absl::StrFormat("  %d. %s\n", i + 1, steps[i]);
  }
  c.out << kRemoveLeftAlone;
  for (const std::string& left : r.left_in_place) {
    c.out << absl::StrFormat("%s was left in place.\n", left);
  }
}

}  // namespace

Outcome RemoveProgram(const Call& c) {
  // Loaded before anything is deleted, because the folder that removeAll takes away holds the
  // settings. The later steps all work from this one value.
  Result<settings::Removing> r = settings::LoadRemoving(c.lookup);
  if (!r.Ok()) return Outcome::Failed(r.Error());
  describe(c, *r);
  // A dry run and a refusal both end as Done, not as a failure.
  if (!goAhead(c, c.options)) return Outcome::Done();
  // stillYours announces that Zarnik is off this Mac, so it must not run after a removal that
  // stopped partway.
  if (Outcome removed = removeAll(c, *r); removed.Status() != kExitOk) {
    return removed;
  }
  stillYours(c, *r);
  return Outcome::Done();
}

}  // namespace zk::desktop
