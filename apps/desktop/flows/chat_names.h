// What the commands that read WhatsApp's store share: the next step when
// the store is not there, and the typed chat resolved to one chat.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/features/read-whatsapp-on-this-computer/look.h"
#include "common/context.h"
#include "common/error.h"

namespace zk::desktop {

inline constexpr std::size_t maxSuggested = 8;

// The next step when WhatsApp's store is not at the path the settings give.
std::string storeNextStep(std::string_view name);
// Why WhatsApp's store did not open, with the next step where it is not
// there (nothing, or a folder, at the path).
std::string storeOpenMessage(const Error& e, std::string_view name);

// What to say when a number names one person's several chats (newest
// first): the others, by ID; empty for one chat.
std::string otherChatsNote(
    const std::vector<read_whatsapp_on_this_computer::ChatLine>& newest_first);

// The one chat ID the typed text means, or an error that says what matched
// (and how to list every chat with the program named `name`). A number
// that names one person's two chats (an old one keyed by the number and a
// newer @lid one) means the one with the newest message; `note` (when
// given) then names the other.
// A number is read in any usual form ("+972 51-003-1676", "051-003-1676"
// in the country of `account`, the salesperson's own number, which may be
// empty).
Result<std::string> resolveChat(const Context& ctx,
                                read_whatsapp_on_this_computer::Look& look,
                                std::string_view text, std::string_view name,
                                std::string_view account,
                                std::string* note = nullptr);

// The chats `typed` finds (wp find): a number in any usual form finds the
// chats keyed by every form of the whole number it reads as, or, where
// there are none, those whose number holds its digits; other text finds
// by name.
Result<std::vector<read_whatsapp_on_this_computer::ChatLine>> findChats(
    const Context& ctx, read_whatsapp_on_this_computer::Look& look,
    std::string_view typed, std::string_view account);

// The E.164 forms of the whole number `typed` reads as (in the country of
// `account` where it has none), under every form WhatsApp may key it by;
// nullopt when it reads as no whole number.
std::optional<std::vector<std::string>> typedNumberForms(
    std::string_view typed, std::string_view account);

}  // namespace zk::desktop
