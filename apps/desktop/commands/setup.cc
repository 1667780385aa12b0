// setup: the five steps of a first run, and any later repair.
#include "apps/desktop/commands/setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <variant>

#include "absl/strings/str_format.h"
#include "apps/desktop/command-line/help.h"
#include "apps/desktop/command-line/options.h"
#include "apps/desktop/command-line/program.h"
#include "apps/desktop/command-line/spans.h"
#include "apps/desktop/commands/commands.h"
#include "apps/desktop/commands/words.h"
#include "apps/desktop/features/outbox/outbox.h"
#include "apps/desktop/features/send-whatsapp-on-this-computer/shortcuts.h"
#include "apps/desktop/flows/chat_names.h"
#include "apps/desktop/flows/doctor.h"
#include "apps/desktop/flows/sending.h"
#include "apps/desktop/output/lines.h"
#include "apps/desktop/settings/records.h"
#include "common/numbers.h"
#include "common/text.h"

namespace zk::desktop {

namespace {

// The key already kept, or a new one; never replaces an existing key.
Result<std::string> outboxKey(const settings::Vars& file, const Env& env) {
  // An error from the secret store ends here, before the fallbacks: a store that could not be read
  // may still hold a key, and a new one made now would replace it when saveSettings writes.
  Result<std::optional<std::string>> kept = env.secret_read();
  if (!kept.Ok()) return kept.Error();
  // A key of nothing but blanks counts as no key, here and in the settings file below; otherwise
  // setup would carry an empty key forward.
  if (kept->has_value() && !TrimSpace(**kept).empty()) {
    return std::string(TrimSpace(**kept));
  }
  // A key that sits in the settings file is taken over next: saveSettings puts it into the secret
  // store and then erases it from the file.
  auto it = file.find(settings::kOutboxKey.name);
  if (it != file.end() && !TrimSpace(it->second).empty()) {
    return std::string(TrimSpace(it->second));
  }
  return outbox::NewKey();
}

// The first failed check of the store at `path`, or nothing when it opens
// and answers.
std::optional<std::string> storeProblem(const std::string& path,
                                        const Env& env) {
  for (const Finding& f : StoreFindings(
           read_whatsapp_on_this_computer::CheckStore(
               Context::Background().WithTimeout(env.store_check_timeout),
               path),
           env.clock(), env.name)) {
    if (f.Failed()) return f.what + ": " + f.found;
  }
  return std::nullopt;
}

// One typo must not break a setup that works: a store path that fails the
// store check never replaces a saved one that passes it.
Result<void> keepsWorkingStore(const settings::Vars& file,
                               const std::string& store, const Env& env) {
  auto saved = file.find(settings::kWhatsAppStore.name);
  if (saved == file.end() || saved->second.empty() || saved->second == store) {
    return Ok();
  }
  const std::optional<std::string> problem = storeProblem(store, env);
  // The saved store is checked only after the new one has failed. If both fail, the new path is
  // let through, so a person whose old store is gone can still save another; a failing new store
  // beside a working saved one is the one case refused.
  if (!problem || storeProblem(saved->second, env)) return Ok();
  return Error::New(absl::StrFormat(
      "%s is not a WhatsApp store that works (%s); the saved store %s still "
      "works and stays",
      store, *problem, saved->second));
}

bool knownZone(const std::string& name) {
  // "Local" is the zone database's name for this computer's own zone.
  return name == "Local" || settings::LoadZone(name, nullptr);
}

}  // namespace

namespace {

// Prints why step 4 stopped short. It is a notice and not a failure: OfferSending returns false
// after it, and Setup goes on to step 5, which then skips the test message.
void notSwitchedOn(std::ostream& out, const std::string& reason,
                   const Env& env) {
  out << absl::StrFormat(
      "  %s. Reading works; sending is not switched on yet: %s setup or %s wp "
      "send-setup offers it again.\n",
      reason, env.name, env.name);
}

// The test message to the salesperson's own number.
Result<Delivery> testMessage(const settings::Lookup& lookup,
                             const std::string& number, const Env& env) {
  Result<settings::StoreSettings> store = settings::LoadWhatsAppStore(lookup);
  if (!store.Ok()) return store.Error();
  const settings::Sending sending = settings::LoadSending(lookup);
  if (sending.state_dir.empty()) {
    return Error::New("no state folder to keep the record of sends in");
  }
  Result<SendAnswer> answer = SendThroughShortcut(
      store->store, sending, number,
      "This is a test message from Zarnik setup. Sending works.",
      Recipient::kNewNumberToo, SendMode::kSend, SendLimitsFrom(env));
  if (!answer.Ok()) return answer.Error();
  // A send can go wrong in two ways: the Result holds an error, or it holds an answer that is a
  // SendProblem. Both become an Error here, so OfferTestMessage has one kind of failure to report.
  if (const SendProblem* p = std::get_if<SendProblem>(&*answer)) {
    return SendProblemError(*p, env.name);
  }
  return std::get<Delivery>(*answer);
}

// Asks for the salesperson's own number (offering the saved account), at
// most ownNumberTries times; nullopt when the person skips it.
std::optional<std::string> askOwnNumber(const settings::Lookup& lookup,
                                        std::ostream& out, const Env& env) {
  const auto line = [&](const std::string& s) { out << "  " << s << "\n"; };
  const std::string own(
      TrimSpace(lookup(settings::kWhatsAppAccount.name).value));
  const std::string suggested = WholeNumber(own) ? own : "";
  // The loop has no end condition and leaves by a return. tries counts from 1, so on the last
  // allowed try the skip message below is printed in place of the plain retry message.
  for (int tries = 1;; ++tries) {
    if (!suggested.empty()) {
      out << absl::StrFormat(
          "  Send it to your own number, %s? Type yes and press Return (or "
          "press "
          "Return to skip): ",
          suggested);
    } else {
      out << "  Your own WhatsApp number, with + and the country code (or "
             "press "
             "Return to skip): ";
    }
    out.flush();
    std::string answer;
    // At the end of input getline leaves answer empty, which the test below takes as a skip, so a
    // closed terminal ends the questions instead of using up the tries.
    std::getline(*env.terminal, answer);
    const std::string plain = TypedNumber(TrimSpace(answer));
    const std::string lower = LowerText(plain);
    if (lower.empty() || lower == "n" || lower == "no") {
      line(absl::StrFormat("skipped. To do it later, run %s setup again.",
                           env.name));
      return std::nullopt;
    }
    if (!suggested.empty() && (lower == "y" || lower == "yes")) {
      return suggested;
    }
    // The first form is put behind a + before the test, since a whole number needs the sign. A
    // first form of 999812345678 becomes +999812345678, which is also the shape returned to the
    // caller.
    if (const std::optional<std::vector<std::string>> forms =
            TypedNumberForms(answer, "");
        forms && WholeNumber("+" + forms->front())) {
      return "+" + forms->front();
    }
    if (tries == kOwnNumberTries) {
      line(
          absl::StrFormat("skipped: %s is not a whole number with + and the "
                          "country code, such as "
                          "+999812345678. To do it later, run %s setup again.",
                          Quote(plain), env.name));
      return std::nullopt;
    }
    line(absl::StrFormat(
        "%s is not a whole number with + and the country code, such as "
        "+999812345678.",
        Quote(plain)));
  }
}

}  // namespace

// Step 4: the send shortcut offered, and the click on Add Shortcut awaited;
// whether the shortcut is there at the end.
bool OfferSending(const settings::Lookup& lookup, std::ostream& out,
                  const Env& env) {
  const settings::Sending sending = settings::LoadSending(lookup);
  send_whatsapp_on_this_computer::Shortcuts shortcuts{
      sending.shortcuts_command};
  // A Shortcuts that does not answer is kept apart from one that answers no: without an answer
  // nothing is offered, as the shortcut may already be there.
  Result<bool> installed =
      shortcuts.Installed(Context::Background().WithTimeout(env.list_timeout));
  const std::string ok_line =
      absl::StrFormat("  ok, the %s shortcut is in Shortcuts\n",
                      send_whatsapp_on_this_computer::kShortcutName);
  if (!installed.Ok()) {
    notSwitchedOn(out, "Shortcuts did not answer", env);
    return false;
  }
  if (*installed) {
    out << ok_line;
    return true;
  }
  // One deadline covers opening the window and the looks after it. list_timeout is added to the
  // wait for the click so that a look begun near the end of add_wait still has time to answer.
  const Context wait =
      Context::Background().WithTimeout(env.add_wait + env.list_timeout);
  if (!send_whatsapp_on_this_computer::Offer(wait, sending.open_command).Ok()) {
    notSwitchedOn(out, "Shortcuts did not open the shortcut", env);
    return false;
  }
  out << absl::StrFormat(
      "  Shortcuts opened a window that asks whether to add the %s shortcut.\n",
      send_whatsapp_on_this_computer::kShortcutName);
  out << absl::StrFormat(
      "  Click Add Shortcut in it. Waiting up to %s for the click.\n",
      WaitInWords(env.add_wait));
  out.flush();
  const auto began = std::chrono::steady_clock::now();
  // Looks first and measures the time after, so a click made during the last nap is still seen.
  // With add_wait 10 s, add_check 3 s and instant looks, the looks come at 0, 3, 6, 9 and 10 s:
  // the last nap is cut to the 1 s left.
  for (;;) {
    Result<bool> now = shortcuts.Installed(wait);
    if (now.Ok() && *now) {
      out << ok_line;
      return true;
    }
    const auto left = env.add_wait - (std::chrono::steady_clock::now() - began);
    if (left <= std::chrono::steady_clock::duration::zero()) break;
    auto nap =
        std::min<std::chrono::steady_clock::duration>(env.add_check, left);
    // wait began before the window was opened, so a slow opening or slow looks can use it up
    // first. A nap longer than what is left would lead to a look with no time to answer.
    if (auto wl = wait.Left(); wl && *wl < nap) break;
    std::this_thread::sleep_for(nap);
  }
  notSwitchedOn(out,
                absl::StrFormat("The shortcut was not added within %s",
                                WaitInWords(env.add_wait)),
                env);
  return false;
}

// Step 5: one test message to the salesperson's own number, so macOS asks
// its question now; false when it was tried and did not arrive.
bool OfferTestMessage(const settings::Lookup& lookup, bool installed,
                      std::ostream& out, const Env& env) {
  const auto line = [&](const std::string& s) { out << "  " << s << "\n"; };
  // This skip and the two below return true: false is kept for a message that was tried and did
  // not arrive, and Setup picks its closing words by that.
  if (!installed) {
    line(absl::StrFormat(
        "skipped: the %s shortcut is not in Shortcuts yet. Run %s "
        "setup again once it is added.",
        send_whatsapp_on_this_computer::kShortcutName, env.name));
    return true;
  }
  if (!env.at_a_terminal()) {
    line(absl::StrFormat(
        "skipped: nobody is at a terminal to answer its question. "
        "Run %s setup in Terminal to do it.",
        env.name));
    return true;
  }
  line(absl::StrFormat(
      "The first time %s sends, macOS asks whether it may send messages with "
      "WhatsApp.",
      send_whatsapp_on_this_computer::kShortcutName));
  line("Click Always Allow in that question, and macOS does not ask again.");
  line(
      "One test message to your own WhatsApp number brings the question up "
      "now, "
      "not in the middle of your first real message.");
  const std::optional<std::string> number = askOwnNumber(lookup, out, env);
  if (!number) return true;
  line(absl::StrFormat(
      "Sending the test message to %s. If macOS asks, click Always "
      "Allow.",
      *number));
  out.flush();
  // Loaded here for its zone, which turns the arrival time into local hours and minutes.
  // testMessage loads the same settings again and fails when they do not load, so store->zone is
  // read after a load that worked.
  Result<settings::StoreSettings> store = settings::LoadWhatsAppStore(lookup);
  Result<Delivery> d = testMessage(lookup, *number, env);
  if (!d.Ok()) {
    std::string msg = d.Error().Message();
    // The error has to fit on one indented line, so line breaks become "; ", and a closing full
    // stop is dropped because the format adds its own. The lines "no answer" and "try again." come
    // out as "no answer; try again."
    for (std::size_t at = 0; (at = msg.find('\n', at)) != std::string::npos;) {
      msg.replace(at, 1, "; ");
    }
    if (!msg.empty() && msg.back() == '.') msg.pop_back();
    line(
        absl::StrFormat("not done: the test message did not arrive: %s.", msg));
    line(absl::StrFormat(
        "What to check: macOS may still be showing its question. "
        "Click Always Allow in it, then run %s setup again.",
        env.name));
    return false;
  }
  line(absl::StrFormat("ok, the test message arrived at %s. Sending is ready.",
                       Hhmm(d->landed.at, store->zone)));
  return true;
}

namespace {

// The empty fallback means not given; Setup then takes the path that InstalledPaths reports.
constexpr TextOption kStore{
    .name = "store",
    .fallback = "",
    .help =
        "path of WhatsApp's ChatStorage.sqlite, when it is not in the "
        "usual place",
    .value = "PATH"};
// Declared ahead of its body because kZone, a constant just below, holds the function's address.
std::string checkZone(std::string_view name, std::string_view zone);
constexpr TextOption kZone{
    .name = "time-zone",
    .fallback = "",
    .help =
        "this computer's time zone as an IANA name, when it cannot be "
        "read from the system",
    .check = checkZone,
    .value = "NAME"};

}  // namespace

void SetupOptions(OptionSet& set) {
  set.Add(kStore);
  set.Add(kZone);
}

namespace {

// A --time-zone that names a zone, or none.
std::string checkZone(std::string_view, std::string_view zone) {
  // Empty passes because it is the fallback and not a wrong name; chosenZone then asks the system.
  if (zone.empty() || knownZone(std::string(zone))) return "";
  return absl::StrFormat(
      "--time-zone %s is not a time zone name; use one such as "
      "Asia/Jerusalem or America/New_York",
      Quote(zone));
}

// The time zone to save: --time-zone, else this computer's; or the
// failure.
std::variant<std::string, Outcome> chosenZone(const Call& c) {
  std::string zone = c.options.Get(kZone);
  if (zone.empty()) zone = c.env.system_zone();
  if (zone.empty() || !knownZone(zone)) {
    return Outcome::Failed(absl::StrFormat(
        "could not read this computer's time zone. Run: %s setup "
        "--time-zone Asia/Bangkok (with your own zone)",
        c.env.name));
  }
  return zone;
}

// Step 1: the store is there, macOS lets the program read it, and it is a
// file. Nothing when it passes, else the failure.
std::optional<Outcome> findStore(const Call& c, const std::string& store) {
  // The file is really opened, not just looked up, because macOS can refuse the contents of a
  // protected file whose path is visible.
  const int fd = open(store.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    if (e == ENOENT || e == ENOTDIR) {
      return Outcome::AsIs(InTheNameCalled(kWhatsAppMissing, c.env.name));
    }
    if (e == EACCES || e == EPERM) {
      return Outcome::AsIs(InTheNameCalled(kNoFullDiskAccess, c.env.name));
    }
    return Outcome::Failed(
        absl::StrFormat("open %s: %s", store, std::strerror(e)));
  }
  struct stat st {};
  // Opening a folder for reading succeeds, so success alone does not prove a file. If fstat itself
  // fails the path is let through, and the store checks of the later steps judge it.
  const bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  close(fd);
  if (folder) {
    return Outcome::Failed(absl::StrFormat(
        "%s is a folder; give the path of WhatsApp's ChatStorage.sqlite",
        store));
  }
  return std::nullopt;
}

// Step 2: the outbox key into the secret store, and the store, the zone,
// the environment and the state folder into the settings file.
Result<void> saveSettings(const settings::Installed& in,
                          const settings::Vars& saved, const std::string& store,
                          const std::string& zone, const Env& env) {
  // The key is in the secret store before the settings file is touched. If that save fails, the
  // file still has its old key; if the file update fails after it, the next run finds the key in
  // the secret store. The other order could erase the one copy.
  Result<std::string> key = outboxKey(saved, env);
  if (!key.Ok()) return key.Error();
  if (Result<void> r = env.secret_save(*key); !r.Ok()) return r;
  // Written under the folder's lock, keeping what a set command running at
  // the same time saves.
  return settings::UpdateFile(in.file, [&](settings::Vars& file) {
    file[settings::kWhatsAppStore.name] = store;
    file[settings::kTimeZone.name] = zone;
    file[settings::kEnv.name] = "prod";
    file[settings::kStateDir.name] = in.state_dir;
    file.erase(settings::kOutboxKey.name);
  });
}

}  // namespace

Outcome Setup(const Call& c) {
  const OptionSet& set = c.options;
  Result<settings::Installed> in = settings::InstalledPaths();
  if (!in.Ok()) return Outcome::Failed(in.Error());
  const std::string store =
      set.Get(kStore).empty() ? in->whatsapp_store : set.Get(kStore);
  // Settled before step 1 though it is used in step 2, so a zone that cannot be read stops setup
  // before anything is printed or saved.
  std::variant<std::string, Outcome> zone = chosenZone(c);
  if (const Outcome* failed = std::get_if<Outcome>(&zone)) return *failed;

  c.out << "Step 1 of 5: finding WhatsApp on this computer\n";
  c.out.flush();
  if (std::optional<Outcome> failed = findStore(c, store)) return *failed;
  Result<settings::Vars> saved = settings::ReadFile(in->file);
  if (!saved.Ok()) return Outcome::Failed(saved.Error());
  if (Result<void> kept = keepsWorkingStore(*saved, store, c.env); !kept.Ok()) {
    return Outcome::Failed(kept.Error());
  }
  c.out << "  found it\n";

  c.out << "Step 2 of 5: saving the settings\n";
  c.out.flush();
  const std::string& tz = std::get<std::string>(zone);
  if (Result<void> w = saveSettings(*in, *saved, store, tz, c.env); !w.Ok()) {
    return Outcome::Failed(w.Error());
  }
  c.out << absl::StrFormat("  saved in %s (time zone %s)\n", in->file, tz);

  c.out << "Step 3 of 5: checking that it works\n";
  c.out.flush();
  // Built after the save, so the doctor's checks and the two sending steps see the settings file
  // as just written, together with the key in the secret store.
  const settings::Lookup after =
      settings::WithFile(c.lookup, in->file, c.env.secret_read);
  const std::vector<Finding> findings =
      DoctorChecks(after, DoctorLimitsFrom(c.env));
  c.out << FindingLines(findings);
  // What step 2 saved stays saved when a check fails, so another run after the repair continues
  // from it. Sending is not offered then, as its confirmation reads the same store.
  if (AnyFailed(findings)) {
    c.out << absl::StrFormat(kSetupNotFinished, c.env.name);
    return Outcome::Done(kExitFailed);
  }
  c.out << "Step 4 of 5: switching on sending\n";
  c.out.flush();
  const bool installed = OfferSending(after, c.out, c.env);
  c.out << "Step 5 of 5: sending yourself a test message\n";
  c.out.flush();
  // Neither sending step can fail setup: a shortcut not added or a test message that did not
  // arrive changes what is printed, and the outcome is still Done.
  if (OfferTestMessage(after, installed, c.out, c.env)) {
    c.out << absl::StrFormat("\nReady. Try:  %s wp waiting\n", c.env.name);
  } else {
    c.out << absl::StrFormat(kReadyButTestMessage, c.env.name);
  }
  return Outcome::Done();
}

}  // namespace zk::desktop
