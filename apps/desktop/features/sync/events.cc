// WhatsApp message rows as conversation events.

#include <cmath>
#include <limits>
#include <optional>

#include "absl/strings/str_format.h"
#include "absl/strings/str_replace.h"
#include "apps/desktop/features/sync/sync.h"
#include "common/sha256.h"
#include "common/text.h"
#include "contract/event-id-format/eventids.h"

namespace zk::sync {

// The reader of WhatsApp's store, whose name every use would repeat.
namespace wa = read_whatsapp_on_this_computer;

// The reader's statements and vocabulary.
using wa::FromAppleSeconds;
using wa::Handle;
using wa::kIndAudio;
using wa::kIndDocument;
using wa::kIndImage;
using wa::kIndLink;
using wa::kIndText;
using wa::kIndVideo;
using wa::kStorePrefix;
using wa::Stmt;
using wa::Store;

namespace {

// A chat with fewer messages than this is paged through its index entries
// alone; it costs less than a look at the table.
constexpr std::int64_t kSmallChat = 10000;
// How many row keys past the cursor a big chat's page first reads from the
// table itself: about a millisecond of rows.
constexpr std::int64_t kNearRows = 10000;

constexpr std::string_view kRowColumns = R"(
SELECT m.Z_PK, coalesce(m.ZSORT, 0), coalesce(m.ZMESSAGETYPE, -1),
       coalesce(m.ZISFROMME, 0), m.ZMESSAGEDATE, coalesce(m.ZSTANZAID, ''),
       coalesce(m.ZTEXT, ''), coalesce(m.ZFROMJID, ''), coalesce(g.ZMEMBERJID, ''),
       coalesce(i.ZMOVIEDURATION, 0), coalesce(i.ZTITLE, ''),
       coalesce(i.ZVCARDSTRING, '')
FROM ZWAMESSAGE m
LEFT JOIN ZWAGROUPMEMBER g ON g.Z_PK = m.ZGROUPMEMBER
LEFT JOIN ZWAMEDIAITEM i ON i.Z_PK = m.ZMEDIAITEM)";

// The chat's row keys first, and the page's keys chosen from the index
// alone, so only the page's own rows are read from the table.
constexpr std::string_view kFromIndex = R"(
WHERE m.Z_PK IN (
  SELECT Z_PK FROM ZWAMESSAGE
  WHERE ZCHATSESSION IN {chats}
    AND Z_PK > ?2
  ORDER BY Z_PK ASC LIMIT ?3)
ORDER BY m.Z_PK ASC)";

// The chat's rows among the table's rows from the cursor to ?4, in key
// order; the "+" keeps SQLite from trading the key range for the index.
constexpr std::string_view kNearCursor = R"(
WHERE m.Z_PK > ?2 AND m.Z_PK <= ?4
  AND +m.ZCHATSESSION IN {chats}
ORDER BY m.Z_PK ASC LIMIT ?3)";

// The statement with the rows of the chat ?1 names in place of {chats}:
// its ID, or an @lid chat's phone-number JID.
Result<std::string> forChat(Store& st, const Context& ctx,
                            const std::string& sql) {
  Result<std::string> is = st.ChatIs(ctx, "s", 1);
  if (!is.Ok()) return Wrap(kStorePrefix, is.Error());
  return absl::StrReplaceAll(
      sql,
      {{"{chats}", "(SELECT s.Z_PK FROM ZWACHATSESSION s WHERE " + *is + ")"}});
}

// The first column of the statement's one row.
Result<std::int64_t> oneNumber(Result<Stmt> q) {
  if (!q.Ok()) return Wrap(kStorePrefix, q.Error());
  Result<bool> row = q->Step();
  if (!row.Ok()) return Wrap(kStorePrefix, row.Error());
  return q->Int(0);
}

