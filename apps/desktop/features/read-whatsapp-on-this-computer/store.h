// Read-only access to the WhatsApp desktop app's SQLite stores, and the
// vocabulary every reader shares: chat IDs, message kinds, Apple reference
// time. A store is opened read-only and query-only, with one connection;
// every statement runs under its caller's deadline, also while it waits for
// WhatsApp's lock. Nothing here ever writes a store.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/time/time.h"
#include "apps/desktop/features/read-whatsapp-on-this-computer/answers.h"  // IWYU pragma: export
#include "common/context.h"
#include "common/error.h"

namespace zk::read_whatsapp_on_this_computer {

inline constexpr std::int64_t kAppleEpochUnixSeconds = 978307200;
// The largest text or blob a store may hand over, and all the memory SQLite
// may hold, whatever a hostile store asks of it.
inline constexpr int kMaxValueBytes = 64 * 1024 * 1024;
inline constexpr std::int64_t kMaxHeapBytes = 1024LL * 1024 * 1024;
inline constexpr int kBusyWaitMs = 5000;

inline constexpr const char* kStorePrefix = "whatsapp store: ";
inline constexpr const char* kCallStorePrefix = "whatsapp call store: ";
inline constexpr const char* kLabelStorePrefix = "whatsapp label store: ";

// The message-store tables and columns the reader uses, in the order the
// health check walks them.
struct TableColumns {
  const char* table;
  std::span<const char* const> columns;
};
inline constexpr const char* kMessageColumns[] = {
    "Z_PK",         "ZSORT",        "ZMESSAGETYPE", "ZISFROMME",
    "ZMESSAGEDATE", "ZSTANZAID",    "ZTEXT",        "ZFROMJID",
    "ZCHATSESSION", "ZGROUPMEMBER", "ZMEDIAITEM"};
inline constexpr const char* kChatColumns[] = {"Z_PK",         "ZCONTACTJID",
                                               "ZPARTNERNAME", "ZUNREADCOUNT",
                                               "ZARCHIVED",    "ZREMOVED"};
inline constexpr const char* kMemberColumns[] = {"Z_PK", "ZMEMBERJID"};
inline constexpr const char* kMediaColumns[] = {"Z_PK", "ZMOVIEDURATION",
                                                "ZTITLE", "ZVCARDSTRING"};
inline constexpr TableColumns kColumnsRead[] = {
    {"ZWAMESSAGE", kMessageColumns},
    {"ZWACHATSESSION", kChatColumns},
    {"ZWAGROUPMEMBER", kMemberColumns},
    {"ZWAMEDIAITEM", kMediaColumns},
};

// What a store holds beyond the columns every store has, and which of its
// indexes the reader's plans can lean on. Read once per opened store.
struct Shape {
  bool session_type = false;        // ZWACHATSESSION.ZSESSIONTYPE
  bool contact_identifier = false;  // ZWACHATSESSION.ZCONTACTIDENTIFIER
  bool push_names = false;          // ZWAPROFILEPUSHNAME (ZJID, ZPUSHNAME)
  bool event_type = false;          // ZWAMESSAGE.ZGROUPEVENTTYPE
  // ZWAMESSAGE.ZMESSAGEINFO and ZWAMESSAGEINFO.ZRECEIPTINFO: reactions.
  bool receipts = false;
  // ZWAGROUPMEMBER.ZCONTACTNAME and ZFIRSTNAME: members' names.
  bool member_names = false;
  // An index on ZWAMESSAGE that starts (ZCHATSESSION, ZMESSAGEDATE).
  bool chat_date_index = false;
  // An index on ZWAMESSAGE that starts with ZMESSAGEDATE: the newest
  // messages of every chat without a pass over the table.
  bool date_index = false;
  // An index on ZWAMESSAGE that starts (ZCHATSESSION, ZSTARRED,
  // ZMESSAGEDATE), and no message whose ZSTARRED is other than NULL, 0 or
  // 1: then a chat's messages by date are three walks of that index.
  bool chat_starred_date_index = false;
  // "INDEXED BY" and the name of an index on ZWAMESSAGE (ZCHATSESSION)
  // alone, which holds a chat's messages in row key order: walking every
  // message of a chat through it reads the table in order. Empty when the
  // store has none.
  std::string by_chat_in_key_order;
};

// Sees the text of every statement the reader prepares; lets tests check
// the plans SQLite chooses. Empty in the program.
inline std::function<void(std::string_view)> sql_observer;

// One prepared statement on a Db. Text columns read NULL as empty text
// unless read with TextNotNull.
class Stmt {
 public:
  Stmt(Stmt&& o) noexcept : st_(std::exchange(o.st_, nullptr)), db_(o.db_) {}
  Stmt(const Stmt&) = delete;
  ~Stmt() { sqlite3_finalize(st_); }

