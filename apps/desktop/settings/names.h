// Every ZARNIK_* setting the program reads: its name, its value when it is
// not set, and what help settings says of it. The records, setup, the
// listing commands, the set commands and the help all take them from here.
#pragma once

#include <string>
#include <string_view>

namespace zk::settings {

struct Setting {
  const char* name;
  // The value when the setting is not set; "" when there is none.
  const char* fallback;
  // Its text in help settings: "\n" starts a line under it, and "{}"
  // stands for the fallback.
  const char* help;
};

inline constexpr Setting kWhatsAppStore{
    "ZARNIK_WHATSAPP_STORE", "",
    "path of WhatsApp's ChatStorage.sqlite on this computer"};
inline constexpr Setting kTimeZone{"ZARNIK_TIME_ZONE", "",
                                   "this computer's zone as an IANA name"};
inline constexpr Setting kOutputFormat{
    "ZARNIK_OUTPUT_FORMAT", "text",
    "text, table, csv or json; what zarnik set format saves"};
inline constexpr Setting kEnv{"ZARNIK_ENV", "", "local, ci, dev, uat or prod"};
inline constexpr Setting kServer{"ZARNIK_SERVER", "",
                                 "API base URL (or --server)"};
inline constexpr Setting kOutboxKey{
    "ZARNIK_OUTBOX_KEY", "",
    "32 random bytes in base64, seals the outbox (secret)"};
inline constexpr Setting kOutboxDir{
    "ZARNIK_OUTBOX_DIR", "",
    "outbox directory (ZARNIK_STATE_DIR/outbox if unset)"};
inline constexpr Setting kStateDir{
    "ZARNIK_STATE_DIR", "",
    "directory for what is remembered between runs, and the\n"
    "record of every wp send (sends.jsonl)"};
inline constexpr Setting kWhatsAppAccount{
    "ZARNIK_WHATSAPP_ACCOUNT", "",
    "the salesperson's own WhatsApp number in E.164"};
inline constexpr Setting kClientChats{
    "ZARNIK_WHATSAPP_CLIENT_CHATS", "",
    "chats marked client, separated by commas: numbers in E.164\n"
    "or chat IDs. Only these are sent. Empty means none"};
inline constexpr Setting kShortcutsCommand{
    "ZARNIK_SHORTCUTS_COMMAND", "/usr/bin/shortcuts",
    "Apple's shortcuts program, which wp send runs\n"
    "({} when unset)"};
inline constexpr Setting kOpenCommand{
    "ZARNIK_OPEN_COMMAND", "/usr/bin/open",
    "the program setup and wp send-setup open the shortcut with,\n"
    "and remove opens the Shortcuts app with\n"
    "({} when unset)"};
inline constexpr Setting kDownloadAddress{
    "ZARNIK_DOWNLOAD_ADDRESS", "",
    "where update finds release.json and the installer; what\n"
    "zarnik set download saves. No default"};
inline constexpr Setting kInstallerDefaults{
    "ZARNIK_INSTALLER_DEFAULTS",
    "/usr/local/share/zarnik/installer-defaults.env",
    "the file the installer left the download address in\n"
    "({} when unset)"};
inline constexpr Setting kInstallCommand{
    "ZARNIK_INSTALL_COMMAND", "/usr/bin/sudo",
    "the program update runs Apple's installer with\n"
    "({} when unset)"};
inline constexpr Setting kRemoveCommand{
    "ZARNIK_REMOVE_COMMAND", "/usr/bin/sudo",
    "the program remove deletes the installed program with\n"
    "({} when unset)"};

// Every setting, in the order help settings lists them.
inline constexpr const Setting* kAllSettings[] = {
    &kWhatsAppStore,   &kTimeZone,          &kOutputFormat,     &kEnv,
    &kServer,          &kOutboxKey,         &kOutboxDir,        &kStateDir,
    &kWhatsAppAccount, &kClientChats,       &kShortcutsCommand, &kOpenCommand,
    &kDownloadAddress, &kInstallerDefaults, &kInstallCommand,   &kRemoveCommand,
};

// help settings' list: each setting's name, then its text in a column.
std::string SettingsHelp();

}  // namespace zk::settings
