#include "apps/desktop/features/read-whatsapp-on-this-computer/age.h"

#include "absl/strings/str_format.h"
#include "apps/desktop/features/read-whatsapp-on-this-computer/store.h"

namespace zk::read_whatsapp_on_this_computer {

std::string Age(absl::Duration d) {
  if (d < absl::Hours(1)) {
    return absl::StrFormat("%dm", absl::IDivDuration(d, absl::Minutes(1), &d));
  }
  if (d < ageDay) {
    const std::int64_t hours = absl::IDivDuration(d, absl::Hours(1), &d);
    return absl::StrFormat("%dh %02dm", hours,
                           absl::IDivDuration(d, absl::Minutes(1), &d));
  }
  if (d < ageWeeksFromDays * ageDay) {
    return absl::StrFormat("%dd", absl::IDivDuration(d, ageDay, &d));
  }
  return absl::StrFormat("%dw", absl::IDivDuration(d, ageWeek, &d));
}

}  // namespace zk::read_whatsapp_on_this_computer
