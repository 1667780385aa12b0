// Sending through Apple's Shortcuts: the runner of the shortcuts command and
// the send shortcut "Zarnik Send", and the two ways of bringing the shortcut
// and the Shortcuts app in front of the user. The text of a message goes
// only to the shortcut, never to a log or an error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/context.h"
#include "common/error.h"

namespace zk::send_whatsapp_on_this_computer {

inline constexpr const char* kShortcutName = "Zarnik Send";

inline const Error ErrNoShortcut =
    Error::New("the Zarnik Send shortcut is not in Shortcuts");

// The send shortcut's file, carried inside the program as opaque bytes.
extern const std::string_view kSignedShortcut;

// What a program printed (both streams, in arrival order) and how it ended:
// "exit status N", "signal: killed" at the time limit, or a start failure.
struct Ran {
  std::string output;
  Result<void> result;
};

struct Shortcuts {
  std::string command;

  // Runs the command with exactly these arguments, no shell, empty standard
  // input.
  Ran Run(const Context& ctx, const std::vector<std::string>& args) const;
  // Whether "Zarnik Send" is in the list.
  Result<bool> Installed(const Context& ctx) const;
  // Runs the send shortcut with message.json in a temporary folder that is
  // removed on every path. ErrNoShortcut when Shortcuts does not know it.
  Result<void> Send(const Context& ctx, std::string_view number,
                    std::string_view text) const;
};

// Makes Shortcuts offer to add the send shortcut.
Result<void> Offer(const Context& ctx, const std::string& open_command);
// Brings the Shortcuts app to the front.
Result<void> OpenApp(const Context& ctx, const std::string& open_command);

// message.json: {"text":...,"to":...}.
std::string MessageJson(std::string_view number, std::string_view text);
}  // namespace zk::send_whatsapp_on_this_computer
