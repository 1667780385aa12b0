// The texts a person reads at length: the main help, the settings help (its
// list of settings is made from the settings' table), and
// the longer guidance of setup and remove. Each is a raw string that reads
// exactly as printed; "zarnik " is replaced by the name the program was
// called by where it is shown. Texts that are formats (with %s) start on
// their first line, so the format checker sees a plain array.
#pragma once

namespace zk::desktop {

// The text after the raw string's first line feed.
#define ZK_TEXT(raw) (&(raw)[1])

// The main help before and after its lists of commands, which are made
// from the command table; {options} stands for the lines on the listing
// options (made from their rows) and {formats} for the output formats.
inline constexpr const char* kMainHelpIntro = ZK_TEXT(R"(
Zarnik reads the WhatsApp on this computer, and sends a WhatsApp message
only when you run zarnik wp send. Nothing else leaves this computer unless
you set up a Zarnik server: see zarnik help settings.

  First time      zarnik setup
  Health check    zarnik wp doctor
  Newest version  zarnik update; zarnik update --check only looks
                  the installer says where to look; zarnik set download ADDRESS changes it
  Remove it       zarnik remove; zarnik remove --dry-run only lists, --yes does not ask

)");
inline constexpr const char* kMainHelpOptions = ZK_TEXT(R"(
Options can go before or after the name or words:
{options}
To make one of them the default:   zarnik set format json     ({formats})

More: zarnik version, zarnik help settings
Short name: type zk instead of zarnik.
)");

// help settings before its list of settings; {commands} stands for the
// lines of the commands it names, made from their rows.
inline constexpr const char* kSettingsHelp = ZK_TEXT(R"(
For developers and for connecting to a Zarnik server.

{commands}
An installed app reads what setup saved. A variable set in the environment wins.

)");

// setup, step 1: no store at the usual place.
inline constexpr const char* kWhatsAppMissing = ZK_TEXT(R"(
WhatsApp is not on this computer yet.
  1. Install WhatsApp from the App Store.
  2. Open it and link it to your phone: on the phone, WhatsApp > Settings > Linked Devices > Link a Device.
  3. Wait until your chats appear, then run: zarnik setup
)");

// setup, step 1: the store is there but macOS refuses to open it.
inline constexpr const char* kNoFullDiskAccess = ZK_TEXT(R"(
macOS did not let this program read WhatsApp's chats.
  1. Open System Settings > Privacy & Security > Full Disk Access.
  2. Turn on the app you are typing in (Terminal).
  3. Quit that app, open it again, then run: zarnik setup
)");

// setup's last lines; %s is the name the program was called by.
inline constexpr char kSetupNotFinished[] = R"(
Setup is not finished: fix the lines marked FAIL and run %s setup again.
)";
inline constexpr char kReadyButTestMessage[] = R"(
Ready, except step 5: the test message is not done yet. Reading works. Try:  %s wp waiting
)";

// remove: what it leaves alone, and the shortcut it cannot delete (%s is
// the shortcut's name).
inline constexpr const char* kRemoveLeavesAlone = ZK_TEXT(R"(
It does not touch WhatsApp or any chat, or files you saved yourself, such as waiting.csv.
)");
inline constexpr char kRemoveCannotDeleteShortcut[] =
    R"(It cannot delete the %s shortcut: macOS gives no command for that. If the shortcut is still there at the end, it opens the Shortcuts app and says what to click.
)";

// remove's last steps for the person: the shortcut to delete by hand (when
// Shortcuts did not answer; when it is open; when it could not be opened),
// Full Disk Access, and what stays.
inline constexpr const char* kDeleteShortcutUnknown = ZK_TEXT(R"(
Shortcuts did not answer, so look for the Zarnik Send shortcut yourself. If it is there: open the Shortcuts app, click All Shortcuts, hold Control and click Zarnik Send, choose Delete.)");
inline constexpr const char* kDeleteShortcutOpened = ZK_TEXT(R"(
Delete the Zarnik Send shortcut. Shortcuts is open now: click All Shortcuts, hold Control and click Zarnik Send, choose Delete.)");
inline constexpr const char* kDeleteShortcut = ZK_TEXT(R"(
Delete the Zarnik Send shortcut. Open the Shortcuts app, then: click All Shortcuts, hold Control and click Zarnik Send, choose Delete.)");
inline constexpr const char* kFullDiskAccessOff = ZK_TEXT(R"(
If you switched on Full Disk Access for Terminal only for Zarnik, switch it off: System Settings, Privacy & Security, Full Disk Access.)");
inline constexpr const char* kRemoveLeftAlone = ZK_TEXT(R"(
WhatsApp and your chats were not touched. Files you saved yourself, such as waiting.csv, are yours to delete.
)");

#undef ZK_TEXT

}  // namespace zk::desktop
