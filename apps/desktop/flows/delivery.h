// What wp sync and demo send share around a delivery: the outbox locked for
// the run and opened, the collector that stamps every call, and the report
// after (the summary's lines, the items left, the run's error).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "apps/desktop/features/outbox/outbox.h"
#include "common/error.h"
#include "platform/platform.h"
#include "zarnik/v1/ingest.pb.h"

namespace zk::desktop {

// Makes `dir` (kPrivateDirMode) and locks it for this run, waiting at most
// `wait` for another wp sync or demo send that holds it; the error says that
// another run holds it and for how long this one waited.
Result<platform::FolderLock> LockForRun(const std::string& dir,
                                        std::chrono::milliseconds wait);

// An outbox opened for one run, locked while this lives.
struct RunOutbox {
  platform::FolderLock lock;
  std::unique_ptr<outbox::Outbox> box;
};
// Why an outbox did not open for a run: the lock (another run holds it, or
// the folder could not be made), or the outbox itself.
struct RunOutboxProblem {
  enum class Step { kLock, kOpen };
  Step step;
  Error error;
};
// Locks `dir` for this run (another wp sync or demo send may share it),
// waiting at most `wait`, and opens the outbox in it under `key`.
std::variant<RunOutbox, RunOutboxProblem> OpenRunOutbox(
    const std::string& dir, const outbox::Key& key,
    std::chrono::milliseconds wait);
// The collector this program names in every call.
zarnik::v1::CollectorInfo Collector(const std::string& device_id);
// How many items the outbox still holds; nothing when they cannot be listed,
// and that failure joins `result`.
std::optional<std::size_t> ItemsLeft(const outbox::Outbox& box,
                                     Result<void>& result);
// The report of a delivery: the summary's lines, then "outbox_left=N".
std::string DeliveryReport(const std::vector<std::string>& lines,
                           std::size_t left);

}  // namespace zk::desktop
