/*
 * Builds SQLite test stores laid out like Core Data's and fills them through bound INSERT
 * statements. Opening a store runs its schema and numbers its entity tables by name; the
 * constructor collects those numbers in entities_, and insertSQL writes them into new rows, so
 * rows can be added only once all three files are open. The Z_MAX counters stay 0 until Commit or
 * the destructor recomputes them. SQL errors caught by the helpers are thrown as
 * std::runtime_error.
 */
#include "tools/fixture-store/fixture_store.h"

#include <cmath>
#include <map>
#include <stdexcept>

#include "absl/strings/str_format.h"
#include "tools/fixture-store/whatsapp_schema.h"

namespace zk::testing {

namespace {

// Takes SQLITE_DONE and SQLITE_ROW as success too, so the same test serves open, prepare and step.
// The text comes from the connection's latest error, so call this before anything else uses `db`.
void check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

void exec(sqlite3* db, const std::string& sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
    // The message belongs to SQLite, so it is copied before being freed and the throw leaks
    // nothing.
    std::string m = msg ? msg : "?";
    sqlite3_free(msg);
    throw std::runtime_error(sql + ": " + m);
  }
}

// A statement with positional values; each value is text, integer, real or
// NULL.
struct Insert {
  // If prepare fails, the throw skips the destructor, but SQLite has then left `st` null and there
  // is nothing to finalize.
  Insert(sqlite3* db, const char* sql) : db(db) {
    check(db, sqlite3_prepare_v2(db, sql, -1, &st, nullptr), sql);
  }
  ~Insert() { sqlite3_finalize(st); }
  // Values fill the placeholders strictly in call order: the first call binds ?1, the next ?2,
  // whichever of Text, Num, Real or Date it is. An empty string is bound as empty text; only
  // nullopt becomes NULL.
  Insert& Text(const std::optional<std::string>& v) {
    if (v) {
      sqlite3_bind_text(st, ++i, v->data(), static_cast<int>(v->size()),
                        SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(st, ++i);
    }
    return *this;
  }
  Insert& Num(const std::optional<std::int64_t>& v) {
    v ? sqlite3_bind_int64(st, ++i, *v) : sqlite3_bind_null(st, ++i);
    return *this;
  }
  Insert& Real(const std::optional<double>& v) {
    v ? sqlite3_bind_double(st, ++i, *v) : sqlite3_bind_null(st, ++i);
    return *this;
  }
  // Returns the connection's last rowid, which callers use as the new row's key when linking other
  // rows to it.
  std::int64_t Run() {
    check(db, sqlite3_step(st), "insert");
    return sqlite3_last_insert_rowid(db);
  }
  // A date as Core Data stores it: INTEGER when whole, REAL otherwise.
  Insert& Date(const std::optional<double>& v) {
    // 700000000.0 becomes an integer and 700000000.5 stays real. The 9e15 bound lies just under
    // 2^53, where doubles still hold each whole number exactly, and keeps the cast in range;
    // infinity fails it and NaN fails the trunc test, so both go to Real.
    if (v && std::trunc(*v) == *v && std::fabs(*v) < 9e15) {
      return Num(static_cast<std::int64_t>(*v));
    }
    return Real(v);
  }
  sqlite3* db;
  sqlite3_stmt* st = nullptr;
  // Index of the last bound parameter. SQLite counts parameters from 1, hence the increment before
  // each bind.
  int i = 0;
};

// Which of the schema's indexes an index set keeps. Core Data names the
// index of a to-one link TABLE_COLUMN_INDEX.
bool keeps(Indexes set, std::string_view name) {
  switch (set) {
    case Indexes::kReal:
      return true;
    case Indexes::kToOneLinks:
      return name.ends_with("_INDEX");
    case Indexes::kNone:
    // Drops the whole schema's indexes here; the constructor then queues the two invented ones
    // itself.
    case Indexes::kInvented:
      return false;
  }
  return false;
}

// The entity tables of a store in Core Data's order (by name), numbered
// from 1, with the highest row key of each in Z_PRIMARYKEY.
std::vector<std::string> entityTables(sqlite3* db) {
  std::vector<std::string> out;
  sqlite3_stmt* st = nullptr;
  // GLOB is case-sensitive and wants a letter after the Z, so Z_PRIMARYKEY, Z_METADATA and
  // Z_1PROXIES are left out. The ORDER BY fixes the entity numbers: open and the constructor both
  // derive them from a table's place in this list and must agree.
  check(db,
        sqlite3_prepare_v2(db,
                           "SELECT name FROM sqlite_master WHERE type = "
                           "'table' AND name GLOB 'Z[A-Z]*' ORDER BY name",
                           -1, &st, nullptr),
        "entities");
  while (sqlite3_step(st) == SQLITE_ROW) {
    // SQLite's text pointer lasts only until the next step, so the name is copied at once.
    out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  }
  sqlite3_finalize(st);
  return out;
}

// Z_NAME lacks the table's leading Z: ZWAMESSAGE is looked up as WAMESSAGE. An empty table has no
// max(Z_PK), so coalesce makes it 0.
void updatePrimaryKeys(sqlite3* db) {
  for (const std::string& t : entityTables(db)) {
    exec(db, absl::StrFormat(
                 "UPDATE Z_PRIMARYKEY SET Z_MAX = (SELECT coalesce(max(Z_PK), "
                 "0) FROM %s) WHERE Z_NAME = '%s'",
                 t, t.substr(1)));
  }
}

}  // namespace

// Unix second 978307260 gives 60.0. Fractions are kept, and times before the reference point come
// out negative.
double AppleSeconds(absl::Time t) {
  return absl::ToDoubleSeconds(t - absl::FromUnixSeconds(978307200));
}

// Runs the schema statement by statement, leaving out the indexes the set
// does not keep; then numbers the entities and writes the model's metadata.
sqlite3* FixtureStore::open(const std::string& name, const char* schema,
                            Indexes indexes, std::vector<std::string>* later) {
  sqlite3* db = nullptr;
  const std::string path = dir_ + "/" + name;
  check(db, sqlite3_open(path.c_str(), &db), path.c_str());
  exec(db, "PRAGMA journal_mode=WAL;");
  const char* rest = schema;
  // Each prepare compiles one statement and points `tail` past it. A statement is run before the
  // next is compiled, because compiling a CREATE INDEX already needs its table to exist.
  while (*rest) {
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    check(db, sqlite3_prepare_v2(db, rest, -1, &st, &tail), "schema");
    // `st` is null when only white space or comments remained, so there is nothing to run or
    // finalize.
    if (st) {
      // The statement's text begins with the white space and comments
      // before it.
      std::string_view sql = sqlite3_sql(st);
      // Strips blanks and "--" lines in turn until the statement's first keyword is in front, or
      // nothing is left; the min calls turn a failed find into "remove everything".
      for (;;) {
        sql.remove_prefix(
            std::min(sql.find_first_not_of(" \t\r\n"), sql.size()));
        if (!sql.starts_with("--")) break;
        sql.remove_prefix(std::min(sql.find('\n'), sql.size()));
      }
      // "CREATE INDEX " is 13 characters long, and the index name runs from there to the next
      // space. Statements with another beginning, CREATE UNIQUE INDEX included, count as no index
      // and run for every set.
      const bool index = sql.starts_with("CREATE INDEX ");
      std::string_view index_name =
          sql.substr(std::min<std::size_t>(13, sql.size()));
      index_name = index_name.substr(0, index_name.find(' '));
      // A kept index is either queued or run; a dropped one is compiled but never stepped, so it
      // has no effect. The queued text is a copy, since finalizing the statement frees what `sql`
      // points into.
      if (index && later && keeps(indexes, index_name)) {
        later->emplace_back(sql);
      } else if (!index || keeps(indexes, index_name)) {
        check(db, sqlite3_step(st), "schema");
      }
      sqlite3_finalize(st);
    }
    rest = tail;
  }
  const std::vector<std::string> tables = entityTables(db);
  // The first table by name gets number 1. Z_MAX starts at 0 as the tables have just been created.
  for (std::size_t i = 0; i < tables.size(); ++i) {
    Insert(db,
           "INSERT INTO Z_PRIMARYKEY (Z_ENT, Z_NAME, Z_SUPER, Z_MAX) VALUES "
           "(?, ?, 0, 0)")
        .Num(static_cast<std::int64_t>(i + 1))
        .Text(tables[i].substr(1))
        .Run();
  }
  // The identifier depends only on the file name ("ChatStorage.sqlite" contributes
  // "ChatStorage."), so rebuilding a store gives the same metadata.
  Insert(db,
         "INSERT INTO Z_METADATA (Z_VERSION, Z_UUID, Z_PLIST) VALUES (1, ?, "
         "x'')")
      .Text("5A9C3E1B-0D4F-4E7A-9B2C-" + name.substr(0, 12))
      .Run();
  return db;
}

// Gives 0 for an unknown table, which no real table has because numbering starts at 1.
std::int64_t FixtureStore::entity(const std::string& table) const {
  const auto it = entities_.find(table);
  return it == entities_.end() ? 0 : it->second;
}

FixtureStore::FixtureStore(const std::string& dir, Indexes indexes,
                           bool indexes_last)
    : dir_(dir) {
  chat_ = open("ChatStorage.sqlite", kChatStorageSchema, indexes, &later_);
  // For this set open has queued nothing, so later_ holds exactly these two indexes.
  if (indexes == Indexes::kInvented) {
    later_.emplace_back(kInventedMessageIndex);
    later_.emplace_back(
        "CREATE INDEX ZWACHATSESSION_ZCONTACTJID ON ZWACHATSESSION "
        "(ZCONTACTJID)");
  }
  // The message store's indexes pass through later_ in either mode; the flag only decides whether
  // they are made now or left to the caller. The other two files get no queue and make theirs
  // while opening.
  if (!indexes_last) CreateIndexes();
  calls_ = open("CallHistory.sqlite", kCallHistorySchema, indexes);
  labels_ = open("Labels.sqlite", kLabelsSchema, indexes);
  for (sqlite3* db : {chat_, calls_, labels_}) {
    const std::vector<std::string> tables = entityTables(db);
    for (std::size_t i = 0; i < tables.size(); ++i) {
      // One map serves all three files. Numbers restart at 1 in each, so a table name must be
      // unique across the files or the last one opened would win.
      entities_[tables[i]] = static_cast<std::int64_t>(i + 1);
    }
  }
}

void FixtureStore::CreateIndexes() {
  for (const std::string& sql : later_) exec(chat_, sql);
  // Emptying the list makes a second call do nothing, where repeating the statements would fail on
  // existing indexes.
  later_.clear();
}

FixtureStore::~FixtureStore() {
  for (sqlite3* db : {chat_, calls_, labels_}) {
    // A transaction still open here was begun but not committed; its rows are lost on close, so
    // the counters are left alone.
    if (sqlite3_get_autocommit(db)) updatePrimaryKeys(db);
  }
  // Must come before the close: sqlite3_close refuses a connection that still has a prepared
  // statement. Finalizing null, when no message was added, does nothing.
  sqlite3_finalize(message_insert_);
  sqlite3_close(chat_);
  sqlite3_close(calls_);
  sqlite3_close(labels_);
}

// Writes one placeholder per comma and a last one in the format string: "ZNAME, ZISACTIVE, ZTYPE"
// has two commas and gets "?, ?, ?". The list must name at least one column, and callers must bind
// in its order.
std::string FixtureStore::insertSQL(const std::string& table,
                                    const std::string& columns) const {
  std::string marks;
  for (char c : columns) {
    if (c == ',') marks += "?, ";
  }
  return absl::StrFormat(
      "INSERT INTO %s (Z_ENT, Z_OPT, %s) VALUES (%d, 1, %s?)", table, columns,
      entity(table), marks);
}

std::int64_t FixtureStore::AddChat(const Chat& c) {
  // The nine binds follow the column list one for one. `null_name` overrides `name`; without it an
  // empty name is stored as empty text.
  return Insert(chat_, insertSQL("ZWACHATSESSION",
                                 "ZCONTACTJID, ZPARTNERNAME, ZUNREADCOUNT, "
                                 "ZARCHIVED, ZREMOVED, ZSESSIONTYPE, "
                                 "ZCONTACTIDENTIFIER, ZHIDDEN, ZFLAGS")
                           .c_str())
      .Text(c.id)
      .Text(c.null_name ? std::nullopt : std::optional<std::string>(c.name))
      .Num(c.unread)
      .Num(c.archived)
      .Num(c.removed)
      .Num(c.session_type)
      .Text(c.contact_identifier)
      .Num(0)
      .Num(0)
      .Run();
}

std::int64_t FixtureStore::AddMessage(const Message& m) {
  // One statement for every message: the example store tool adds millions.
  if (!message_insert_) {
    // The numbers passed to num, text and date below are positions in this list, from 1 to 17. A
    // column added here needs a bind at the same position, and those after it shift.
    const std::string sql = insertSQL(
        "ZWAMESSAGE",
        "ZSORT, ZMESSAGETYPE, ZISFROMME, ZMESSAGEDATE, ZSTANZAID, ZTEXT, "
        "ZFROMJID, ZCHATSESSION, ZGROUPMEMBER, ZMEDIAITEM, ZSTARRED, "
        "ZGROUPEVENTTYPE, ZMESSAGESTATUS, ZSPOTLIGHTSTATUS, ZDATAITEMVERSION, "
        "ZTOJID, ZSENTDATE");
    check(chat_,
          sqlite3_prepare_v2(chat_, sql.c_str(), -1, &message_insert_, nullptr),
          "prepare");
  }
  sqlite3_stmt* st = message_insert_;
  // A statement that has been stepped must be reset before it accepts new binds. Resetting keeps
  // the old values, so all 17 positions are bound each time, NULLs too; a skipped one would repeat
  // the previous message's value.
  sqlite3_reset(st);
  const auto num = [&](int i, const std::optional<std::int64_t>& v) {
    v ? sqlite3_bind_int64(st, i, *v) : sqlite3_bind_null(st, i);
  };
  const auto text = [&](int i, const std::optional<std::string>& v) {
    v ? sqlite3_bind_text(st, i, v->data(), static_cast<int>(v->size()),
                          SQLITE_TRANSIENT)
      : sqlite3_bind_null(st, i);
  };
  // A date as Core Data stores it: INTEGER when whole, REAL otherwise.
  const auto date = [&](int i, const std::optional<absl::Time>& at) {
    if (!at) return sqlite3_bind_null(st, i);
    const double secs = AppleSeconds(*at);
    // Same rule as Insert::Date, repeated because this statement is reused and binds by position.
    if (std::trunc(secs) == secs && std::fabs(secs) < 9e15) {
      return sqlite3_bind_int64(st, i, static_cast<std::int64_t>(secs));
    }
    return sqlite3_bind_double(st, i, secs);
  };
  // An empty sender is stored as NULL, unlike `stanza`, whose empty string is kept.
  const auto jid = [](const std::string& v) {
    return v.empty() ? std::nullopt : std::optional<std::string>(v);
  };
  // Counts up across all chats, so ZSORT follows the order of the AddMessage calls, not the dates.
  num(1, ++sort_);
  num(2, m.type);
  num(3, m.from_me ? 1 : 0);
  date(4, m.at);
  text(5, m.stanza);
  text(6, m.text);
  text(7, jid(m.from_jid));
  num(8, m.chat);
  num(9, m.member);
  num(10, m.media);
  num(11, m.starred);
  num(12, m.group_event_type);
  num(13, m.from_me ? 8 : 0);
  num(14, 1);
  num(15, 3);
  text(16, std::nullopt);
  // Only own messages get a sent date, equal to their message date; an undated one has NULL in
  // both.
  date(17, m.from_me ? m.at : std::nullopt);
  check(chat_, sqlite3_step(st), "insert message");
  return sqlite3_last_insert_rowid(chat_);
}

std::int64_t FixtureStore::AddGroupMember(const std::string& jid,
                                          std::optional<std::int64_t> chat,
                                          const std::string& contact_name,
                                          const std::string& first_name) {
  // Names left at their default "" become NULL, so a member without names looks unnamed rather
  // than blank.
  const auto or_null = [](const std::string& s) {
    return s.empty() ? std::optional<std::string>() : s;
  };
  return Insert(chat_, insertSQL("ZWAGROUPMEMBER",
                                 "ZMEMBERJID, ZCHATSESSION, ZISACTIVE, "
                                 "ZCONTACTNAME, ZFIRSTNAME")
                           .c_str())
      .Text(jid)
      .Num(chat)
      .Num(1)
      .Text(or_null(contact_name))
      .Text(or_null(first_name))
      .Run();
}

void FixtureStore::SetReceiptInfo(std::int64_t message,
                                  const std::string& blob) {
  sqlite3_stmt* st = nullptr;
  const std::string sql = insertSQL("ZWAMESSAGEINFO", "ZMESSAGE, ZRECEIPTINFO");
  check(chat_, sqlite3_prepare_v2(chat_, sql.c_str(), -1, &st, nullptr),
        sql.c_str());
  sqlite3_bind_int64(st, 1, message);
  // Bound as a blob with its length, which Insert has no method for; zero bytes inside it survive.
  sqlite3_bind_blob(st, 2, blob.data(), static_cast<int>(blob.size()),
                    SQLITE_TRANSIENT);
  check(chat_, sqlite3_step(st), "insert");
  sqlite3_finalize(st);
  // Completes the link in both directions: the info row names the message, and the message now
  // names the info row. A `message` that matches no row changes nothing here but leaves the info
  // row behind.
  Exec(
      absl::StrFormat("UPDATE ZWAMESSAGE SET ZMESSAGEINFO = %d WHERE Z_PK = %d",
                      sqlite3_last_insert_rowid(chat_), message));
}

namespace {

// Protobuf's wire format, as much as a receipt blob needs.
std::string varint(std::uint64_t v) {
  // Emits seven bits at a time, lowest first, with the top bit set on all but the last byte. 300
  // becomes AC 02: 300 & 7F is 2C, plus 80, then 300 >> 7 is 2. Zero still yields one byte.
  std::string out;
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
  return out;
}
// The key is the field number shifted by three with wire type 2, so field 7 starts with 3A. The
// length precedes the content, which is why nested messages are built from the inside out.
std::string bytesField(std::uint32_t number, const std::string& bytes) {
  return varint(number << 3 | 2) + varint(bytes.size()) + bytes;
}
std::string varintField(std::uint32_t number, std::uint64_t v) {
  return varint(number << 3) + varint(v);
}

}  // namespace

std::string ReceiptInfo(
    const std::vector<std::pair<std::string, std::string>>& others,
    const std::string& own) {
  std::string reactions;
  // Each pair adds another field 1, in the order given. The constant in field 4 keeps the bytes
  // the same from run to run.
  for (const auto& [who, emoji] : others) {
    reactions += bytesField(1, bytesField(2, who) + bytesField(3, emoji) +
                                   varintField(4, 1700000000000));
  }
  if (!own.empty()) {
    reactions +=
        bytesField(2, bytesField(2, own) + varintField(3, 1700000000000));
  }
  // Field 7 is written even with no reactions, as 3A 00: present but empty.
  return varintField(1, 3) + bytesField(2, "receipt") +
         bytesField(7, reactions);
}

void WriteLidStore(
    const std::string& dir,
    const std::vector<std::pair<std::string, std::string>>& ids) {
  sqlite3* db = nullptr;
  const std::string path = dir + "/LID.sqlite";
  check(db, sqlite3_open(path.c_str(), &db), path.c_str());
  // Fails if the table is already there, so `dir` must not hold an earlier LID.sqlite with it.
  exec(db,
       "CREATE TABLE ZWAZACCOUNT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, "
       "Z_OPT INTEGER, ZCREATEDAT TIMESTAMP, ZIDENTIFIER VARCHAR, "
       "ZPHONENUMBER VARCHAR)");
  for (const auto& [lid, phone] : ids) {
    Insert(db,
           "INSERT INTO ZWAZACCOUNT (Z_ENT, Z_OPT, ZCREATEDAT, ZIDENTIFIER, "
           "ZPHONENUMBER) VALUES (1, 1, 700000000, ?, ?)")
        .Text(lid)
        .Text(phone)
        .Run();
  }
  // Each Insert above was a temporary finalized at the end of its own statement, so the connection
  // closes with none left.
  sqlite3_close(db);
}

void FixtureStore::AddPushName(const std::string& jid,
                               const std::string& name) {
  // The name is tied to its owner by the JID text alone, not by a row key.
  Insert(chat_, insertSQL("ZWAPROFILEPUSHNAME", "ZJID, ZPUSHNAME").c_str())
      .Text(jid)
      .Text(name)
      .Run();
}

std::int64_t FixtureStore::AddMedia(std::int64_t seconds,
                                    const std::optional<std::string>& title,
                                    const std::string& mime) {
  // Whatever is passed as `mime` lands in ZVCARDSTRING, so a contact card's text goes in the same
  // way. A duration of 0 is stored as 0, not NULL.
  return Insert(chat_, insertSQL("ZWAMEDIAITEM",
                                 "ZMOVIEDURATION, ZTITLE, ZVCARDSTRING")
                           .c_str())
      .Num(seconds)
      .Text(title)
      .Text(mime)
      .Run();
}

std::int64_t FixtureStore::AddCall(const Call& c) {
  // The aggregate row goes in first because its key links the events and participants below.
  const std::int64_t pk =
      Insert(calls_, insertSQL("ZWAAGGREGATECALLEVENT",
                               "ZFIRSTDATE, ZINCOMING, ZMISSED, ZVIDEO")
                         .c_str())
          .Date(AppleSeconds(c.at))
          .Num(c.incoming)
          .Num(c.missed)
          .Num(c.video)
          .Run();
  std::int64_t order = 0;
  // One event row per duration, numbered from 1 and all dated with the call's time. A call without
  // durations gets no event rows.
  for (double d : c.durations) {
    Insert(calls_,
           insertSQL("ZWACDCALLEVENT",
                     "Z1CALLEVENTS, Z_FOK_1CALLEVENTS, ZDURATION, ZDATE")
               .c_str())
        .Num(pk)
        .Num(++order)
        .Real(d)
        .Date(AppleSeconds(c.at))
        .Run();
  }
  // Participants have their own numbering from 1, independent of the events'.
  order = 0;
  for (const std::string& p : c.participants) {
    Insert(calls_, insertSQL("ZWACDCALLEVENTPARTICIPANT",
                             "Z1PARTICIPANTS, Z_FOK_1PARTICIPANTS, ZJIDSTRING")
                       .c_str())
        .Num(pk)
        .Num(++order)
        .Text(p)
        .Run();
  }
  return pk;
}

std::int64_t FixtureStore::AddLabel(const std::optional<std::string>& name) {
  return Insert(labels_,
                insertSQL("ZWASMBLABEL", "ZNAME, ZISACTIVE, ZTYPE").c_str())
      .Text(name)
      .Num(1)
      .Num(0)
      .Run();
}

void FixtureStore::Label(std::int64_t label,
                         const std::optional<std::string>& chat_id) {
  // Every call makes a new entity row, so labelling one chat twice leaves two. It must exist
  // before the link row, which stores its key.
  const std::int64_t entity =
      Insert(labels_,
             insertSQL("ZWASMBLABELEDENTITYPROXY", "ZCONTACTJID, ZENTITYTYPE")
                 .c_str())
          .Text(chat_id)
          .Num(0)
          .Run();
  // Written out by hand because this link table takes only the two keys, without the Z_ENT and
  // Z_OPT that insertSQL adds.
  Insert(labels_,
         "INSERT INTO Z_1PROXIES (Z_1LABELS, Z_2PROXIES) VALUES (?, ?)")
      .Num(label)
      .Num(entity)
      .Run();
}

void FixtureStore::Exec(const std::string& sql) { exec(chat_, sql); }
// Covers the message store only; calls and labels are still committed row by row. A second Begin
// before Commit throws, as SQLite does not nest transactions.
void FixtureStore::Begin() { exec(chat_, "BEGIN"); }
void FixtureStore::Commit() {
  exec(chat_, "COMMIT");
  // Refreshes the counters after the bulk load, outside the transaction just committed.
  updatePrimaryKeys(chat_);
}

}  // namespace zk::testing
