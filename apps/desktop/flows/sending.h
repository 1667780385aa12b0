// The send itself, shared by wp send and setup's test message: the typed
// chat or number made one person's chat, the text handed to the send
// shortcut, the store watched until the message shows up, and every
// attempt recorded in sends.jsonl.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "apps/desktop/features/read-whatsapp-on-this-computer/look.h"
#include "apps/desktop/flows/chat_names.h"
#include "apps/desktop/settings/records.h"
#include "common/context.h"
#include "common/error.h"

namespace zk::desktop {

inline constexpr auto kSentEarlierBy = std::chrono::seconds(5);
inline constexpr int kOwnNumberTries = 3;

// 8 to 15 digits, the first not 0, then "@" and the person suffix.
bool NumberChat(std::string_view s);
// The typed number without blanks, "-", "(" and ")".
std::string TypedNumber(std::string_view s);

// Who a send may go to: a chat that is on this computer, or also a whole
// number that has no chat yet (--new).
enum class Recipient { kKnownChat, kNewNumberToo };
// Whether the shortcut runs, or everything is checked and recorded only.
enum class SendMode { kSend, kDryRun };

struct SendTarget {
  std::string chat_id;
  std::string name;
  std::string number;
  // The person's other chats on this number (an old chat keyed by the
  // number beside a newer @lid one): a message that lands there arrived.
  std::vector<std::string> same_number;
  // When a number named several of the person's chats: all of them, newest
  // first (the target is the first), for a note that names the others.
  std::vector<read_whatsapp_on_this_computer::ChatLine> same_number_chats;
};

struct Delivery {
  SendTarget target;
  std::int64_t characters = 0;
  read_whatsapp_on_this_computer::MessageLine landed;
};

// Why a send did not go, or what went wrong with it: the kind, and what
// the kind names. When the attempt's record could not be written after the
// outcome was known, `record` holds why.
struct SendProblem {
  enum class Kind {
    kChat,                // the typed chat names no one chat: `chat`
    kNoChatWithNumber,    // a whole number without a chat, and no --new
    kGroup,               // `name` is a group
    kNotAPersonsChat,     // `name` is a chat of kind `chat_kind`
    kNoPhoneNumber,       // WhatsApp keeps no number for `name`
    kNotRecorded,         // nothing was sent: the record failed (`cause`)
    kInterrupted,         // the shortcut was stopped
    kNoShortcut,          // the send shortcut is not in Shortcuts
    kShortcutFailed,      // the shortcut did not finish (`cause`)
    kInterruptedLooking,  // stopped while the store was watched
    kNotLookedFor,        // the store could not be watched (`cause`)
    kNotArrived,          // not in the store after the wait
    kSentNotRecorded,     // sent, but the record failed (`cause`)
    kLandedElsewhere,     // it landed in `landed[0]`'s chat, not the target's
    kLandedTwice,         // it is in the store more than once: `landed`
  };
  Kind kind = Kind::kChat;
  ChatProblem chat;
  std::string number;  // kNoChatWithNumber: "+" and its digits
  std::string name;    // the chat as shown
  read_whatsapp_on_this_computer::ChatKind chat_kind =
      read_whatsapp_on_this_computer::ChatKind::kPerson;
  SendTarget target;  // who it was for, once known
  std::vector<read_whatsapp_on_this_computer::MessageLine> landed;
  std::chrono::milliseconds waited{0};  // kNotArrived: how long
  std::optional<Error> cause;
  std::optional<Error> record;
  // Whether the person stopped it (Ctrl-C).
  bool Interrupted() const {
    return kind == Kind::kInterrupted || kind == Kind::kInterruptedLooking;
  }
};

// The chat a typed chat or number means for a send, or why there is none;
// a number (in any usual form, read in the country of `account` where it
// has none) means the person's chat with the newest message, whichever way
// it is keyed. An error only when the store could not answer.
Result<std::variant<SendTarget, SendProblem>> FindSendTarget(
    const Context& ctx, read_whatsapp_on_this_computer::Look& look,
    const std::string& ref, Recipient recipient, std::string_view account = "");
// What a send takes beyond what it sends: the clock, the limit of the
// shortcut's run, how long and how often the store is watched for the
// message, the time the store's questions are allowed around them, and
// where the wait is told (nothing when empty).
struct SendLimits {
  std::function<absl::Time()> clock;
  std::chrono::milliseconds shortcut_timeout{120000};
  std::chrono::milliseconds confirm_wait{15000};
  std::chrono::milliseconds confirm_check{250};
  std::chrono::milliseconds store_allowance{30000};
  std::function<void(std::string_view)> progress;
};

// The send, or why it did not go or went wrong; an error when the store
// could not be opened or read, or a dry run could not be recorded.
using SendAnswer = std::variant<Delivery, SendProblem>;
Result<SendAnswer> SendThroughShortcut(const std::string& store,
                                       const settings::Sending& sending,
                                       const std::string& ref,
                                       const std::string& text,
                                       Recipient recipient, SendMode mode,
                                       const SendLimits& limits);
// The messages with `text` sent since `earliest`, looked for until one
// shows up or limits.confirm_wait has passed; the wait is told to
// limits.progress after each look.
Result<std::vector<read_whatsapp_on_this_computer::MessageLine>> ConfirmSent(
    const Context& ctx, read_whatsapp_on_this_computer::Look& look,
    const std::string& text, absl::Time earliest, const SendLimits& limits);

}  // namespace zk::desktop
