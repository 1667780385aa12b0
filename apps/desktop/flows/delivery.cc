#include "apps/desktop/flows/delivery.h"

#include "absl/strings/str_format.h"
#include "apps/desktop/command-line/version.h"

namespace zk::desktop {

Result<platform::FolderLock> lockForRun(const std::string& dir,
                                        std::chrono::milliseconds wait) {
  if (Result<void> made = platform::MakePrivateDirs(dir); !made.ok()) {
    return made.error();
  }
  Result<platform::FolderLock> lock = platform::LockFolder(dir, wait);
  if (!lock.ok() && lock.error().Is(platform::ErrLocked)) {
    return Error::WithCause(
        absl::StrFormat("%s is in use by another wp sync or demo send; waited "
                        "%d s. Try again when it has finished",
                        dir, wait.count() / 1000),
        lock.error());
  }
  return lock;
}

std::variant<RunOutbox, RunOutboxProblem> openRunOutbox(
    const std::string& dir, const outbox::Key& key,
    std::chrono::milliseconds wait) {
  using Step = RunOutboxProblem::Step;
  Result<platform::FolderLock> lock = lockForRun(dir, wait);
  if (!lock.ok()) return RunOutboxProblem{Step::kLock, lock.error()};
  // Under the lock every writer of the outbox holds: what killed writes
  // left there can go.
  platform::RemoveLeftParts(dir);
  Result<std::unique_ptr<outbox::Outbox>> box = outbox::Outbox::Open(dir, key);
  if (!box.ok()) return RunOutboxProblem{Step::kOpen, box.error()};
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
  Result<std::vector<std::uint64_t>> left = box.Ids();
  if (left.ok()) return left->size();
  result = result.ok() ? left.error() : Join(result.error(), left.error());
  return std::nullopt;
}

std::string deliveryReport(const std::vector<std::string>& lines,
                           std::size_t left) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  text += absl::StrFormat("outbox_left=%d\n", left);
  return text;
}

}  // namespace zk::desktop
