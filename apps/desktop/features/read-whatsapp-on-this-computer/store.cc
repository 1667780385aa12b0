/*
 * Opens a WhatsApp SQLite store for reading, runs statements on it under a deadline, and turns its
 * raw ids, type codes and dates into names, kinds and times. A query runs from Db::Prepare through
 * Stmt::Bind and Step to the column readers. Prepare stores the caller's context in the Db, where
 * the progress and busy callbacks look it up, so the newest context governs everything on that
 * connection. OpenReadOnly sets the connection up before handing it out, and Store builds on it.
 * Store::GetShape probes once which columns and indexes exist, and ChatIs shapes its SQL by the
 * answer.
 */
#include "apps/desktop/features/read-whatsapp-on-this-computer/store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>

#include "absl/strings/str_format.h"
#include "apps/desktop/features/read-whatsapp-on-this-computer/answers.h"
#include "common/files.h"
#include "common/fold.h"
#include "common/text.h"
#include "platform/platform.h"

namespace zk::read_whatsapp_on_this_computer {

namespace {

// Counted in SQLite's virtual machine instructions: a lower number notices an expired deadline
// sooner but calls back more often.
constexpr int kProgressSteps = 1000;

}  // namespace

// Takes over the handle and registers its own address with SQLite, so a Db must not move while the
// connection is open.
Db::Db(sqlite3* db) : db_(db) {
  sqlite3_progress_handler(db_, kProgressSteps, &Db::progress, this);
}

// Does nothing after a successful Close, which leaves db_ null. If statements are still open,
// SQLite puts off the real closing until the last one is finalized.
Db::~Db() { sqlite3_close_v2(db_); }

// A nonzero answer makes SQLite interrupt the running statement; Step then fails and LastError
// reports the deadline.
int Db::progress(void* self) {
  return static_cast<Db*>(self)->ctx_.Expired() ? 1 : 0;
}

// Waits for a lock for at most busyWaitMs in all, and never past the
// deadline: SQLite's own busy timeout cannot see the deadline.
int Db::busy(void* self, int count) {
  // SQLite passes how often it has already called for the same lock, so 0 starts a new wait and
  // resets the clock. Returning 0 gives up with a busy error, and 1 tries the lock again.
  Db* db = static_cast<Db*>(self);
  const auto now = Context::Clock::now();
  if (count == 0) db->busy_since_ = now;
  if (db->ctx_.Expired()) return 0;
  if (now - db->busy_since_ >= std::chrono::milliseconds(kBusyWaitMs)) return 0;
  auto nap = std::chrono::milliseconds(10);
  if (auto left = db->ctx_.Left()) {
    // Rounded up, so that 0.4 ms left sleeps 1 ms instead of 0, which would spin. With 3.2 ms left
    // the nap is 4 ms, and with 50 ms left it stays 10.
    nap = std::min(nap, std::chrono::ceil<std::chrono::milliseconds>(*left));
  }
  std::this_thread::sleep_for(nap);
  return 1;
}

// The deadline is tested first, so a statement stopped by progress or busy gives ErrDeadline and
// not SQLite's own "interrupted" or "locked" text. SQLite's message belongs to the latest call on
// the connection, so ask before making another.
Error Db::LastError() const {
  if (ctx_.Expired()) return ErrDeadline;
  return Error::New(sqlite3_errmsg(db_));
}

Result<Stmt> Db::Prepare(const Context& ctx, std::string_view sql) {
  // Set before compiling, because reading the schema can already wait for a lock and call busy.
  // Statements still open on this Db come under the new context too.
  ctx_ = ctx;
  if (ctx_.Expired()) return ErrDeadline;
  if (sql_observer) sql_observer(sql);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &st,
                         nullptr) != SQLITE_OK) {
    // A failed compile leaves st null, and finalizing null does nothing, so LastError still finds
    // the compile's message.
    sqlite3_finalize(st);
    return LastError();
  }
  // The statement goes back to this Db for its errors, so the Db must outlive its use.
  return Stmt(st, this);
}