  Stmt& Bind(int i, std::string_view text);
  Stmt& Bind(int i, std::int64_t n);
  Stmt& Bind(int i, double d);
  // True for a row, false when done; errors carry no prefix.
  Result<bool> Step();
  // Calls `read` (returning Result<void>) on each row in turn; the first
  // error, the statement's or read's, ends the walk. No prefix is added.
  template <typename Read>
  Result<void> EachRow(Read read) {
    for (;;) {
      Result<bool> row = Step();
      if (!row.Ok()) return row.Error();
      if (!*row) return Ok();
      if (Result<void> r = read(); !r.Ok()) return r;
    }
  }

  bool IsNull(int col) const;
  std::string Text(int col) const;
  Result<std::string> TextNotNull(int col) const;
  std::int64_t Int(int col) const;
  double Double(int col) const;
  // A truth-value column: 0 or 1 (or NULL, false); other values fail.
  Result<bool> Flag(int col) const;
  // A flag as WhatsApp reads it: set when the value is a non-zero number
  // (a text counts by the number it starts with); NULL is not set.
  bool IsSet(int col) const;
  // The column as a number when it holds one (INTEGER or REAL); nullopt for
  // NULL, a text or a blob.
  std::optional<double> Number(int col) const;
  // A code column (a session type): the integer it holds, nullopt for NULL,
  // and -1, which no code means, for any other value.
  std::optional<std::int64_t> Code(int col) const;

 private:
  friend class Db;
  Stmt(sqlite3_stmt* st, class Db* db) : st_(st), db_(db) {}
  sqlite3_stmt* st_;
  class Db* db_;
};

// An SQLite handle opened read-only on one store file; closed when it goes
// away, so every way out of an operation closes what it opened.
class Db {
 public:
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  ~Db();

  // Prepares `sql` to run under `ctx` (errors carry no prefix).
  Result<Stmt> Prepare(const Context& ctx, std::string_view sql);
  Result<void> Close();

  // The error of the last failed call on this handle; the deadline error
  // when the context's deadline stopped it.
  Error LastError() const;

 private:
  friend Result<std::unique_ptr<Db>> OpenReadOnly(const std::string& path,
                                                  std::string_view prefix);
  friend class Stmt;
  explicit Db(sqlite3* db);
  static int progress(void* self);
  static int busy(void* self, int count);

  sqlite3* db_;
  Context ctx_;
  Context::Clock::time_point busy_since_{};
};

// Opens a store file read-only, never making a file beside it. Errors start
// with `prefix`; a missing file fails with ErrNoFile, a folder with
// platform::ErrIsFolder and the system's refusal with
// platform::ErrNotPermitted (each wrapped, the last saying how to allow it).
Result<std::unique_ptr<Db>> OpenReadOnly(
    const std::string& path, std::string_view prefix = kStorePrefix);
// The path encoded as a URL path is encoded.
std::string PercentEncodePath(std::string_view path);

// The opened message store.
class Store {
 public:
  explicit Store(std::unique_ptr<Db> db) : db_(std::move(db)) {}
  Db& GetDb() { return *db_; }
  Result<void> Close() { return db_->Close(); }
  // Chat rows that have a chat ID (removed chats and groups too).
  Result<std::int64_t> CountChats(const Context& ctx);
  // Whether a chat row with exactly this chat ID (or, for an @lid chat,
  // this phone-number JID) exists.
  Result<bool> HasChat(const Context& ctx, std::string_view chat_id);
  // The store's shape, read on first use.
  Result<Shape> GetShape(const Context& ctx);
  // The SQL condition on a chat row `s` that it is the chat `?N` names: its
  // ID, or for an @lid chat the phone-number JID it keeps.
  Result<std::string> ChatIs(const Context& ctx, std::string_view alias,
                             int param);

 private:
  std::unique_ptr<Db> db_;
  std::optional<Shape> shape_;
};

Result<std::unique_ptr<Store>> OpenStore(const std::string& path);

// The SQL condition that a date column holds a date: a number, as Core Data
// stores it; a NULL, a text or a blob there is no date. As a range on the
// column it keeps the column's indexes usable (every text and blob sorts
// above any number).
inline std::string IsDated(std::string_view column) {
  return std::string(column) + " BETWEEN -9e999 AND 9e999";
}

// Apple reference seconds as a UTC time point, to the millisecond.
absl::Time FromAppleSeconds(double seconds);
// The inverse, for query parameters.
double ToAppleSeconds(absl::Time t);

}  // namespace zk::read_whatsapp_on_this_computer
