/*
 * Creates three SQLite files and fills them row by row through one open connection each. The Add
 * calls that return a number give the new row's key, which callers pass on to link rows: a chat's
 * key goes into its messages, a label's key into Label. Messages share one prepared statement kept
 * for the life of the store, while other rows prepare a new one each time. SQL errors in creating
 * tables and adding rows are thrown as std::runtime_error.
 */
#include "tests/support/fixture_store.h"

#include <stdexcept>

namespace zk::testing {

namespace {

const char* kChatSchema = R"(
CREATE TABLE ZWACHATSESSION (Z_PK INTEGER PRIMARY KEY, ZCONTACTJID VARCHAR,
  ZPARTNERNAME VARCHAR, ZUNREADCOUNT INTEGER, ZARCHIVED INTEGER, ZREMOVED INTEGER);
CREATE TABLE ZWAMESSAGE (Z_PK INTEGER PRIMARY KEY, ZSORT INTEGER,
  ZMESSAGETYPE INTEGER, ZISFROMME INTEGER, ZMESSAGEDATE TIMESTAMP,
  ZSTANZAID VARCHAR, ZTEXT VARCHAR, ZFROMJID VARCHAR, ZCHATSESSION INTEGER,
  ZGROUPMEMBER INTEGER, ZMEDIAITEM INTEGER);
CREATE TABLE ZWAGROUPMEMBER (Z_PK INTEGER PRIMARY KEY, ZMEMBERJID VARCHAR);
CREATE TABLE ZWAMEDIAITEM (Z_PK INTEGER PRIMARY KEY, ZMOVIEDURATION INTEGER,
  ZTITLE VARCHAR, ZVCARDSTRING VARCHAR);
CREATE TABLE ZWAPROFILEPUSHNAME (Z_PK INTEGER PRIMARY KEY, ZJID VARCHAR,
  ZPUSHNAME VARCHAR);
CREATE INDEX ZWACHATSESSION_ZCONTACTJID ON ZWACHATSESSION (ZCONTACTJID);
)";

const char* kCallSchema = R"(
CREATE TABLE ZWAAGGREGATECALLEVENT (Z_PK INTEGER PRIMARY KEY, ZFIRSTDATE TIMESTAMP,
  ZINCOMING INTEGER, ZMISSED INTEGER, ZVIDEO INTEGER);
CREATE TABLE ZWACDCALLEVENT (Z_PK INTEGER PRIMARY KEY, Z1CALLEVENTS INTEGER,
  ZDURATION FLOAT);
CREATE TABLE ZWACDCALLEVENTPARTICIPANT (Z_PK INTEGER PRIMARY KEY,
  Z1PARTICIPANTS INTEGER, ZJIDSTRING VARCHAR);
)";

const char* kLabelSchema = R"(
CREATE TABLE ZWASMBLABEL (Z_PK INTEGER PRIMARY KEY, ZNAME VARCHAR);
CREATE TABLE Z_1PROXIES (Z_1LABELS INTEGER, Z_2PROXIES INTEGER);
CREATE TABLE ZWASMBLABELEDENTITYPROXY (Z_PK INTEGER PRIMARY KEY, ZCONTACTJID VARCHAR);
)";

// A step reports success as DONE or ROW rather than OK, so all three pass.
void check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

void exec(sqlite3* db, const std::string& sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
    // SQLite allocated the message, so it is copied before being freed and only then thrown.
    std::string m = msg ? msg : "?";
    sqlite3_free(msg);
    throw std::runtime_error(sql + ": " + m);
  }
}

// A statement with positional values; each value is text, integer, real or
// NULL.
struct Insert {
  // Values are bound in the order of the calls, so a chain of text, num and real must follow the
  // order of the question marks in the SQL.
  Insert(sqlite3* db, const char* sql) : db_(db) {
    check(db, sqlite3_prepare_v2(db, sql, -1, &st_, nullptr), sql);
  }
  ~Insert() { sqlite3_finalize(st_); }
  Insert& text(const std::optional<std::string>& v) {
    if (v) {
      // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the caller's string need not live
      // until the step. The length is passed, so text with a zero byte inside is bound whole.
      sqlite3_bind_text(st_, ++i_, v->data(), static_cast<int>(v->size()),
                        SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(st_, ++i_);
    }
    return *this;
  }
  Insert& num(const std::optional<std::int64_t>& v) {
    v ? sqlite3_bind_int64(st_, ++i_, *v) : sqlite3_bind_null(st_, ++i_);
    return *this;
  }
  Insert& real(const std::optional<double>& v) {
    v ? sqlite3_bind_double(st_, ++i_, *v) : sqlite3_bind_null(st_, ++i_);
    return *this;
  }
  // Where a table has a Z_PK column, the returned row ID is that key, because an INTEGER PRIMARY
  // KEY is the row ID itself.
  std::int64_t run() {
    check(db_, sqlite3_step(st_), "insert");
    return sqlite3_last_insert_rowid(db_);
  }
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  // SQLite counts parameters from 1, so this starts at 0 and is raised before each bind.
  int i_ = 0;
};

}  // namespace

