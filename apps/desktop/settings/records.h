// The settings each command needs, loaded through a Lookup and checked. The
// loaders that check several variables collect every problem, in a fixed
// order, into one error whose lines name the variables.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "absl/time/time.h"
#include "apps/desktop/features/outbox/outbox.h"
#include "apps/desktop/settings/sources.h"
#include "common/error.h"

namespace zk::settings {

inline constexpr std::string_view kEnvironments[] = {"local", "ci", "dev",
                                                     "uat", "prod"};
inline constexpr std::string_view kOutputFormats[] = {"text", "table", "csv",
                                                      "json"};

// For talking to the server.
struct Config {
  std::string env;
  std::string server;  // no trailing "/"
  outbox::Key outbox_key;
  std::string outbox_dir;
};

// The outbox folder: ZARNIK_OUTBOX_DIR when set, else "outbox" in the state
// folder.
std::string OutboxFolder(const Config& c, std::string_view state_dir);

// For reading the store and syncing.
struct WhatsApp {
  std::string store;
  std::string account;
  std::vector<std::string> client_chats;  // numbers with "+" or chat IDs
  std::string state_dir;
  std::string time_zone;
};

struct Updating {
  std::string download_address;  // trimmed, no trailing "/"; may be empty
  std::string install_command;
};

struct Removing {
  std::string dir;
  std::vector<std::string> left_in_place;
  std::string remove_command;
  std::string shortcuts_command;
  std::string open_command;
};

struct Sending {
  std::string shortcuts_command;
  std::string open_command;
  std::string state_dir;  // may be empty
  std::string account;    // the country of numbers typed without one
};

struct StoreSettings {
  std::string store;
  absl::TimeZone zone;
  // The salesperson's own number in E.164 ("+972500000001"), or empty: the
  // country of numbers typed without one.
  std::string account;
};

// The salesperson's own number in E.164 ("+972500000001") as the settings
// give it in any usual form, or empty when it is not set or does not read:
// it only tells the country of numbers typed without one, so the commands
// that do not need it go on without it.
std::string AccountNumber(const Lookup& lookup);

// A chat ID with the person, group or lid suffix.
bool ChatID(std::string_view s);
// Whether `name` is an IANA zone name that the zone database loads; fills
// `zone` when it is.
bool LoadZone(std::string_view name, absl::TimeZone* zone);
// The formats joined with ", " and " or " before the last.
std::string OneOf(std::span<const std::string_view> items);

// Scheme and host of an address, the scheme lower-cased and the host without
// port or IPv6 brackets; false when it does not read as an address.
struct Address {
  std::string scheme;
  std::string host;
};
bool ParseAddress(std::string_view address, Address* out);

Result<Config> Load(const Lookup& lookup, std::string_view server_option);
Result<std::pair<Config, WhatsApp>> LoadWhatsApp(
    const Lookup& lookup, std::string_view server_option);
Result<StoreSettings> LoadWhatsAppStore(const Lookup& lookup);
Result<std::string> OutputFormat(const Lookup& lookup);
Result<Updating> LoadUpdating(const Lookup& lookup);
Result<void> CheckDownloadAddress(std::string_view address);
Result<Removing> LoadRemoving(const Lookup& lookup);
Sending LoadSending(const Lookup& lookup);

}  // namespace zk::settings
