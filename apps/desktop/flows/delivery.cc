/*
 * Opens the outbox for a run and reports on it afterwards. OpenRunOutbox works in a fixed order:
 * make the folder, lock it, clear what killed writes left, open the box; a failure says which step
 * it came from. Once the delivery is over, ItemsLeft counts what remains and DeliveryReport prints
 * it.
 */
#include "apps/desktop/flows/delivery.h"

#include "absl/strings/str_format.h"
#include "apps/desktop/command-line/version.h"

namespace zk::desktop {

Result<platform::FolderLock> LockForRun(const std::string& dir,
                                        std::chrono::milliseconds wait) {
  if (Result<void> made = platform::MakePrivateDirs(dir); !made.Ok()) {
    return made.Error();
  }
  Result<platform::FolderLock> lock = platform::LockFolder(dir, wait);
  // Just the case of a held lock is reworded, with the original error kept as the cause. The wait
  // is shown in whole seconds, rounded down: 1500 ms reads as 1 s.
  if (!lock.Ok() && lock.Error().Is(platform::ErrLocked)) {
    return Error::WithCause(
        absl::StrFormat("%s is in use by another wp sync or demo send; waited "
                        "%d s. Try again when it has finished",
                        dir, wait.count() / 1000),
        lock.Error());
  }
  return lock;
}

std::variant<RunOutbox, RunOutboxProblem> OpenRunOutbox(
    const std::string& dir, const outbox::Key& key,
    std::chrono::milliseconds wait) {
  using Step = RunOutboxProblem::Step;
  Result<platform::FolderLock> lock = LockForRun(dir, wait);
  if (!lock.Ok()) return RunOutboxProblem{Step::kLock, lock.Error()};
  // Under the lock every writer of the outbox holds: what killed writes
  // left there can go.
  platform::RemoveLeftParts(dir);
  Result<std::unique_ptr<outbox::Outbox>> box = outbox::Outbox::Open(dir, key);
  if (!box.Ok()) return RunOutboxProblem{Step::kOpen, box.Error()};
  // The box is declared after the lock in RunOutbox, so it is destroyed first and the folder stays
  // locked until it is gone.
  return RunOutbox{std::move(*lock), std::move(*box)};
}

zarnik::v1::CollectorInfo Collector(const std::string& device_id) {
  zarnik::v1::CollectorInfo app;
  app.set_version(version);
  app.set_device_id(device_id);
  return app;
}

std::optional<std::size_t> ItemsLeft(const outbox::Outbox& box,
                                     Result<void>& result) {
  Result<std::vector<std::uint64_t>> left = box.Ids();
  if (left.Ok()) return left->size();
  // The run's own error comes first when both failed, so a failed count does not hide it.
  result = result.Ok() ? left.Error() : Join(result.Error(), left.Error());
  return std::nullopt;
}

std::string DeliveryReport(const std::vector<std::string>& lines,
                           std::size_t left) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  text += absl::StrFormat("outbox_left=%d\n", left);
  return text;
}

}  // namespace zk::desktop