// Gives the caller the error that the destructor would drop. Clearing db_ on success keeps the
// destructor from closing the handle twice; no statement may be prepared afterwards.
Result<void> Db::Close() {
  if (sqlite3_close_v2(db_) != SQLITE_OK) {
    return Error::New(sqlite3_errmsg(db_));
  }
  db_ = nullptr;
  return Ok();
}

Stmt& Stmt::Bind(int i, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the view may die before the first
  // Step. Parameter numbers start at 1.
  sqlite3_bind_text(st_, i, text.data(), static_cast<int>(text.size()),
                    SQLITE_TRANSIENT);
  return *this;
}
Stmt& Stmt::Bind(int i, std::int64_t n) {
  sqlite3_bind_int64(st_, i, n);
  return *this;
}
Stmt& Stmt::Bind(int i, double d) {
  sqlite3_bind_double(st_, i, d);
  return *this;
}

// True means a row is ready for the column readers, false that the rows are used up. Anything
// else, a passed deadline included, is an error.
Result<bool> Stmt::Step() {
  const int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return db_->LastError();
}

// SQLite no longer defines a column's type once a read has converted its value, so the type has to
// be asked for before Text is called.
bool Stmt::IsNull(int col) const {
  return sqlite3_column_type(st_, col) == SQLITE_NULL;
}

std::string Stmt::Text(int col) const {
  // The text is fetched before its length, since fetching may convert the value and change its
  // byte count. Using the length keeps any zero bytes inside the text. NULL comes back as "", the
  // same as an empty text.
  const auto* p = sqlite3_column_text(st_, col);
  if (!p) return "";
  return std::string(reinterpret_cast<const char*>(p),
                     static_cast<std::size_t>(sqlite3_column_bytes(st_, col)));
}

Result<std::string> Stmt::TextNotNull(int col) const {
  if (IsNull(col)) {
    return Error::New(
        absl::StrFormat("reading column %s: NULL where a text is needed",
                        sqlite3_column_name(st_, col)));
  }
  return Text(col);
}

// SQLite converts here: NULL and a text such as 'abc' both read as 0. Where that difference
// matters, use Code or Number.
std::int64_t Stmt::Int(int col) const { return sqlite3_column_int64(st_, col); }
double Stmt::Double(int col) const { return sqlite3_column_double(st_, col); }

// The strict reading: NULL is false, 0 and 1 count as integer or float, and a 2 or a text '1' is
// an error that names the column. IsSet is the lenient one.
Result<bool> Stmt::Flag(int col) const {
  if (IsNull(col)) return false;
  const int type = sqlite3_column_type(st_, col);
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
    const double v = sqlite3_column_double(st_, col);
    if (v == 0) return false;
    if (v == 1) return true;
  }
  return Error::New(
      absl::StrFormat("reading column %s: %s is not a truth value",
                      sqlite3_column_name(st_, col), Quote(Text(col))));
}

// Any nonzero number is true, so 2 and -1 count. A text is converted first: '1' is true and 'abc'
// is false.
bool Stmt::IsSet(int col) const {
  return !IsNull(col) && sqlite3_column_double(st_, col) != 0;
}

// Only values stored as numbers count: a text '12' gives nothing instead of being converted to 12.
std::optional<double> Stmt::Number(int col) const {
  const int type = sqlite3_column_type(st_, col);
  if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return std::nullopt;
  return sqlite3_column_double(st_, col);
}

std::optional<std::int64_t> Stmt::Code(int col) const {
  switch (sqlite3_column_type(st_, col)) {
    case SQLITE_NULL:
      return std::nullopt;
    case SQLITE_INTEGER:
      return sqlite3_column_int64(st_, col);
    default:
      // A float, text or blob gives -1, which keeps it apart from NULL. Passed to KindOfChat for a
      // person's id, -1 leads to kOther, while no value leads to kPerson.
      return -1;
  }
}

