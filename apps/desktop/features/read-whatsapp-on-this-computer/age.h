// The short age text of a duration, as the listings print it.
#pragma once

#include <string>

#include "absl/time/time.h"

namespace zk::read_whatsapp_on_this_computer {

// "%dm" below an hour (negative durations too), "%dh %02dm" below a day,
// "%dd" below 14 days, "%dw" from then on; whole units are cut, not rounded.
std::string Age(absl::Duration d);

}  // namespace zk::read_whatsapp_on_this_computer