Result<std::vector<Row>> pageRows(Store& st, const Context& ctx,
                                  std::string_view where,
                                  std::string_view chat_id, std::int64_t after,
                                  int limit,
                                  std::optional<std::int64_t> end = {}) {
  Result<std::string> sql =
      forChat(st, ctx, std::string(kRowColumns) + std::string(where));
  if (!sql.Ok()) return sql.Error();
  Result<Stmt> q = st.GetDb().Prepare(ctx, *sql);
  if (!q.Ok()) return Wrap(kStorePrefix, q.Error());
  q->Bind(1, chat_id).Bind(2, after).Bind(3, static_cast<std::int64_t>(limit));
  if (end) q->Bind(4, *end);
  std::vector<Row> rows;
  Result<void> read = q->EachRow([&]() -> Result<void> {
    Row r;
    r.pk = q->Int(0);
    r.sort = q->Int(1);
    r.kind = q->Int(2);
    // One odd row must not stop the chat, nor the chats after it: an
    // unknown sender flag is a skip reason, and text that is not UTF-8 (or
    // a blob in a text column) is made valid before it is sealed, since the
    // server could never decode it.
    Result<bool> from_me = q->Flag(3);
    r.from_me = from_me.Ok() ? std::optional<bool>(*from_me) : std::nullopt;
    if (!q->IsNull(4)) r.date = q->Double(4);
    r.stanza_id = ValidUTF8(q->Text(5));
    r.text = ValidUTF8(q->Text(6));
    r.from_jid = ValidUTF8(q->Text(7));
    r.member_jid = ValidUTF8(q->Text(8));
    r.duration_seconds = q->Int(9);
    r.title = ValidUTF8(q->Text(10));
    r.mime = ValidUTF8(q->Text(11));
    rows.push_back(std::move(r));
    return Ok();
  });
  if (!read.Ok()) return Wrap(kStorePrefix, read.Error());
  return rows;
}

}  // namespace

// A page costs the chat's index entries. For a big chat that is too much
// when most pages lie just past their cursor (a backlog read from the start,
// or a chat still being written to), so there the rows just past the cursor
// are read from the table first, and the index is consulted only when they
// hold less than a page and the table goes on beyond them.
Result<std::vector<Row>> MessagesAfter(Store& st, const Context& ctx,
                                       std::string_view chat_id,
                                       std::int64_t after, int limit) {
  Result<std::string> count_sql = forChat(st, ctx, R"(
SELECT count(*) FROM (
  SELECT 1 FROM ZWAMESSAGE
  WHERE ZCHATSESSION IN {chats}
  LIMIT ?2))");
  if (!count_sql.Ok()) return count_sql.Error();
  Result<Stmt> count = st.GetDb().Prepare(ctx, *count_sql);
  if (count.Ok()) count->Bind(1, chat_id).Bind(2, kSmallChat);
  Result<std::int64_t> size = oneNumber(std::move(count));
  if (!size.Ok()) return size.Error();
  if (*size < kSmallChat)
    return pageRows(st, ctx, kFromIndex, chat_id, after, limit);

  const std::int64_t end =
      after > std::numeric_limits<std::int64_t>::max() - kNearRows
          ? std::numeric_limits<std::int64_t>::max()
          : after + kNearRows;
  // Asked before the near rows are read: a row added in between has a
  // higher key than every row read, so the page still starts the rows that
  // follow the cursor.
  Result<Stmt> exists = st.GetDb().Prepare(
      ctx, "SELECT EXISTS (SELECT 1 FROM ZWAMESSAGE WHERE Z_PK > ?1)");
  if (exists.Ok()) exists->Bind(1, end);
  Result<std::int64_t> beyond = oneNumber(std::move(exists));
  if (!beyond.Ok()) return beyond.Error();
  Result<std::vector<Row>> near =
      pageRows(st, ctx, kNearCursor, chat_id, after, limit, end);
  if (!near.Ok() || *beyond == 0 ||
      near->size() == static_cast<std::size_t>(limit)) {
    return near;
  }
  return pageRows(st, ctx, kFromIndex, chat_id, after, limit);
}

