// wp send and switching sending on: one text to one person's chat through
// the send shortcut, confirmed in WhatsApp's own store; and the shortcut
// offered, checked and tried once with a test message.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "apps/desktop/features/read-whatsapp-on-this-computer/doctor.h"
#include "apps/desktop/features/read-whatsapp-on-this-computer/look.h"
#include "apps/desktop/settings/records.h"
#include "common/context.h"
#include "common/error.h"

namespace zk::desktop {

// How long the store is watched after the shortcut finished; replaceable so
// tests need not wait.
extern std::chrono::milliseconds confirmWait;
// How long setup waits for the click on Add Shortcut, and between looks.
extern std::chrono::milliseconds addWait;
extern std::chrono::milliseconds addCheck;

inline constexpr auto sentEarlierBy = std::chrono::seconds(5);
inline constexpr auto confirmEvery = std::chrono::milliseconds(250);
// The limit of one run of the send shortcut (replaceable for tests).
extern std::chrono::milliseconds shortcutTimeout;
inline constexpr auto listTimeout = std::chrono::seconds(20);
inline constexpr int minutesToAdd = 2;
inline constexpr int ownNumberTries = 3;

// "+" and 8 to 15 digits, the first not 0.
bool wholeNumber(std::string_view s);
// 8 to 15 digits, the first not 0, then "@" and the person suffix.
bool numberChat(std::string_view s);
// The typed number without blanks, "-", "(" and ")".
std::string typedNumber(std::string_view s);

struct sendTarget {
  std::string chatID;
  std::string name;
  std::string number;
};

struct delivery {
  sendTarget target;
  std::int64_t characters = 0;
  read_whatsapp_on_this_computer::MessageLine landed;
};

Result<sendTarget> findSendTarget(const Context& ctx,
                                  read_whatsapp_on_this_computer::Look& look,
                                  const std::string& ref, bool is_new);
Result<delivery> sendThroughShortcut(const std::string& store,
                                     const settings::Sending& sending,
                                     const std::string& ref,
                                     const std::string& text, bool is_new,
                                     bool dry_run);
Result<std::vector<read_whatsapp_on_this_computer::MessageLine>> confirmSent(
    const Context& ctx, read_whatsapp_on_this_computer::Look& look,
    const std::string& text, absl::Time earliest);

read_whatsapp_on_this_computer::Finding sendingFinding(
    const settings::Lookup& lookup);
bool offerSending(const settings::Lookup& lookup, std::ostream& out);
bool offerTestMessage(const settings::Lookup& lookup, bool installed,
                      std::ostream& out);

}  // namespace zk::desktop