// The store counts from the start of 2001 in UTC, which is 978307200 in Unix seconds. Unix time
// 978310800 gives 3600.0, and an earlier time gives a negative number. Parts of a second are kept.
double AppleSeconds(absl::Time t) {
  return absl::ToDoubleSeconds(t - absl::FromUnixSeconds(978307200));
}

// The tables are created without IF NOT EXISTS, so a folder that already holds these stores makes
// this throw instead of adding to them.
sqlite3* FixtureStore::open(const std::string& name, const char* schema) {
  sqlite3* db = nullptr;
  const std::string path = dir_ + "/" + name;
  check(db, sqlite3_open(path.c_str(), &db), path.c_str());
  exec(db, "PRAGMA journal_mode=WAL;");
  exec(db, schema);
  return db;
}

FixtureStore::FixtureStore(const std::string& dir, bool with_index)
    : dir_(dir) {
  chat_ = open("ChatStorage.sqlite", kChatSchema);
  if (with_index) {
    exec(chat_,
         "CREATE INDEX ZWAMESSAGE_ZCHATSESSION_ZMESSAGEDATE ON ZWAMESSAGE "
         "(ZCHATSESSION, ZMESSAGEDATE);");
  }
  calls_ = open("CallHistory.sqlite", kCallSchema);
  labels_ = open("Labels.sqlite", kLabelSchema);
}

FixtureStore::~FixtureStore() {
  // An unfinished statement would make sqlite3_close refuse and leave the chat store open. If no
  // message was ever added the pointer is null, which finalize accepts.
  sqlite3_finalize(message_insert_);
  sqlite3_close(chat_);
  sqlite3_close(calls_);
  sqlite3_close(labels_);
}

// An empty name is stored as empty text; only `null_name` stores NULL, so a test can build both
// kinds of row.
std::int64_t FixtureStore::AddChat(const Chat& c) {
  return Insert(chat_,
                "INSERT INTO ZWACHATSESSION (ZCONTACTJID, ZPARTNERNAME, "
                "ZUNREADCOUNT, ZARCHIVED, ZREMOVED) VALUES (?, ?, ?, ?, ?)")
      .text(c.id)
      .text(c.null_name ? std::nullopt : std::optional<std::string>(c.name))
      .num(c.unread)
      .num(c.archived)
      .num(c.removed)
      .run();
}

