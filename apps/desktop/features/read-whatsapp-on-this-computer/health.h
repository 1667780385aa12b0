// The store health check: does WhatsApp's message store open read-only, has
// it every column the reader uses, does it answer a count, when is its
// newest message. The checks run in that order and stop at the first that
// fails; wp doctor and setup word what was found.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "common/context.h"

namespace zk::read_whatsapp_on_this_computer {

// A store beside the message store (CallHistory.sqlite, Labels.sqlite).
struct SideStoreHealth {
  enum class State { kOpens, kMissing, kFailed };
  State state = State::kOpens;
  std::string why;  // kFailed: the error's text
};

struct StoreHealth {
  enum class Failed { kNone, kOpens, kColumns, kCount };
  Failed failed = Failed::kNone;  // the first check that failed
  std::string why;                // kOpens and kCount: the error's text
  // kOpens: nothing at the path, or a folder; the next step is to find
  // the store (setup, or the setting).
  bool absent = false;
  // kColumns: "TABLE.COLUMN" of each column the reader uses and the store
  // lacks, in the reader's order.
  std::vector<std::string> missing;
  std::int64_t chats = 0;  // from the count on
  std::int64_t messages = 0;
  std::optional<absl::Time> newest;  // none when no message has a date
  // Checked whenever the message store opens.
  SideStoreHealth calls;
  SideStoreHealth labels;
};

// Every check runs under `ctx`, whose deadline the caller sets.
StoreHealth CheckStore(const Context& ctx, const std::string& path);

}  // namespace zk::read_whatsapp_on_this_computer