// Makes a path fit for a "file:" URI. A bare '?' would start the parameters, '#' a fragment and
// '%' an escape, so "/a b?c" becomes "/a%20b%3Fc". Slashes stay, and each byte of a non-ASCII
// letter is escaped by itself.
std::string PercentEncodePath(std::string_view path) {
  static const char* k_keep = "-_.~$&+,/:;=@";
  std::string out;
  for (char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    // strchr also finds the terminating zero of k_keep, so without the test for 0 a zero byte
    // would pass through unescaped.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
        (c >= '0' && c <= '9') || (c != 0 && std::strchr(k_keep, c))) {
      out += ch;
    } else {
      out += absl::StrFormat("%%%02X", c);
    }
  }
  return out;
}

namespace {

// Whether the opened file's header says WAL mode (its read and write
// versions are 2), read through SQLite's own descriptor: opening the file
// again and closing it would drop the locks this process holds on it.
bool inWalMode(sqlite3* db) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) !=
          SQLITE_OK ||
      !file || !file->pMethods) {
    // When the mode cannot be told the answer is WAL, and OpenReadOnly keeps the connection it
    // already has.
    return true;
  }
  unsigned char header[20] = {};
  // A file shorter than 20 bytes, an empty one included, is reported as a short read and so ends
  // here too.
  if (file->pMethods->xRead(file, header, sizeof header, 0) != SQLITE_OK) {
    return true;
  }
  return header[18] == 2 && header[19] == 2;
}

// Shared by the check before opening and by a refusal met while opening. The cause lets callers
// recognise it without reading the text.
Error refusedError(std::string_view prefix, const std::string& path) {
  return Error::WithCause(
      absl::StrFormat(
          "%smacOS did not let this program read %s. Allow your terminal app "
          "in System Settings \u2192 Privacy & Security \u2192 Full Disk "
          "Access (or answer Allow when macOS asks), then run the command "
          "again",
          prefix, path),
      platform::ErrNotPermitted);
}

// zk_holds(words, text, caption): whether the text and the caption (either
// may be NULL) hold every one of the words, which come folded and joined
// by U+001F; the text is folded as search compares it.
void holds(sqlite3_context* ctx, int, sqlite3_value** argv) {
  using Words = std::vector<std::string>;
  // SQLite can keep data attached to an argument that is constant for the statement, so the words
  // are split once and not for every row. Null means nothing is kept yet, and this call splits
  // them itself.
  auto* words = static_cast<Words*>(sqlite3_get_auxdata(ctx, 0));
  std::unique_ptr<Words> made;
  if (words == nullptr) {
    made = std::make_unique<Words>();
    const auto* joined =
        reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    std::string_view rest = joined ? joined : "";
    while (!rest.empty()) {
      const std::size_t end = rest.find('\x1f');
      // Empty pieces are dropped: "a", two separators and "b" give just "a" and "b".
      if (end != 0) made->emplace_back(rest.substr(0, end));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    words = made.get();
  }
  const auto text_of = [&](int i) -> std::string_view {
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[i]));
    return t ? std::string_view(
                   t, static_cast<std::size_t>(sqlite3_value_bytes(argv[i])))
             : std::string_view();
  };
  // The text and the caption, folded into one buffer with a line between.
  thread_local std::string scratch;
  // The buffer lives on between rows to reuse its memory, so the previous row's text has to go
  // first.
  scratch.clear();
  FoldOnto(text_of(1), scratch);
  // The line break keeps the end of the text and the start of the caption from forming a word
  // together: "ab" and "cd" never read as "abcd".
  if (sqlite3_value_type(argv[2]) != SQLITE_NULL) {
    scratch += '\n';
    FoldOnto(text_of(2), scratch);
  }
  const bool found = HoldsEveryFolded(scratch, *words);
  sqlite3_result_int(ctx, found ? 1 : 0);
  // Handed over only after the search, because SQLite may delete the data within this very call,
  // and words points into it.
  if (made) {
    sqlite3_set_auxdata(ctx, 0, made.release(),
                        [](void* p) { delete static_cast<Words*>(p); });
  }
}

}  // namespace