bool LooksLikeFileName(std::string_view text) {
  std::size_t dot = std::string_view::npos;
  for (std::size_t i = text.size(); i-- > 0;) {
    if (text[i] == '/') return false;
    if (text[i] == '.') {
      dot = i;
      break;
    }
  }
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = text.substr(dot);
  return ext.size() >= 2 && ext.size() <= kMaxExtension &&
         text.find_first_of("\n\r") == std::string_view::npos &&
         ext.find_first_of(" \t") == std::string_view::npos;
}

namespace {

// Sets the event's body; gives the skip reason when the kind has none.
std::optional<std::string> bodyOf(zarnik::v1::Event& e, const Row& r) {
  const auto file = [&]() {
    zarnik::v1::FileBody* f = e.mutable_file();
    f->set_mime_type(r.mime);
    f->set_caption(r.title);
    return f;
  };
  switch (r.kind) {
    case kIndText:
    case kIndLink:
      if (r.text.empty()) return "empty_text";
      e.mutable_text()->set_text(r.text);
      return std::nullopt;
    case kIndImage:
    case kIndVideo:
      file();
      return std::nullopt;
    case kIndAudio:
      if (r.mime.empty() || r.mime.find("opus") != std::string::npos) {
        e.mutable_voice_note()->set_duration_ms(r.duration_seconds * 1000);
      } else {
        file();
      }
      return std::nullopt;
    case kIndDocument: {
      zarnik::v1::FileBody* f = file();
      if (LooksLikeFileName(r.text)) {
        f->set_file_name(r.text);
      } else if (!r.text.empty()) {
        f->set_caption(r.text);
      }
      return std::nullopt;
    }
    default:
      return absl::StrFormat("kind_%d", r.kind);
  }
}

}  // namespace

Result<EventOrSkip> ToEvent(const std::string& account,
                            const std::string& chat_id,
                            std::int64_t captured_ms, const Row& r) {
  if (r.stanza_id.empty()) return EventOrSkip(std::string("no_message_id"));
  if (!r.from_me) return EventOrSkip(std::string("unknown_sender_flag"));
  if (!r.date) return EventOrSkip(std::string("no_date"));
  zarnik::v1::Event e;
  e.set_channel(zarnik::v1::CHANNEL_WHATSAPP);
  e.set_account(account);
  e.set_conversation_id(chat_id);
  e.set_direction(zarnik::v1::DIRECTION_INBOUND);
  e.set_source_message_id(r.stanza_id);
  e.set_occurred_at_unix_ms(absl::ToUnixMillis(FromAppleSeconds(*r.date)));
  e.set_captured_at_unix_ms(captured_ms);
  e.set_source_sequence(r.sort != 0 ? r.sort : r.pk);
  if (*r.from_me) {
    e.set_direction(zarnik::v1::DIRECTION_OUTBOUND);
    e.set_sender(account);
  } else if (!r.member_jid.empty()) {
    e.set_sender(Handle(r.member_jid));
  } else if (!r.from_jid.empty()) {
    e.set_sender(Handle(r.from_jid));
  } else {
    e.set_sender(Handle(chat_id));
  }
  if (std::optional<std::string> skip = bodyOf(e, r)) return EventOrSkip(*skip);
  Result<std::string> id = eventids::ForEvent(&e);
  if (!id.Ok()) return id.Error();
  e.set_event_id(*id);
  return EventOrSkip(std::move(e));
}

std::string BatchID(const std::vector<zarnik::v1::Event>& events) {
  Sha256 md;
  md.Add(std::string_view("zarnik.whatsapp.batch\0", 22));
  for (const zarnik::v1::Event& e : events) {
    md.Add(e.event_id()).Add(std::string_view("\0", 1));
  }
  return eventids::UuidFromDigest(md.Finish().data());
}

}  // namespace zk::sync
