// What the commands that read WhatsApp's store share: the next step when
// the store is not there, and the typed chat resolved to one chat, or why
// it names none.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "apps/desktop/features/read-whatsapp-on-this-computer/look.h"
#include "common/context.h"
#include "common/error.h"

namespace zk::desktop {

// The next step when WhatsApp's store is not at the path the settings give.
std::string StoreNextStep(std::string_view name);
// Why WhatsApp's store did not open, with the next step where it is not
// there (nothing, or a folder, at the path).
std::string StoreOpenMessage(const Error& e, std::string_view name);

// Why a typed chat names no one chat.
struct ChatProblem {
  enum class Kind {
    kNoMatch,    // nothing matches `typed`
    kNoCountry,  // nothing matches a number written without its country,
                 // and the account gives none to read it in
    kAmbiguous,  // several chats match: `matches`, in the chat list's order
  };
  Kind kind = Kind::kNoMatch;
  std::string typed;  // as typed, trimmed, without direction marks
  std::vector<read_whatsapp_on_this_computer::ChatLine> matches;
  // The digits are part of each match's number (no whole number matched).
  bool part_of_number = false;
};

// The one chat a typed chat means. When a number names one person's
// several chats (an old one keyed by the number and a newer @lid one),
// `same_number` holds them all, newest first: the chat is the first.
struct ChatFound {
  std::string id;
  std::vector<read_whatsapp_on_this_computer::ChatLine> same_number;
};
using ChatAnswer = std::variant<ChatFound, ChatProblem>;

// The chat the typed text means, or why there is none; an error only when
// the store could not answer. A number is read in any usual form
// ("+972 51-003-1676", "051-003-1676" in the country of `account`, the
// salesperson's own number, which may be empty).
Result<ChatAnswer> ResolveChat(const Context& ctx,
                               read_whatsapp_on_this_computer::Look& look,
                               std::string_view text, std::string_view account);

// The chats `typed` finds (wp find): a number in any usual form finds the
// chats keyed by every form of the whole number it reads as, or, where
// there are none, those whose number holds its digits; other text finds
// by name. A number without its country that finds nothing, where the
// account gives no country, is a kNoCountry problem.
using ChatsAnswer =
    std::variant<std::vector<read_whatsapp_on_this_computer::ChatLine>,
                 ChatProblem>;
Result<ChatsAnswer> FindChats(const Context& ctx,
                              read_whatsapp_on_this_computer::Look& look,
                              std::string_view typed, std::string_view account);

// The E.164 forms of the whole number `typed` reads as (in the country of
// `account` where it has none), under every form WhatsApp may key it by;
// nullopt when it reads as no whole number.
std::optional<std::vector<std::string>> TypedNumberForms(
    std::string_view typed, std::string_view account);

}  // namespace zk::desktop
