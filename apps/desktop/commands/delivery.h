// What wp sync and demo send share around a delivery: the outbox locked for
// the run and opened, the collector that stamps every call, and the report
// after (the summary's lines, the items left, the run's error).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/commands/commands.h"
#include "apps/desktop/features/outbox/outbox.h"
#include "apps/desktop/options.h"
#include "common/error.h"
#include "platform/platform.h"
#include "zarnik/v1/ingest.pb.h"

namespace zk::desktop {

// --server, which wp sync and demo send share.
inline constexpr TextOption kServerOption{
    "server", "", "API base URL; overrides ZARNIK_SERVER"};

// Makes `dir` (kPrivateDirMode) and locks it for this run, waiting at most
// `wait` for another wp sync or demo send that holds it; the error says that
// another run holds it and for how long this one waited.
Result<platform::FolderLock> lockForRun(const std::string& dir,
                                        std::chrono::milliseconds wait);

// An outbox opened for one run, locked while this lives.
struct RunOutbox {
  platform::FolderLock lock;
  std::unique_ptr<outbox::Outbox> box;
};
// Locks `dir` for this run (another wp sync or demo send may share it) and
// opens the outbox in it under `key`; on failure the error is printed and
// nothing is returned.
std::optional<RunOutbox> openRunOutbox(const Call& c, const std::string& dir,
                                       const outbox::Key& key);
// The collector this program names in every call.
zarnik::v1::CollectorInfo collector(const std::string& device_id);
// How many items the outbox still holds; nothing when they cannot be listed,
// and that failure joins `result`.
std::optional<std::size_t> itemsLeft(const outbox::Outbox& box,
                                     Result<void>& result);
// Prints the summary's lines and "outbox_left=N" to standard output, then
// the run's error, if any, to standard error; the exit status.
int reportDelivery(const Call& c, const std::vector<std::string>& lines,
                   std::size_t left, const Result<void>& result);

}  // namespace zk::desktop