Result<std::unique_ptr<Db>> OpenReadOnly(const std::string& path,
                                         std::string_view prefix) {
  std::string why;
  switch (platform::CheckReadable(path, &why)) {
    case platform::Readable::kFile:
      break;
    case platform::Readable::kMissing:
      return Error::WithCause(
          absl::StrFormat("%sthere is no file at %s", prefix, path), ErrNoFile);
    case platform::Readable::kFolder:
      return Error::WithCause(
          absl::StrFormat("%s%s is a folder, not WhatsApp's store file", prefix,
                          path),
          platform::ErrIsFolder);
    case platform::Readable::kRefused:
      return refusedError(prefix, path);
    case platform::Readable::kUnusable:
      return Error::New(
          absl::StrFormat("%scannot read %s: %s", prefix, path, why));
  }
  // A store in WAL mode without its log beside it: SQLite would make the
  // log (and its index file) in WhatsApp's folder just to read, so such a
  // store is read as it stands instead. WhatsApp keeps the log while it
  // runs, so a store in use is read under SQLite's locks as always, and so
  // is a store in rollback mode, which a reader never writes beside.
  struct stat wal {};
  // Only a certain "no such entry" counts as having no log. Any other lstat failure leaves no_log
  // false, and the store is opened under locks.
  const bool no_log =
      lstat((path + "-wal").c_str(), &wal) != 0 && errno == ENOENT;
  sqlite3* raw = nullptr;
  // With a log present the first pass opens normally and stops. Without one, the first pass opens
  // the file as immutable and keeps it if inWalMode says so; otherwise that connection is closed
  // and the second pass opens the file under locks.
  for (bool as_it_stands : {no_log, false}) {
    // The _pragma parameters belong to the connection string's format;
    // SQLite itself ignores them, so the same pragmas run right after.
    const std::string uri = absl::StrFormat(
        "file:%s?mode=ro%s&_pragma=query_only(1)&_pragma=busy_timeout(%d)",
        PercentEncodePath(path), as_it_stands ? "&immutable=1" : "",
        kBusyWaitMs);
    const int rc = sqlite3_open_v2(
        uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    // SQLite usually hands back a handle even when opening fails, and it holds the message. It is
    // closed only after that message has been copied; a null handle leaves just the code to
    // describe.
    if (rc != SQLITE_OK) {
      const bool refused =
          raw && platform::IsRefusal(sqlite3_system_errno(raw));
      Error e =
          refused
              ? refusedError(prefix, path)
              : Error::New(std::string(prefix) +
                           (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
      sqlite3_close_v2(raw);
      return e;
    }
    if (!as_it_stands || inWalMode(raw)) break;
    sqlite3_close_v2(raw);
    raw = nullptr;
  }
  // From here the Db owns the handle, so the early return below closes it as well.
  std::unique_ptr<Db> db(new Db(raw));
  // A store is outside input: opened defensively, its schema untrusted (a
  // view or trigger may call only harmless functions), no extension
  // loading, and no single value larger than maxValueBytes, so one row
  // cannot grow the process without bound between two deadline checks.
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_limit(raw, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
  // Unlike the settings above, this limit covers SQLite's memory in the whole process, not this
  // connection alone.
  sqlite3_hard_heap_limit64(kMaxHeapBytes);
  // Search's comparison, for this program's own statements only.
  sqlite3_create_function_v2(
      raw, "zk_holds", 3,
      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr, &holds,
      nullptr, nullptr, nullptr);
  char* msg = nullptr;
  const std::string pragmas = absl::StrFormat(
      "PRAGMA query_only(1); PRAGMA busy_timeout(%d);", kBusyWaitMs);
  if (sqlite3_exec(raw, pragmas.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
    Error e = Error::New(std::string(prefix) + (msg ? msg : "pragma failed"));
    sqlite3_free(msg);
    return e;
  }
  // Replaces the plain busy timeout with one that also honours deadlines.
  sqlite3_busy_handler(raw, &Db::busy, db.get());
  return db;
}

Result<std::unique_ptr<Store>> OpenStore(const std::string& path) {
  Result<std::unique_ptr<Db>> db = OpenReadOnly(path);
  if (!db.Ok()) return db.Error();
  return std::make_unique<Store>(std::move(*db));
}

namespace {

// Gives the first column of the first row, and treats no row as an error. `bind` is separate from
// `param` because an empty text is a valid value to bind, while a statement without parameters
// must not be bound at all.
Result<std::int64_t> scalar(Db& db, const Context& ctx, std::string_view sql,
                            std::string_view param, bool bind) {
  Result<Stmt> st = db.Prepare(ctx, sql);
  if (!st.Ok()) return Wrap(kStorePrefix, st.Error());
  if (bind) st->Bind(1, param);
  Result<bool> row = st->Step();
  if (!row.Ok()) return Wrap(kStorePrefix, row.Error());
  if (!*row) return Error::New(std::string(kStorePrefix) + "no row");
  return st->Int(0);
}

}  // namespace

// count(*) gives one row even for an empty table, so a store without chats answers 0 and never "no
// row".
Result<std::int64_t> Store::CountChats(const Context& ctx) {
  return scalar(*db_, ctx,
                "SELECT count(*) FROM ZWACHATSESSION WHERE ZCONTACTJID IS NOT "
                "NULL",
                "", false);
}

namespace {

// The names of a table's columns, or of an index's key columns that use
// the binary collation, in order.
Result<std::vector<std::string>> names(Db& db, const Context& ctx,
                                       std::string_view sql,
                                       std::string_view param) {
  Result<Stmt> st = db.Prepare(ctx, sql);
  if (!st.Ok()) return Wrap(kStorePrefix, st.Error());
  st->Bind(1, param);
  std::vector<std::string> out;
  Result<void> rows = st->EachRow([&]() -> Result<void> {
    // A NULL name becomes "". For an index key this marks a column with another collation: it
    // keeps its place in the order but matches no wanted name.
    out.push_back(st->Text(0));
    return Ok();
  });
  if (!rows.Ok()) return Wrap(kStorePrefix, rows.Error());
  return out;
}

// An index serves a query by its leading columns, so order counts: {ZCHATSESSION, ZMESSAGEDATE,
// Z_PK} starts with the first two, {ZMESSAGEDATE, ZCHATSESSION} does not. The size test keeps
// std::equal from reading past the end of `have`.
bool startsWith(const std::vector<std::string>& have,
                std::initializer_list<std::string_view> want) {
  if (have.size() < want.size()) return false;
  return std::equal(want.begin(), want.end(), have.begin());
}

}  // namespace

Result<Shape> Store::GetShape(const Context& ctx) {
  // Kept only after a full success, so a probe cut short by the deadline is repeated on the next
  // call. Later changes to the schema are not noticed by this Store.
  if (shape_) return *shape_;
  Shape sh;
  Result<std::vector<std::string>> cols =
      names(*db_, ctx, "SELECT upper(name) FROM pragma_table_info(?1)",
            "ZWACHATSESSION");
  if (!cols.Ok()) return cols.Error();
  for (const std::string& c : *cols) {
    if (c == "ZSESSIONTYPE") sh.session_type = true;
    if (c == "ZCONTACTIDENTIFIER") sh.contact_identifier = true;
  }
  // Whether `table` has every column of `want`.
  const auto has = [&](const char* table,
                       const std::vector<std::string>& want) -> Result<bool> {
    // A missing table gives no rows here, not an error, so it simply counts as lacking the
    // columns. Names are compared in upper case because SQLite ignores their case.
    Result<std::vector<std::string>> got = names(
        *db_, ctx, "SELECT upper(name) FROM pragma_table_info(?1)", table);
    if (!got.Ok()) return got.Error();
    for (const std::string& w : want) {
      if (std::find(got->begin(), got->end(), w) == got->end()) return false;
    }
    return true;
  };
  struct Optional {
    bool* flag;
    const char* table;
    std::vector<std::string> columns;
  };
  const Optional optional[] = {
      {&sh.push_names, "ZWAPROFILEPUSHNAME", {"ZJID", "ZPUSHNAME"}},
      {&sh.event_type, "ZWAMESSAGE", {"ZGROUPEVENTTYPE"}},
      {&sh.receipts, "ZWAMESSAGE", {"ZMESSAGEINFO"}},
      {&sh.member_names, "ZWAGROUPMEMBER", {"ZCONTACTNAME", "ZFIRSTNAME"}},
  };
  for (const Optional& o : optional) {
    Result<bool> h = has(o.table, o.columns);
    if (!h.Ok()) return h.Error();
    *o.flag = *h;
  }
  // Receipts need both the column in ZWAMESSAGE and the table it leads to, so the second probe
  // overwrites the flag and it stays true only if both are there.
  if (sh.receipts) {
    Result<bool> h = has("ZWAMESSAGEINFO", {"Z_PK", "ZRECEIPTINFO"});
    if (!h.Ok()) return h.Error();
    sh.receipts = *h;
  }
  // Only whole, plain indexes count: a partial one or another collation
  // cannot serve every row.
  Result<std::vector<std::string>> indexes = names(
      *db_, ctx,
      "SELECT name FROM pragma_index_list(?1) WHERE partial = 0 ORDER BY name",
      "ZWAMESSAGE");
  if (!indexes.Ok()) return indexes.Error();
  for (const std::string& index : *indexes) {
    // key = 1 leaves out the columns SQLite adds to the end of each entry to find the row, which
    // are not part of the declared key.
    Result<std::vector<std::string>> key =
        names(*db_, ctx,
              "SELECT CASE WHEN coll = 'BINARY' THEN upper(name) END FROM "
              "pragma_index_xinfo(?1) WHERE key = 1 ORDER BY seqno",
              index);
    if (!key.Ok()) return key.Error();
    if (startsWith(*key, {"ZCHATSESSION", "ZMESSAGEDATE"})) {
      sh.chat_date_index = true;
    }
    if (startsWith(*key, {"ZMESSAGEDATE"})) sh.date_index = true;
    if (startsWith(*key, {"ZCHATSESSION", "ZSTARRED", "ZMESSAGEDATE"})) {
      sh.chat_starred_date_index = true;
    }
    // With ZCHATSESSION as the only key column, SQLite keeps equal entries in rowid order, so one
    // chat's rows come out in that order; a wider index would sort them by its next column. If
    // several indexes fit, the last by name is used.
    if (key->size() == 1 && (*key)[0] == "ZCHATSESSION") {
      // The name comes from the store: quoted as an identifier.
      std::string quoted = "\"";
      // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier
      // early.
      for (char c : index)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
      sh.by_chat_in_key_order = "INDEXED BY " + quoted + "\"";
    }
  }
  if (sh.chat_starred_date_index) {
    // The three walks see only NULL, 0 and 1; any other value (a number or
    // a text) sends every question to the plans that need no such index.
    Result<std::int64_t> odd = scalar(*db_, ctx, R"(
SELECT EXISTS (SELECT 1 FROM ZWAMESSAGE
  WHERE ZSTARRED < 0 OR (ZSTARRED > 0 AND ZSTARRED < 1) OR ZSTARRED > 1))",
                                      "", false);
    if (!odd.Ok()) return odd.Error();
    // The probe finds values such as -1, 0.5, 2 and also 'x', since SQLite sorts text above all
    // numbers. NULL makes every comparison NULL and so is not found.
    sh.chat_starred_date_index = *odd == 0;
  }
  shape_ = sh;
  return sh;
}

// Returns an SQL condition, not a result. Alias "s" and parameter 1 give "s.ZCONTACTJID = ?1" in a
// store without ZCONTACTIDENTIFIER. The alias is pasted in as it is, so it must be a fixed name
// from the code; the chat's id is bound by the caller.
Result<std::string> Store::ChatIs(const Context& ctx, std::string_view alias,
                                  int param) {
  Result<Shape> sh = GetShape(ctx);
  if (!sh.Ok()) return sh.Error();
  const std::string a(alias);
  if (!sh->contact_identifier) {
    return absl::StrFormat("%s.ZCONTACTJID = ?%d", a, param);
  }
  // The same parameter number appears twice, so one Bind serves both comparisons. The identifier
  // counts only for rows whose own id ends in "@lid".
  return absl::StrFormat(
      "(%s.ZCONTACTJID = ?%d OR (%s.ZCONTACTIDENTIFIER = ?%d AND "
      "%s.ZCONTACTJID GLOB '?*@lid'))",
      a, param, a, param, a);
}

Result<bool> Store::HasChat(const Context& ctx, std::string_view chat_id) {
  Result<std::string> is = ChatIs(ctx, "s", 1);
  if (!is.Ok()) return is.Error();
  // EXISTS gives exactly one row, 0 or 1, so an unknown chat is a plain false and an error means
  // the query itself failed.
  Result<std::int64_t> n =
      scalar(*db_, ctx,
             "SELECT EXISTS (SELECT 1 FROM ZWACHATSESSION s WHERE " + *is + ")",
             chat_id, true);
  if (!n.Ok()) return n.Error();
  return *n != 0;
}

std::string_view ChatKindName(ChatKind k) {
  switch (k) {
    case ChatKind::kPerson:
      return "direct";
    case ChatKind::kGroup:
      return "group";
    case ChatKind::kStatus:
      return "status";
    case ChatKind::kBroadcast:
      return "broadcast";
    case ChatKind::kChannel:
      return "channel";
    case ChatKind::kOther:
      break;
  }
  return "other";
}

// kOther passes as well, so a chat of an unrecognised kind stays in the list.
bool InChatList(ChatKind k) {
  return k != ChatKind::kStatus && k != ChatKind::kBroadcast &&
         k != ChatKind::kChannel;
}

std::string ShownKindName(std::string_view kind_name) {
  static constexpr std::pair<int, std::string_view> kShown[] = {
      {kIndContact, "contact"},
      {kIndLocation, "location"},
      {kIndSystem, "group event"},
      {kIndSystemCall, "notice"},
      {kIndDeleted, "deleted"},
      {kIndPoll, "poll"},
      {kIndWaiting, "waiting for this message"},
      {kIndProduct, "product"},
      {kIndGroupInvite, "group invite"},
      {kIndDisappearing, "notice"},
      {kIndViewOncePicture, "view once picture"},
      {kIndViewOnceVideo, "view once video"},
      {kIndViewOnceAudio, "view once audio"},
      {kIndVideoNote, "video note"},
      {kIndChannelEvent, "notice"},
      {kIndCall, "call"}};
  // Works back from the stored name: each type is run through KindName and compared. A type
  // without a case there matches by its "kind_" number, and a name not in the table, such as
  // "picture", is returned unchanged.
  for (const auto& [type, shown] : kShown) {
    if (kind_name == KindName(type)) return std::string(shown);
  }
  return std::string(kind_name);
}

std::string KindName(std::int64_t type) {
  switch (type) {
    case kIndText:
      return "text";
    case kIndImage:
      return "picture";
    case kIndVideo:
      return "video";
    case kIndAudio:
      return "audio";
    case kIndSystem:
      return "system";
    case kIndLink:
      return "link";
    case kIndDocument:
      return "document";
    case kIndGif:
      return "gif";
    case kIndSticker:
      return "sticker";
    case kIndCall:
      return "call";
    default:
      // An unlisted type keeps its number in the name, so different unknown types stay
      // distinguishable.
      return absl::StrFormat("kind_%d", type);
  }
}

namespace {

// True for an empty text too, which is why Handle and IsNumber test for emptiness themselves.
bool allDigits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The server must follow an '@' directly, so a longer server name with the same ending does not
// match. The size test comes first because it keeps the subtractions from wrapping below zero.
bool endsWithServer(std::string_view id, std::string_view server) {
  return id.size() > server.size() &&
         id.substr(id.size() - server.size()) == server &&
         id[id.size() - server.size() - 1] == '@';
}

}  // namespace

bool IsGroup(std::string_view chat_id) {
  return endsWithServer(chat_id, kGroupSuffix);
}

bool IsLid(std::string_view chat_id) {
  return endsWithServer(chat_id, kLidSuffix);
}

// The id decides first: a group's id gives kGroup whatever the session type says. The session type
// is consulted only for ids on the person or lid server.
ChatKind KindOfChat(std::string_view chat_id,
                    std::optional<std::int64_t> session_type) {
  if (chat_id == kStatusId || endsWithServer(chat_id, "status")) {
    return ChatKind::kStatus;
  }
  if (endsWithServer(chat_id, kGroupSuffix)) return ChatKind::kGroup;
  if (endsWithServer(chat_id, "broadcast")) return ChatKind::kBroadcast;
  if (endsWithServer(chat_id, "newsletter")) return ChatKind::kChannel;
  // kZeroId is tested by itself so that it gives kOther whatever server it ends with.
  if (chat_id == kZeroId || !(endsWithServer(chat_id, kPersonSuffix) ||
                              endsWithServer(chat_id, kLidSuffix))) {
    return ChatKind::kOther;
  }
  // A missing session type counts as 0, a person. Numbers without a case, such as 4 or -1, give
  // kOther.
  switch (session_type.value_or(0)) {
    case 0:
      return ChatKind::kPerson;
    case 1:
      return ChatKind::kGroup;
    case 2:
      return ChatKind::kBroadcast;
    case 3:
      return ChatKind::kStatus;
    case 5:
      return ChatKind::kChannel;
    default:
      return ChatKind::kOther;
  }
}

// Gives the whole identifier, server included, not just the digits. It answers only for a lid chat
// whose identifier is on the person server with nothing but digits before the '@'; otherwise the
// result is "".
std::string PhoneOf(std::string_view chat_id, std::string_view identifier) {
  if (!endsWithServer(chat_id, kLidSuffix) ||
      !endsWithServer(identifier, kPersonSuffix) || identifier == kZeroId) {
    return "";
  }
  const std::string_view user =
      identifier.substr(0, identifier.size() - kPersonSuffix.size() - 1);
  return allDigits(user) ? std::string(identifier) : "";
}

// Digits on the person server become a phone number: "123@" plus kPersonSuffix gives "+123". Every
// other id comes back unchanged. ChatJid turns the "+" form back into the id.
std::string Handle(std::string_view chat_id) {
  if (endsWithServer(chat_id, kPersonSuffix)) {
    const std::string_view user =
        chat_id.substr(0, chat_id.size() - kPersonSuffix.size() - 1);
    if (!user.empty() && allDigits(user)) return "+" + std::string(user);
  }
  return std::string(chat_id);
}

// One leading plus is allowed: "+123" and "123" pass, while "+", "++1" and "" do not.
bool IsNumber(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  return !text.empty() && allDigits(text);
}

std::string_view NumberPart(std::string_view chat_id) {
  // Without an '@', find gives npos and the whole text is returned.
  return chat_id.substr(0, chat_id.find('@'));
}

// Only the plus decides: "+123" becomes "123@" plus kPersonSuffix, and anything else is taken to
// be an id already. The digits are not checked here.
std::string ChatJid(std::string_view entry) {
  if (entry.empty()) return "";
  if (entry[0] == '+') {
    return std::string(entry.substr(1)) + "@" + std::string(kPersonSuffix);
  }
  return std::string(entry);
}

absl::Time FromAppleSeconds(double seconds) {
  // Rounds the Unix milliseconds half away from zero.
  const double ms = std::round(
      (seconds + static_cast<double>(kAppleEpochUnixSeconds)) * 1000.0);
  // A date far outside any calendar still gives a time, never undefined
  // arithmetic.
  constexpr double kLimit = 4.0e18;
  // Written as a negation so that NaN, for which every comparison is false, lands here as well.
  // The limit lies inside the range of int64, so the casts are defined.
  if (!(ms > -kLimit))
    return absl::FromUnixMillis(static_cast<std::int64_t>(-kLimit));
  if (!(ms < kLimit))
    return absl::FromUnixMillis(static_cast<std::int64_t>(kLimit));
  return absl::FromUnixMillis(static_cast<std::int64_t>(ms));
}

// The inverse of FromAppleSeconds to the millisecond: a time 2.5 s after the Apple epoch gives
// 2.5. Finer parts are rounded down by ToUnixMillis.
double ToAppleSeconds(absl::Time t) {
  return static_cast<double>(absl::ToUnixMillis(t)) / 1000.0 -
         static_cast<double>(kAppleEpochUnixSeconds);
}

}  // namespace zk::read_whatsapp_on_this_computer
