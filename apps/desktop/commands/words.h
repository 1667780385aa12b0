// What the handlers say of the flows' outcomes, in the program's words:
// a typed chat that names no one chat, a person's other chats on a number,
// and a send that did not go or went wrong. The reading commands, wp send
// and setup's test message word them alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/features/read-whatsapp-on-this-computer/answers.h"
#include "apps/desktop/flows/chat_names.h"
#include "apps/desktop/flows/sending.h"
#include "common/error.h"

namespace zk::desktop {

// How many matching chats an ambiguity lists before "…".
inline constexpr std::size_t kMaxSuggested = 8;

// Why the typed chat names no one chat (and how to list every chat with
// the program named `program`).
Error ChatProblemError(const ChatProblem& p, std::string_view program);

// What to say when a number names one person's several chats (newest
// first): the others, by ID; empty for one chat.
std::string OtherChatsNote(
    const std::vector<read_whatsapp_on_this_computer::ChatLine>& newest_first);

// Why a send did not go or went wrong, with the next step, and why its
// record could not be written when that failed too (on a line of its own).
Error SendProblemError(const SendProblem& p, std::string_view program);

}  // namespace zk::desktop
