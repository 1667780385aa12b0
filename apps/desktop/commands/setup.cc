// setup: the five steps of a first run, and any later repair.
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "absl/strings/str_format.h"
#include "apps/desktop/cli.h"
#include "apps/desktop/commands/sending.h"
#include "apps/desktop/features/read-whatsapp-on-this-computer/doctor.h"
#include "apps/desktop/help.h"
#include "apps/desktop/options.h"
#include "apps/desktop/process.h"
#include "apps/desktop/settings/records.h"
#include "common/text.h"
#include "platform/platform.h"

namespace zk::desktop {

inline constexpr std::size_t outboxKeyBytes = 32;

// The secret store as setup uses it; replaceable so tests can fail it.
std::function<Result<std::optional<std::string>>()> secretRead = [] {
  return platform::SecretRead();
};
std::function<Result<void>(const std::string&)> secretSave =
    [](const std::string& v) { return platform::SecretSave(v); };

namespace {

// The key already kept, or a new one; never replaces an existing key.
Result<std::string> outboxKey(const settings::Vars& file) {
  Result<std::optional<std::string>> kept = secretRead();
  if (!kept.ok()) return kept.error();
  if (kept->has_value() && !TrimSpace(**kept).empty()) {
    return std::string(TrimSpace(**kept));
  }
  auto it = file.find(settings::kOutboxKey);
  if (it != file.end() && !TrimSpace(it->second).empty()) {
    return std::string(TrimSpace(it->second));
  }
  unsigned char bytes[outboxKeyBytes];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    return Error::New("the random source failed");
  }
  unsigned char b64[64];
  const int n = EVP_EncodeBlock(b64, bytes, sizeof bytes);
  return std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n));
}

// The first failed check of the store at `path`, or nothing when it opens
// and answers.
std::optional<std::string> storeProblem(const std::string& path) {
  for (const read_whatsapp_on_this_computer::Finding& f :
       read_whatsapp_on_this_computer::CheckStore(Context::Background(), path,
                                                  clock())) {
    if (!f.ok) return f.what + ": " + f.found;
  }
  return std::nullopt;
}

// One typo must not break a setup that works: a store path that fails the
// store check never replaces a saved one that passes it.
Result<void> keepsWorkingStore(const settings::Vars& file,
                               const std::string& store) {
  auto saved = file.find("ZARNIK_WHATSAPP_STORE");
  if (saved == file.end() || saved->second.empty() || saved->second == store) {
    return Ok();
  }
  const std::optional<std::string> problem = storeProblem(store);
  if (!problem || storeProblem(saved->second)) return Ok();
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

void setupOptions(OptionSet& set) {
  set.Text("store",
           "path of WhatsApp's ChatStorage.sqlite, when it is not in the usual "
           "place",
           "");
  set.Text(
      "time-zone",
      "this computer's time zone as an IANA name, when it cannot be read from "
      "the system",
      "");
}

int setup(const std::vector<std::string>& args, const settings::Lookup& lookup,
          std::ostream& out, std::ostream& err) {
  OptionSet set(calledAs + " setup");
  setupOptions(set);
  if (auto refused = parseOptionsOnly(set, args, out, err)) return *refused;
  const auto fail = [&](const Error& e) {
    err << absl::StrFormat("%s setup: %s\n", calledAs, e.Message());
    return exitFailed;
  };
  Result<settings::Installed> in = settings::InstalledPaths();
  if (!in.ok()) return fail(in.error());
  const std::string store =
      set.GetText("store").empty() ? in->whatsapp_store : set.GetText("store");
  std::string zone = set.GetText("time-zone");
  if (!zone.empty() && !knownZone(zone)) {
    return refuse(
        err, set.Name(),
        absl::StrFormat("--time-zone %s is not a time zone name; use one such "
                        "as Asia/Jerusalem or America/New_York",
                        Quote(zone)));
  }
  if (zone.empty()) zone = systemZone();
  if (zone.empty() || !knownZone(zone)) {
    err << absl::StrFormat(
        "%s setup: could not read this computer's time zone. Run: %s setup "
        "--time-zone Asia/Bangkok (with your own zone)\n",
        calledAs, calledAs);
    return exitFailed;
  }

  out << "Step 1 of 5: finding WhatsApp on this computer\n";
  out.flush();
  const int fd = open(store.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    if (e == ENOENT || e == ENOTDIR) {
      err << inTheNameCalled(kWhatsAppMissing);
      return exitFailed;
    }
    if (e == EACCES || e == EPERM) {
      err << inTheNameCalled(kNoFullDiskAccess);
      return exitFailed;
    }
    return fail(
        Error::New(absl::StrFormat("open %s: %s", store, std::strerror(e))));
  }
  struct stat st {};
  const bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  close(fd);
  if (folder) {
    return fail(Error::New(absl::StrFormat(
        "%s is a folder; give the path of WhatsApp's ChatStorage.sqlite",
        store)));
  }
  Result<settings::Vars> vars = settings::ReadFile(in->file);
  if (!vars.ok()) return fail(vars.error());
  if (Result<void> kept = keepsWorkingStore(*vars, store); !kept.ok()) {
    return fail(kept.error());
  }
  out << "  found it\n";

  out << "Step 2 of 5: saving the settings\n";
  out.flush();
  Result<std::string> key = outboxKey(*vars);
  if (!key.ok()) return fail(key.error());
  if (Result<void> saved = secretSave(*key); !saved.ok())
    return fail(saved.error());
  // Written under the folder's lock, keeping what a set command running at
  // the same time saves.
  Result<void> w = settings::UpdateFile(in->file, [&](settings::Vars& file) {
    file["ZARNIK_WHATSAPP_STORE"] = store;
    file["ZARNIK_TIME_ZONE"] = zone;
    file["ZARNIK_ENV"] = "prod";
    file["ZARNIK_STATE_DIR"] = in->state_dir;
    file.erase(settings::kOutboxKey);
  });
  if (!w.ok()) return fail(w.error());
  out << absl::StrFormat("  saved in %s (time zone %s)\n", in->file, zone);

  out << "Step 3 of 5: checking that it works\n";
  out.flush();
  const settings::Lookup after =
      settings::WithFile(lookup, in->file, secretRead);
  if (const int code = whatsAppDoctor(after, out); code != exitOK) {
    out << absl::StrFormat(kSetupNotFinished, calledAs);
    return code;
  }
  out << "Step 4 of 5: switching on sending\n";
  out.flush();
  const bool installed = offerSending(after, out);
  out << "Step 5 of 5: sending yourself a test message\n";
  out.flush();
  if (offerTestMessage(after, installed, out)) {
    out << absl::StrFormat("\nReady. Try:  %s wp waiting\n", calledAs);
  } else {
    out << absl::StrFormat(kReadyButTestMessage, calledAs);
  }
  return exitOK;
}

}  // namespace zk::desktop
