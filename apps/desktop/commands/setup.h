// setup's steps 4 and 5, which wp send's tests drive one by one: the send
// shortcut offered and awaited, and the test message. Steps 1 to 3 (finding
// the store, saving the settings, the doctor's checks) run in setup itself.
#pragma once

#include <ostream>

#include "apps/desktop/command-line/env.h"
#include "apps/desktop/settings/sources.h"

namespace zk::desktop {

// Step 4: whether the send shortcut is in Shortcuts at the end.
bool OfferSending(const settings::Lookup& lookup, std::ostream& out,
                  const Env& env);
// Step 5: false when the test message was tried and did not arrive.
bool OfferTestMessage(const settings::Lookup& lookup, bool installed,
                      std::ostream& out, const Env& env);

}  // namespace zk::desktop
