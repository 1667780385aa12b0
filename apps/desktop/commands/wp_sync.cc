// wp sync: the marked client chats to the server, through the outbox.
#include "absl/strings/str_format.h"
#include "apps/desktop/commands/chat_names.h"
#include "apps/desktop/commands/commands.h"
#include "apps/desktop/commands/delivery.h"
#include "apps/desktop/features/sync/sync.h"
#include "apps/desktop/options.h"
#include "apps/desktop/output/lines.h"
#include "apps/desktop/output/progress.h"
#include "apps/desktop/program.h"
#include "apps/desktop/settings/records.h"
#include "common/files.h"
#include "platform/platform.h"

namespace zk::desktop {

void syncOptions(OptionSet& set) { set.Add(kServerOption); }

int whatsAppSync(const Call& c) {
  OptionSet set(c.env.name + " wp sync");
  syncOptions(set);
  if (auto refused = parseOptionsOnly(set, c.words, c.err)) return *refused;
  auto loaded = settings::LoadWhatsApp(c.lookup, set.Get(kServerOption));
  if (!loaded.ok()) {
    c.err << absl::StrFormat("%s: configuration:\n%s\n", c.env.name,
                             loaded.error().Message());
    return exitUsage;
  }
  const auto& [config, wa] = *loaded;
  const std::string dir = settings::outboxFolder(config, wa.state_dir);
  // One run at a time per state folder and per outbox (a demo send may share
  // it): the next item ID and the cursor are read only under both locks.
  Result<platform::FolderLock> state_lock =
      lockForRun(wa.state_dir, c.env.runLockWait);
  if (!state_lock.ok()) {
    c.err << absl::StrFormat("%s wp sync: %s\n", c.env.name,
                             state_lock.error().Message());
    return exitFailed;
  }
  // The cursor and the device ID are written only under this lock.
  platform::RemoveLeftParts(wa.state_dir);
  std::optional<RunOutbox> box = openRunOutbox(c, dir, config.outbox_key);
  if (!box) return exitFailed;
  Result<std::string> device = sync::deviceID(wa.state_dir);
  if (!device.ok()) {
    c.err << absl::StrFormat("%s: %s\n", c.env.name, device.error().Message());
    return exitFailed;
  }
  sync::Options o;
  o.store_path = wa.store;
  o.account = wa.account;
  o.client_chats = wa.client_chats;
  o.state_dir = wa.state_dir;
  o.time_zone = wa.time_zone;
  o.server = config.server;
  o.app = collector(*device);
  o.outbox = box->box.get();
  o.request_timeout = c.env.requestTimeout;
  o.now_ms = [&c] { return absl::ToUnixMillis(c.env.clock()); };
  ProgressLine progress(c.err, c.env.stderrIsTerminal());
  o.progress = [&](std::string_view text) { progress.Show(text); };
  auto [summary, result] =
      sync::Sync(Context::Background().WithTimeout(c.env.deliveryTimeout), o);
  progress.Clear();
  if (summary.items_set_aside > 0) {
    c.err << absl::StrFormat(
        "%s wp sync: %s did not open with this outbox key and %s kept "
        "unchanged in %s; the client chats were read again from their start "
        "to queue their messages anew. With the key they were sealed under "
        "back, they open again: move them into %s\n",
        c.env.name,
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
  return reportDelivery(c, summary.Lines(), left.value_or(0), result);
}

}  // namespace zk::desktop
