/*
 * Carries what surrounds a delivery: an outbox folder that is locked, cleaned and opened before
 * it, and a count and report after it. openRunOutbox gets its lock through lockForRun and hands
 * lock and outbox back together. After the run, itemsLeft may add its own failure to the result,
 * so it has to come before reportDelivery, which turns that result into the exit status.
 */
#include "apps/desktop/commands/delivery.h"

#include "absl/strings/str_format.h"
#include "apps/desktop/program.h"
#include "apps/desktop/version.h"

namespace zk::desktop {

Result<platform::FolderLock> lockForRun(const std::string& dir,
                                        std::chrono::milliseconds wait) {
  // The folder is made first, so that there is one to lock on a first run.
  if (Result<void> made = platform::MakePrivateDirs(dir); !made.ok()) {
    return made.error();
  }
  Result<platform::FolderLock> lock = platform::LockFolder(dir, wait);
  // Only a lock held elsewhere gets this wording; other failures pass through unchanged. The wait
  // is shown in whole seconds, so 1500 ms reads "1 s".
  if (!lock.ok() && lock.error().Is(platform::ErrLocked)) {
    return Error::WithCause(
        absl::StrFormat("%s is in use by another wp sync or demo send; waited "
                        "%d s. Try again when it has finished",
                        dir, wait.count() / 1000),
        lock.error());
  }
  return lock;
}

std::optional<RunOutbox> openRunOutbox(const Call& c, const std::string& dir,
                                       const outbox::Key& key) {
  Result<platform::FolderLock> lock = lockForRun(dir, c.env.runLockWait);
  if (!lock.ok()) {
    c.err << absl::StrFormat("%s %s: %s\n", c.env.name, c.command,
                             lock.error().Message());
    return std::nullopt;
  }
  // Under the lock every writer of the outbox holds: what killed writes
  // left there can go.
  platform::RemoveLeftParts(dir);
  Result<std::unique_ptr<outbox::Outbox>> box = outbox::Outbox::Open(dir, key);
  if (!box.ok()) {
    c.err << absl::StrFormat("%s: %s\n", c.env.name, box.error().Message());
    return std::nullopt;
  }
  // In RunOutbox the lock is declared before the box, so the box is destroyed first, while the
  // folder is still locked.
  return RunOutbox{std::move(*lock), std::move(*box)};
}

zarnik::v1::CollectorInfo collector(const std::string& device_id) {
  zarnik::v1::CollectorInfo app;
  app.set_version(version);
  app.set_device_id(device_id);
  return app;
}

std::optional<std::size_t> itemsLeft(const outbox::Outbox& box,
                                     Result<void>& result) {
  Result<std::vector<std::uint64_t>> left = box.ids();
  if (left.ok()) return left->size();
  // Joined, so that a failed listing does not hide the error of the run itself.
  result = result.ok() ? left.error() : Join(result.error(), left.error());
  return std::nullopt;
}

int reportDelivery(const Call& c, const std::vector<std::string>& lines,
                   std::size_t left, const Result<void>& result) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  text += absl::StrFormat("outbox_left=%d\n", left);
  c.out << text;
  // Flushed before the error is written, so the report comes first when both streams go to one
  // terminal. A failed run prints its report too.
  c.out.flush();
  if (result.ok()) return exitOK;
  c.err << absl::StrFormat("%s %s: %s\n", c.env.name, c.command,
                           result.error().Message());
  return exitFailed;
}

}  // namespace zk::desktop
