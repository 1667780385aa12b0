// wp sync: the marked client chats to the server, through the outbox.
#include "absl/strings/str_format.h"
#include "apps/desktop/command-line/options.h"
#include "apps/desktop/commands/commands.h"
#include "apps/desktop/features/sync/sync.h"
#include "apps/desktop/flows/chat_names.h"
#include "apps/desktop/flows/delivery.h"
#include "apps/desktop/output/lines.h"
#include "apps/desktop/output/progress.h"
#include "apps/desktop/settings/records.h"
#include "common/files.h"
#include "platform/platform.h"

namespace zk::desktop {

void SyncOptions(OptionSet& set) { set.Add(kServerOption); }

Outcome DeliveryOutcome(const Call& c, const std::vector<std::string>& lines,
                        std::size_t left, const Result<void>& result) {
  c.out << DeliveryReport(lines, left);
  c.out.flush();
  return result.Ok() ? Outcome::Done() : Outcome::Failed(result.Error());
}

Outcome OutboxOutcome(const RunOutboxProblem& problem) {
  // Another run holding the folder is this command's problem; an outbox
  // that does not open is the program's.
  return problem.step == RunOutboxProblem::Step::kLock
             ? Outcome::Failed(problem.error)
             : Outcome::ProgramFailed(problem.error);
}

Outcome WhatsAppSync(const Call& c) {
  auto loaded = settings::LoadWhatsApp(c.lookup, c.options.Get(kServerOption));
  if (!loaded.Ok()) return Outcome::Configuration(loaded.Error(), false);
  const auto& [config, wa] = *loaded;
  const std::string dir = settings::OutboxFolder(config, wa.state_dir);
  // One run at a time per state folder and per outbox (a demo send may share
  // it): the next item ID and the cursor are read only under both locks.
  Result<platform::FolderLock> state_lock =
      LockForRun(wa.state_dir, c.env.run_lock_wait);
  if (!state_lock.Ok()) return Outcome::Failed(state_lock.Error());
  // The cursor and the device ID are written only under this lock.
  platform::RemoveLeftParts(wa.state_dir);
  auto opened = OpenRunOutbox(dir, config.outbox_key, c.env.run_lock_wait);
  if (auto* problem = std::get_if<RunOutboxProblem>(&opened)) {
    return OutboxOutcome(*problem);
  }
  RunOutbox* box = &std::get<RunOutbox>(opened);
  Result<std::string> device = sync::DeviceID(wa.state_dir);
  if (!device.Ok()) return Outcome::ProgramFailed(device.Error());
  sync::Options o;
  o.store_path = wa.store;
  o.account = wa.account;
  o.client_chats = wa.client_chats;
  o.state_dir = wa.state_dir;
  o.time_zone = wa.time_zone;
  o.server = config.server;
  o.app = Collector(*device);
  o.outbox = box->box.get();
  o.request_timeout = c.env.request_timeout;
  o.now_ms = [&c] { return absl::ToUnixMillis(c.env.clock()); };
  ProgressLine progress(c.err, c.env.stderr_is_terminal());
  o.progress = [&](std::string_view text) { progress.Show(text); };
  auto [summary, result] =
      sync::Sync(Context::Background().WithTimeout(c.env.delivery_timeout), o);
  progress.Clear();
  std::string aside;
  if (summary.items_set_aside > 0) {
    aside = absl::StrFormat(
        "%s did not open with this outbox key and %s kept "
        "unchanged in %s; the client chats were read again from their start "
        "to queue their messages anew. With the key they were sealed under "
        "back, they open again: move them into %s",
        CountLine(summary.items_set_aside, "outbox item", "outbox items"),
        summary.items_set_aside == 1 ? "is" : "are", box->box->AsideDir(),
        box->box->Dir());
  }
  // A store that is not there says how to find it.
  if (!result.Ok() && (result.Error().Is(ErrNoFile) ||
                       result.Error().Is(platform::ErrIsFolder))) {
    result = Error::WithCause(StoreOpenMessage(result.Error(), c.env.name),
                              result.Error());
  }
  const std::optional<std::size_t> left = ItemsLeft(*box->box, result);
  Outcome done = DeliveryOutcome(c, summary.Lines(), left.value_or(0), result);
  if (!aside.empty()) done.Note(aside);
  return done;
}

}  // namespace zk::desktop
