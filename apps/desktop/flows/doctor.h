// The doctor's checks, which wp doctor and setup's third step report: the
// settings, WhatsApp's store and the stores beside it, sending, and the
// connection to the server. Each check is a finding, which reads as a line:
// a mark ("ok   ", "FAIL " or "--   "), what was checked, ": " and what was
// found.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "apps/desktop/features/read-whatsapp-on-this-computer/health.h"
#include "apps/desktop/settings/sources.h"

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
std::vector<Finding> StoreFindings(
    const read_whatsapp_on_this_computer::StoreHealth& h, absl::Time now,
    std::string_view name);
// The stores beside it in words, one finding each, when the message store
// opened: the call history must open; the labels store is "not set up"
// where WhatsApp keeps none (labels are a WhatsApp Business feature).
std::vector<Finding> SideStoreFindings(
    const read_whatsapp_on_this_computer::StoreHealth& h);

// What the checks take: the called-as name (for the next steps they name),
// the time now, and the limits of the store check, of asking Shortcuts for
// its list and of the server's health request.
struct DoctorLimits {
  std::string program;
  absl::Time now;
  std::chrono::milliseconds store_check;
  std::chrono::milliseconds shortcuts_list;
  std::chrono::milliseconds health;
};

// Every check, in a fixed order.
std::vector<Finding> DoctorChecks(const settings::Lookup& lookup,
                                  const DoctorLimits& limits);
// The findings as lines, and whether any check failed.
std::string FindingLines(const std::vector<Finding>& findings);
bool AnyFailed(const std::vector<Finding>& findings);

}  // namespace zk::desktop
