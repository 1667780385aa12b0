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
#include "common/error.h"
#include "platform/platform.h"
#include "zarnik/v1/ingest.pb.h"

namespace zk::desktop {

// The limits of one call to the server and of the whole delivery.
inline constexpr auto requestTimeout = std::chrono::seconds(30);
inline constexpr auto deliveryTimeout = std::chrono::minutes(5);

// An outbox opened for one run, locked while this lives.
struct RunOutbox {
  platform::FolderLock lock;
  std::unique_ptr<outbox::Outbox> box;
};
// Locks `dir` for this run (another wp sync or demo send may share it) and
// opens the outbox in it under `key`; on failure the error is printed and
// nothing is returned.
std::optional<RunOutbox> openRunOutbox(const Call& c, const std::string& dir,
                                       std::string_view key);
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
