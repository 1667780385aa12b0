// What the commands that read WhatsApp's store share: the text of a problem
// with the store settings, and the typed chat resolved to one chat.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "apps/desktop/features/read-whatsapp-on-this-computer/look.h"
#include "common/context.h"
#include "common/error.h"

namespace zk::desktop {

inline constexpr std::size_t maxSuggested = 8;

// Writes the problems with the store settings under the "configuration:"
// heading, with the hint to run setup (the program named `name`); gives
// exitUsage.
int storeConfigurationProblem(std::ostream& err, std::string_view name,
                              const Error& e);

// The one chat ID the typed text means, or an error that says what matched
// (and how to list every chat with the program named `name`).
Result<std::string> resolveChat(const Context& ctx,
                                read_whatsapp_on_this_computer::Look& look,
                                std::string_view text, std::string_view name);

}  // namespace zk::desktop
