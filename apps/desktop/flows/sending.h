// The send itself, shared by wp send and setup's test message: the typed
// chat or number made one person's chat, the text handed to the send
// shortcut, the store watched until the message shows up, and every
// attempt recorded in sends.jsonl.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "apps/desktop/features/read-whatsapp-on-this-computer/look.h"
#include "apps/desktop/settings/records.h"
#include "common/context.h"
#include "common/error.h"

namespace zk::desktop {

inline constexpr auto sentEarlierBy = std::chrono::seconds(5);
inline constexpr int ownNumberTries = 3;

// 8 to 15 digits, the first not 0, then "@" and the person suffix.
bool numberChat(std::string_view s);
// The typed number without blanks, "-", "(" and ")".
std::string typedNumber(std::string_view s);

// Who a send may go to: a chat that is on this computer, or also a whole
// number that has no chat yet (--new).
enum class Recipient { kKnownChat, kNewNumberToo };
// Whether the shortcut runs, or everything is checked and recorded only.
enum class SendMode { kSend, kDryRun };

struct sendTarget {
  std::string chatID;
  std::string name;
  std::string number;
  // The person's other chats on this number (an old chat keyed by the
  // number beside a newer @lid one): a message that lands there arrived.
  std::vector<std::string> sameNumber;
  std::string note;  // names those chats, when there are any
};

struct delivery {
  sendTarget target;
  std::int64_t characters = 0;
  read_whatsapp_on_this_computer::MessageLine landed;
};

// The chat a typed chat or number means for a send; a number (in any usual
// form, read in the country of `account` where it has none) means the
// person's chat with the newest message, whichever way it is keyed.
Result<sendTarget> findSendTarget(const Context& ctx,
                                  read_whatsapp_on_this_computer::Look& look,
                                  const std::string& ref, Recipient recipient,
                                  std::string_view program,
                                  std::string_view account = "");
// What a send takes beyond what it sends: the called-as name (for the next
// steps its errors name), the clock, the limit of the shortcut's run, how
// long and how often the store is watched for the message, the time the
// store's questions are allowed around them, and where the wait is told
// (nothing when empty).
struct SendLimits {
  std::string program = "zarnik";
  std::function<absl::Time()> clock;
  std::chrono::milliseconds shortcut_timeout{120000};
  std::chrono::milliseconds confirm_wait{15000};
  std::chrono::milliseconds confirm_check{250};
  std::chrono::milliseconds store_allowance{30000};
  std::function<void(std::string_view)> progress;
};

Result<delivery> sendThroughShortcut(const std::string& store,
                                     const settings::Sending& sending,
                                     const std::string& ref,
                                     const std::string& text,
                                     Recipient recipient, SendMode mode,
                                     const SendLimits& limits);
// The messages with `text` sent since `earliest`, looked for until one
// shows up or limits.confirm_wait has passed; the wait is told to
// limits.progress after each look.
Result<std::vector<read_whatsapp_on_this_computer::MessageLine>> confirmSent(
    const Context& ctx, read_whatsapp_on_this_computer::Look& look,
    const std::string& text, absl::Time earliest, const SendLimits& limits);

}  // namespace zk::desktop
