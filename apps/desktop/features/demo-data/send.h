// demo send's work: the scenario queued in the outbox first, then the batch
// sent and each media file uploaded and registered, every item leaving the
// outbox only once the server accounted for it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "apps/desktop/features/demo-data/scenario.h"
#include "apps/desktop/features/outbox/outbox.h"
#include "apps/desktop/features/upload/upload.h"
#include "common/context.h"
#include "common/error.h"

namespace zk::demo_data {

struct Options {
  std::string server;
  std::int64_t seed = 0;
  std::string account;
  std::optional<zarnik::v1::CollectorInfo> app;
  outbox::Outbox* outbox = nullptr;
  std::chrono::milliseconds request_timeout{30000};
  std::function<std::int64_t()> now_ms;  // the system clock when empty
  upload::Client uploader;
};

Result<void> Send(const Context& ctx, const Options& o, Summary& s);

}  // namespace zk::demo_data
