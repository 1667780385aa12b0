// Every ZARNIK_* setting the program reads: its name, its value when it is
// not set, what help settings says of it, and its check. The records,
// setup, the listing commands, the set commands and the help all take them
// from here.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace zk::settings {

struct Value;  // sources.h
using Lookup = std::function<Value(const std::string& name)>;

// A setting's check of its value as the records read it (trimmed; empty
// when unset), with the other settings at hand (the client chats are read
// in the account's country): nothing, or the problems, each naming the
// setting. A setting that takes any text says so with AnyText.
using SettingCheck = Result<void> (*)(std::string_view value,
                                      const Lookup& lookup);

Result<void> AnyText(std::string_view value, const Lookup& lookup);
// The checks of the settings that do not take any text (records.cc).
Result<void> CheckWhatsAppStore(std::string_view value, const Lookup& lookup);
Result<void> CheckTimeZone(std::string_view value, const Lookup& lookup);
Result<void> CheckOutputFormat(std::string_view value, const Lookup& lookup);
Result<void> CheckEnv(std::string_view value, const Lookup& lookup);
Result<void> CheckServer(std::string_view value, const Lookup& lookup);
Result<void> CheckOutboxKey(std::string_view value, const Lookup& lookup);
Result<void> CheckStateDir(std::string_view value, const Lookup& lookup);
Result<void> CheckWhatsAppAccount(std::string_view value, const Lookup& lookup);
Result<void> CheckClientChats(std::string_view value, const Lookup& lookup);
Result<void> CheckDownload(std::string_view value, const Lookup& lookup);

// A row is made with all four, so a new setting cannot ship unchecked.
struct Setting {
  constexpr Setting(const char* its_name, const char* its_fallback,
                    const char* its_help, SettingCheck its_check)
      : name(its_name),
        fallback(its_fallback),
        help(its_help),
        check(its_check) {}

  const char* name;
  // The value when the setting is not set; "" when there is none.
  const char* fallback;
  // Its text in help settings: "\n" starts a line under it, and "{}"
  // stands for the fallback.
  const char* help;
  SettingCheck check;
};

inline constexpr Setting kWhatsAppStore{
    "ZARNIK_WHATSAPP_STORE", "",
    "path of WhatsApp's ChatStorage.sqlite on this computer",
    CheckWhatsAppStore};
inline constexpr Setting kTimeZone{"ZARNIK_TIME_ZONE", "",
                                   "this computer's zone as an IANA name",
                                   CheckTimeZone};
inline constexpr Setting kOutputFormat{
    "ZARNIK_OUTPUT_FORMAT", "text",
    "text, table, csv or json; what zarnik set format saves",
    CheckOutputFormat};
inline constexpr Setting kEnv{"ZARNIK_ENV", "", "local, ci, dev, uat or prod",
                              CheckEnv};
inline constexpr Setting kServer{"ZARNIK_SERVER", "",
                                 "API base URL (or --server)", CheckServer};
inline constexpr Setting kOutboxKey{
    "ZARNIK_OUTBOX_KEY", "",
    "32 random bytes in base64, seals the outbox (secret)", CheckOutboxKey};
inline constexpr Setting kOutboxDir{
    "ZARNIK_OUTBOX_DIR", "",
    "outbox directory (ZARNIK_STATE_DIR/outbox if unset)", AnyText};
inline constexpr Setting kStateDir{
    "ZARNIK_STATE_DIR", "",
    "directory for what is remembered between runs, and the\n"
    "record of every wp send (sends.jsonl)",
    CheckStateDir};
inline constexpr Setting kWhatsAppAccount{
    "ZARNIK_WHATSAPP_ACCOUNT", "",
    "the salesperson's own WhatsApp number in E.164", CheckWhatsAppAccount};
inline constexpr Setting kClientChats{
    "ZARNIK_WHATSAPP_CLIENT_CHATS", "",
    "chats marked client, separated by commas: numbers in E.164\n"
    "or chat IDs. Only these are sent. Empty means none",
    CheckClientChats};
inline constexpr Setting kShortcutsCommand{
    "ZARNIK_SHORTCUTS_COMMAND", "/usr/bin/shortcuts",
    "Apple's shortcuts program, which wp send runs\n"
    "({} when unset)",
    AnyText};
inline constexpr Setting kOpenCommand{
    "ZARNIK_OPEN_COMMAND", "/usr/bin/open",
    "the program setup and wp send-setup open the shortcut with,\n"
    "and remove opens the Shortcuts app with\n"
    "({} when unset)",
    AnyText};
inline constexpr Setting kDownloadAddress{
    "ZARNIK_DOWNLOAD_ADDRESS", "",
    "where update finds release.json and the installer; what\n"
    "zarnik set download saves. No default",
    CheckDownload};
inline constexpr Setting kInstallerDefaults{
    "ZARNIK_INSTALLER_DEFAULTS",
    "/usr/local/share/zarnik/installer-defaults.env",
    "the file the installer left the download address in\n"
    "({} when unset)",
    AnyText};
inline constexpr Setting kInstallCommand{
    "ZARNIK_INSTALL_COMMAND", "/usr/bin/sudo",
    "the program update runs Apple's installer with\n"
    "({} when unset)",
    AnyText};
inline constexpr Setting kRemoveCommand{
    "ZARNIK_REMOVE_COMMAND", "/usr/bin/sudo",
    "the program remove deletes the installed program with\n"
    "({} when unset)",
    AnyText};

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