std::int64_t FixtureStore::AddMessage(const Message& m) {
  // One statement for every message: the example store tool adds millions.
  if (!message_insert_) {
    check(chat_,
          sqlite3_prepare_v2(
              chat_,
              "INSERT INTO ZWAMESSAGE (ZSORT, ZMESSAGETYPE, ZISFROMME, "
              "ZMESSAGEDATE, ZSTANZAID, ZTEXT, ZFROMJID, ZCHATSESSION, "
              "ZGROUPMEMBER, ZMEDIAITEM) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              -1, &message_insert_, nullptr),
          "prepare");
  }
  sqlite3_stmt* st = message_insert_;
  // The last step left the statement finished, and it takes new values only after a reset. A reset
  // keeps the old values, so all ten are bound again below, with NULL for the absent ones; one
  // left out would carry over from the message before.
  sqlite3_reset(st);
  const auto num = [&](int i, const std::optional<std::int64_t>& v) {
    v ? sqlite3_bind_int64(st, i, *v) : sqlite3_bind_null(st, i);
  };
  const auto text = [&](int i, const std::optional<std::string>& v) {
    v ? sqlite3_bind_text(st, i, v->data(), static_cast<int>(v->size()),
                          SQLITE_TRANSIENT)
      : sqlite3_bind_null(st, i);
  };
  // Numbers messages 1, 2, 3 in the order they are added, whatever their dates, so a test can make
  // the two orders differ.
  num(1, ++sort_);
  num(2, m.type);
  num(3, m.from_me ? 1 : 0);
  if (m.at) {
    sqlite3_bind_double(st, 4, AppleSeconds(*m.at));
  } else {
    sqlite3_bind_null(st, 4);
  }
  text(5, m.stanza);
  text(6, m.text);
  // An empty sender becomes NULL, unlike an empty stanza, which is stored as empty text.
  text(7, m.from_jid.empty() ? std::nullopt
                             : std::optional<std::string>(m.from_jid));
  num(8, m.chat);
  num(9, m.member);
  num(10, m.media);
  check(chat_, sqlite3_step(st), "insert message");
  return sqlite3_last_insert_rowid(chat_);
}

std::int64_t FixtureStore::AddGroupMember(const std::string& jid) {
  return Insert(chat_, "INSERT INTO ZWAGROUPMEMBER (ZMEMBERJID) VALUES (?)")
      .text(jid)
      .run();
}

void FixtureStore::AddPushName(const std::string& jid,
                               const std::string& name) {
  Insert(chat_,
         "INSERT INTO ZWAPROFILEPUSHNAME (ZJID, ZPUSHNAME) VALUES (?, ?)")
      .text(jid)
      .text(name)
      .run();
}

// `mime` is stored in ZVCARDSTRING; the table made here has no column of its own for it.
std::int64_t FixtureStore::AddMedia(std::int64_t seconds,
                                    const std::string& title,
                                    const std::string& mime) {
  return Insert(
             chat_,
             "INSERT INTO ZWAMEDIAITEM (ZMOVIEDURATION, ZTITLE, ZVCARDSTRING) "
             "VALUES (?, ?, ?)")
      .num(seconds)
      .text(title)
      .text(mime)
      .run();
}

// One call becomes one main row, plus a row for each duration and each participant that points
// back to it by `pk`. Two durations and three participants make six rows; with both lists empty
// only the main row is written.
std::int64_t FixtureStore::AddCall(const Call& c) {
  const std::int64_t pk =
      Insert(calls_,
             "INSERT INTO ZWAAGGREGATECALLEVENT (ZFIRSTDATE, ZINCOMING, "
             "ZMISSED, ZVIDEO) VALUES (?, ?, ?, ?)")
          .real(AppleSeconds(c.at))
          .num(c.incoming)
          .num(c.missed)
          .num(c.video)
          .run();
  for (double d : c.durations) {
    Insert(calls_,
           "INSERT INTO ZWACDCALLEVENT (Z1CALLEVENTS, ZDURATION) VALUES (?, ?)")
        .num(pk)
        .real(d)
        .run();
  }
  for (const std::string& p : c.participants) {
    Insert(calls_,
           "INSERT INTO ZWACDCALLEVENTPARTICIPANT (Z1PARTICIPANTS, ZJIDSTRING) "
           "VALUES (?, ?)")
        .num(pk)
        .text(p)
        .run();
  }
  return pk;
}

std::int64_t FixtureStore::AddLabel(const std::optional<std::string>& name) {
  return Insert(labels_, "INSERT INTO ZWASMBLABEL (ZNAME) VALUES (?)")
      .text(name)
      .run();
}

// The link goes through an entity row: the label points to the entity, and the entity holds the
// chat ID. Each call adds a new entity, so labelling one chat twice leaves two entities with the
// same ID.
void FixtureStore::Label(std::int64_t label,
                         const std::optional<std::string>& chat_id) {
  const std::int64_t entity =
      Insert(labels_,
             "INSERT INTO ZWASMBLABELEDENTITYPROXY (ZCONTACTJID) VALUES (?)")
          .text(chat_id)
          .run();
  Insert(labels_,
         "INSERT INTO Z_1PROXIES (Z_1LABELS, Z_2PROXIES) VALUES (?, ?)")
      .num(label)
      .num(entity)
      .run();
}

void FixtureStore::Exec(const std::string& sql) { exec(chat_, sql); }
// Outside a transaction each insert commits on its own, which is slow for many rows. This covers
// the message store only; calls and labels have their own connections. Rows not committed before
// the store is closed are lost.
void FixtureStore::Begin() { exec(chat_, "BEGIN"); }
void FixtureStore::Commit() { exec(chat_, "COMMIT"); }

}  // namespace zk::testing
