// demo send: the synthetic scenario to a server, for trying one without
// WhatsApp.
#include <unistd.h>

#include <filesystem>

#include "absl/strings/str_format.h"
#include "apps/desktop/command-line/options.h"
#include "apps/desktop/command-line/program.h"
#include "apps/desktop/commands/commands.h"
#include "apps/desktop/features/demo-data/send.h"
#include "apps/desktop/flows/delivery.h"
#include "apps/desktop/output/progress.h"
#include "apps/desktop/settings/records.h"
#include "platform/platform.h"

namespace zk::desktop {

namespace {

// Used both to name a new temporary outbox and to find old ones, so the two places must keep
// sharing it.
constexpr std::string_view kDemoOutboxPrefix = "zarnik-demo-outbox-";

constexpr NumberOption kSeed{
    "seed", 1, "scenario seed; the same seed sends the same content"};
constexpr TextOption kAccount{.name = "account",
                              .fallback = "+99900000101",
                              .help = "the salesperson's own number in E.164",
                              .value = "E164"};
constexpr TextOption kDevice{
    .name = "device",
    .fallback = "demo-device-0001",
    .help = "desktop app device ID sent with every call",
    .value = "ID"};

}  // namespace

// DemoSend reads its options through these same four constants, so an option it gets has to be
// added here.
void DemoSendOptions(OptionSet& set) {
  set.Add(kServerOption);
  set.Add(kSeed);
  set.Add(kAccount);
  set.Add(kDevice);
}

// Runs in a fixed order: settings, outbox folder, lock and open, send, count what is left, remove
// a temporary folder, report. Errors from the sending and the removal are gathered in result, so
// the report can still be made after either fails.
Outcome DemoSend(const Call& c) {
  const OptionSet& set = c.options;
  Result<settings::Config> config =
      settings::Load(c.lookup, set.Get(kServerOption));
  if (!config.Ok()) return Outcome::Configuration(config.Error(), false);
  std::string dir = config->outbox_dir;
  // Remembered now, because dir is filled in below and would no longer tell a temporary folder
  // from a configured one.
  const bool temporary = dir.empty();
  if (temporary) {
    // A run's temporary outbox is locked while it runs (as every outbox
    // is): one that a killed run left is unlocked, and goes.
    platform::RemoveLeftTempDirs(kDemoOutboxPrefix);
    // mkdtemp needs the six X at the end and overwrites them in place, so afterwards dir holds the
    // real name, which the removal and the closing message use.
    dir = std::filesystem::temp_directory_path().string() + "/" +
          std::string(kDemoOutboxPrefix) + "XXXXXX";
    if (!mkdtemp(dir.data())) {
      return Outcome::ProgramFailed(Error::New(
          absl::StrFormat("mkdir %s: %s", dir, std::strerror(errno))));
    }
  }
  auto opened = OpenRunOutbox(dir, config->outbox_key, c.env.run_lock_wait);
  if (auto* problem = std::get_if<RunOutboxProblem>(&opened)) {
    return OutboxOutcome(*problem);
  }
  // Points into opened, which must therefore stay in place until the run is over.
  RunOutbox* box = &std::get<RunOutbox>(opened);
  demo_data::Options o;
  o.server = config->server;
  o.seed = set.Get(kSeed);
  o.account = set.Get(kAccount);
  o.app = Collector(set.Get(kDevice));
  // A borrowed pointer: the RunOutbox keeps the outbox, and with it the lock, until this function
  // returns.
  o.outbox = box->box.get();
  o.request_timeout = c.env.request_timeout;
  // Reads the clock of the environment, not the system clock directly, so whoever fills env
  // decides the time.
  o.now_ms = [&c] { return absl::ToUnixMillis(c.env.clock()); };
  ProgressLine progress(c.err, c.env.stderr_is_terminal());
  // Holds progress by reference, so it may be called only while that local lives, as it does
  // during Send below.
  o.uploader.progress = [&](std::int64_t sent, std::int64_t size) {
    progress.Show(absl::StrFormat("uploading: %s of %s", ByteCount(sent),
                                  ByteCount(size)));
  };
  demo_data::Summary summary;
  Result<void> result = demo_data::Send(
      Context::Background().WithTimeout(c.env.delivery_timeout), o, summary);
  // The progress line is cleared before anything else is reported, so no later text lands beside
  // it.
  progress.Clear();
  // Must come before the removal below, while the outbox still has its files.
  const std::optional<std::size_t> left = ItemsLeft(*box->box, result);
  // A count that could not be had is taken as 0, so neither closing message below appears.
  const std::size_t count = left.value_or(0);
  // A temporary outbox goes when the run ends, delivered or not: no later
  // run reads it, and a rerun makes the same scenario anew.
  if (temporary) {
    // With an error code remove_all reports failure without throwing. That failure joins the
    // result, so a delivery that went well still ends as failed if its folder stays.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (ec) {
      Error e = Error::New(absl::StrFormat("remove %s: %s", dir, ec.message()));
      result = result.Ok() ? e : Join(result.Error(), e);
    }
  }
  // Made after the removal, so that its error is part of the outcome.
  Outcome done = DeliveryOutcome(c, summary.Lines(), count, result);
  // The closing line depends on where the items were. With 3 left after a failed run, a temporary
  // outbox leads to the advice to run again, while a configured one is named as the place where
  // the 3 items stay. A run that succeeded, or left nothing, gets neither.
  if (done.Status() != kExitOk && count > 0 && temporary) {
    done.Then(absl::StrFormat(
        "the temporary outbox at %s is removed; run %s demo send again to "
        "send its %d unconfirmed items anew",
        dir, c.env.name, count));
  } else if (done.Status() != kExitOk && count > 0) {
    done.Then(absl::StrFormat("%d unconfirmed items stay in the outbox at %s",
                              count, dir));
  }
  return done;
}

}  // namespace zk::desktop
