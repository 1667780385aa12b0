// The store health check: does WhatsApp's message store open read-only, has
// it every column the reader uses, does it answer a count, how old is its
// newest message. Every problem becomes a finding; the list ends at the
// first failed check.
#pragma once

#include <string>
#include <vector>

#include "absl/time/time.h"
#include "common/context.h"

namespace zk::read_whatsapp_on_this_computer {

inline constexpr absl::Duration doctorTimeout = absl::Seconds(10);

struct Finding {
  bool ok = false;
  bool not_set_up = false;  // not a failure; made with ok set too
  std::string what;
  std::string found;

  // "ok   ", "FAIL " or "--   ", then what, ": " and found.
  std::string String() const;

  static Finding Passed(std::string what, std::string found) {
    return {true, false, std::move(what), std::move(found)};
  }
  static Finding Failed(std::string what, std::string found) {
    return {false, false, std::move(what), std::move(found)};
  }
  // Something not set up that nothing needs yet: not a failure.
  static Finding NotSetUp(std::string what, std::string found) {
    return {true, true, std::move(what), std::move(found)};
  }
};

std::vector<Finding> CheckStore(const Context& ctx, const std::string& path,
                                absl::Time now);

}  // namespace zk::read_whatsapp_on_this_computer
