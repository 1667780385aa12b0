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

void syncOptions(OptionSet& set) { set.Add(kServerOption); }

Outcome deliveryOutcome(const Call& c, const std::vector<std::string>& lines,
                        std::size_t left, const Result<void>& result) {
  c.out << deliveryReport(lines, left);
  c.out.flush();
  return result.ok() ? Outcome::Done() : Outcome::Failed(result.error());
}

Outcome outboxOutcome(const RunOutboxProblem& problem) {
  // Another run holding the folder is this command's problem; an outbox
  // that does not open is the program's.
  return problem.step == RunOutboxProblem::Step::kLock
             ? Outcome::Failed(problem.error)
             : Outcome::ProgramFailed(problem.error);
}

Outcome whatsAppSync(const Call& c) {
  auto loaded = settings::LoadWhatsApp(c.lookup, c.options.Get(kServerOption));
  if (!loaded.ok()) return Outcome::Configuration(loaded.error(), false);
  const auto& [config, wa] = *loaded;
  const std::string dir = settings::outboxFolder(config, wa.state_dir);
  // One run at a time per state folder and per outbox (a demo send may share
  // it): the next item ID and the cursor are read only under both locks.
  Result<platform::FolderLock> state_lock =
      lockForRun(wa.state_dir, c.env.run_lock_wait);
  if (!state_lock.ok()) return Outcome::Failed(state_lock.error());
  // The cursor and the device ID are written only under this lock.
  platform::RemoveLeftParts(wa.state_dir);
  auto opened = openRunOutbox(dir, config.outbox_key, c.env.run_lock_wait);
  if (auto* problem = std::get_if<RunOutboxProblem>(&opened)) {
    return outboxOutcome(*problem);
  }
  RunOutbox* box = &std::get<RunOutbox>(opened);
  Result<std::string> device = sync::DeviceID(wa.state_dir);
  if (!device.ok()) return Outcome::ProgramFailed(device.error());
  sync::Options o;
  o.store_path = wa.store;
  o.account = wa.account;
  o.client_chats = wa.client_chats;
  o.state_dir = wa.state_dir;
  o.time_zone = wa.time_zone;
  o.server = config.server;
  o.app = collector(*device);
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
        countLine(summary.items_set_aside, "outbox item", "outbox items"),
        summary.items_set_aside == 1 ? "is" : "are", box->box->AsideDir(),
        box->box->Dir());
  }
  // A store that is not there says how to find it.
  if (!result.ok() && (result.error().Is(ErrNoFile) ||
                       result.error().Is(platform::ErrIsFolder))) {
    result = Error::WithCause(storeOpenMessage(result.error(), c.env.name),
                              result.error());
  }
  const std::optional<std::size_t> left = itemsLeft(*box->box, result);
  Outcome done = deliveryOutcome(c, summary.Lines(), left.value_or(0), result);
  if (!aside.empty()) done.Note(aside);
  return done;
}

}  // namespace zk::desktop
