// wp doctor's report lines, which setup's store check prints too: a mark
// ("ok   ", "FAIL " or "--   "), what was checked, ": " and what was found.
#pragma once

#include <string>
#include <vector>

#include "absl/time/time.h"
#include "apps/desktop/features/read-whatsapp-on-this-computer/health.h"

namespace zk::desktop {

struct Finding {
  // Not set up is no failure: something that nothing needs yet.
  enum class Verdict { kPassed, kFailed, kNotSetUp };
  Verdict verdict = Verdict::kFailed;
  std::string what;
  std::string found;

  std::string String() const;
  bool Failed() const { return verdict == Verdict::kFailed; }

  static Finding Pass(std::string what, std::string found) {
    return {Verdict::kPassed, std::move(what), std::move(found)};
  }
  static Finding Fail(std::string what, std::string found) {
    return {Verdict::kFailed, std::move(what), std::move(found)};
  }
  static Finding NotSetUp(std::string what, std::string found) {
    return {Verdict::kNotSetUp, std::move(what), std::move(found)};
  }
};

// The store health check in words, one finding per check that ran; the
// newest message's age is told from `now`. A store that is not there says
// how to find it with the program named `name`.
std::vector<Finding> storeFindings(
    const read_whatsapp_on_this_computer::StoreHealth& h, absl::Time now,
    std::string_view name);
// The stores beside it in words, one finding each, when the message store
// opened: the call history must open; the labels store is "not set up"
// where WhatsApp keeps none (labels are a WhatsApp Business feature).
std::vector<Finding> sideStoreFindings(
    const read_whatsapp_on_this_computer::StoreHealth& h);

}  // namespace zk::desktop
