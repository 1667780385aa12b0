// Message and new-customer questions of the Look: one chat's messages, a
// search, the count by kind and the chats new since a time.
#include <cmath>
#include <limits>
#include <set>

#include "absl/strings/str_format.h"
#include "apps/desktop/features/read-whatsapp-on-this-computer/look.h"
#include "apps/desktop/features/read-whatsapp-on-this-computer/look_sql.h"
#include "apps/desktop/features/read-whatsapp-on-this-computer/reactions.h"
#include "common/fold.h"

namespace zk::read_whatsapp_on_this_computer {

namespace {

// How many of the newest messages a search of every chat looks at before it
// passes over the whole table: at most about 5 ms of fetches by key at a
// million messages, and more than a day's messages for most salespeople.
constexpr int kNewestFirst = 2000;

// The numbers of a list like "1,7".
std::vector<std::string_view> keyList(std::string_view keys) {
  std::vector<std::string_view> out;
  while (!keys.empty()) {
    const std::size_t comma = keys.find(',');
    out.push_back(keys.substr(0, comma));
    if (comma == std::string_view::npos) break;
    keys.remove_prefix(comma + 1);
  }
  return out;
}

// The row keys of the newest `?5` dated messages of the chat rows `keys`
// for which `where` holds, as SQL: on the real stores' (ZCHATSESSION,
// ZSTARRED, ZMESSAGEDATE) index, one backward walk per chat row and
// starred value, which SQLite merges by date, stopping at the limit.
std::string newestByStarredRuns(std::string_view keys, std::string_view where) {
  std::string arms;
  for (std::string_view key : keyList(keys)) {
    if (!arms.empty()) arms += "\n  UNION ALL ";
    arms += EachStarredRun(absl::StrFormat(
        "SELECT m.Z_PK AS pk, m.ZMESSAGEDATE AS at FROM ZWAMESSAGE m WHERE "
        "m.ZCHATSESSION = %s AND %s AND %s",
        key, DatedOf("m"), where));
  }
  return "SELECT pk FROM (" + arms + "\n  ORDER BY at DESC, pk DESC LIMIT ?5)";
}

// The words of a search, each folded as search compares text, joined by
// U+001F for zk_holds; empty when there are none.
std::string foldedWords(std::string_view text) {
  std::string out;
  for (const std::string& w : SearchWords(text)) {
    const std::string folded = SearchFold(w);
    if (folded.empty()) continue;
    if (!out.empty()) out += '\x1f';
    out += folded;
  }
  return out;
}

}  // namespace

// The shared message statement: dated messages of one chat (or all) whose
// text contains `text` (or all), newest first; a search of every chat with
// `pass` reads the whole table in its order, and with `since` only the
// messages from that date on.
Result<std::vector<MessageLine>> Look::messages(const Context& ctx,
                                                std::string_view chat,
                                                std::string_view text,
                                                std::int64_t limit, bool pass,
                                                std::optional<double> since) {
  Result<Shape> sh = st_->GetShape(ctx);
  if (!sh.Ok()) return sh.Error();
  const std::string chat_id = ChatJid(chat);
  // Rows WhatsApp never shows are never read. Several words each hold
  // somewhere in the text or the caption, in any order, compared folded
  // (zk_holds, with the folded words as ?4).
  const std::string words = foldedWords(text);
  const std::string holds =
      "zk_holds(?4, m.ZTEXT, CASE WHEN m.ZMEDIAITEM IS NULL THEN NULL ELSE "
      "(SELECT i.ZTITLE FROM ZWAMEDIAITEM i WHERE i.Z_PK = m.ZMEDIAITEM) END)";
  const std::string matches =
      absl::StrFormat("coalesce(m.ZMESSAGETYPE, -1) <> %d AND (?3 = '' OR %s)",
                      kIndHidden, holds);
  // With a chat, the chat's row keys come first, so that SQLite walks the
  // message index of those chats (newest first, stopping at the limit)
  // instead of the whole table. The keys are numbers read from the store.
  // Across every chat, the messages of a removed chat, or of a chat row
  // without an ID, are left out, as every list leaves the chat out.
  std::string where = DatedOf("m") +
                      " AND ?1 = ?2 AND coalesce(s.ZREMOVED, 0) = 0 AND "
                      "s.ZCONTACTJID IS NOT NULL AND " +
                      matches;
  // A search of every chat: the newest messages by the date index (from
  // the date `since` on), or one pass over the whole table in its own
  // order (a walk of the date index fetches each message by its key, many
  // times slower than a pass when the newest messages do not fill the
  // limit).
  std::string from = "ZWAMESSAGE m";
  if (chat_id.empty() && !text.empty()) {
    // The pass tests the text first: most rows fail there, with no other
    // column read.
    if (pass) {
      from = "ZWAMESSAGE m NOT INDEXED";
      where = "(?3 = '' OR " + holds + ") AND " + where;
    }
    if (since) where = "m.ZMESSAGEDATE >= ?6 AND " + where;
  }
  if (!chat_id.empty()) {
    Result<std::string> keys = ChatKeys(ctx, chat_id);
    if (!keys.Ok()) return keys.Error();
    if (keys->empty()) return std::vector<MessageLine>();
    where = sh->chat_starred_date_index && !sh->chat_date_index
                ? "m.Z_PK IN (" + newestByStarredRuns(*keys, matches) +
                      ") AND ?1 = ?2"
                : "m.ZCHATSESSION IN (" + *keys + ") AND " + DatedOf("m") +
                      " AND ?1 = ?2 AND " + matches;
  }
  const std::string sql =
      absl::StrFormat(R"(
SELECT m.ZMESSAGEDATE, coalesce(m.ZISFROMME, 0), coalesce(m.ZMESSAGETYPE, -1),
       %s, coalesce(m.ZFROMJID, ''), coalesce(g.ZMEMBERJID, ''),
       s.ZCONTACTJID, coalesce(s.ZPARTNERNAME, ''), %s, %s, %s, %s, %s
FROM %s
JOIN ZWACHATSESSION s ON s.Z_PK = m.ZCHATSESSION
LEFT JOIN ZWAGROUPMEMBER g ON g.Z_PK = m.ZGROUPMEMBER
WHERE %s
ORDER BY m.ZMESSAGEDATE DESC, m.Z_PK DESC
LIMIT ?5)",
                      TextOf("m"), IdentifierOf(*sh),
                      sh->member_names ? "coalesce(g.ZCONTACTNAME, '')" : "''",
                      sh->member_names ? "coalesce(g.ZFIRSTNAME, '')" : "''",
                      sh->event_type ? "m.ZGROUPEVENTTYPE" : "NULL",
                      sh->receipts ? "(SELECT i.ZRECEIPTINFO FROM "
                                     "ZWAMESSAGEINFO i WHERE i.Z_PK = "
                                     "m.ZMESSAGEINFO)"
                                   : "NULL",
                      from, where);
  Result<Stmt> st = st_->GetDb().Prepare(ctx, sql);
  if (!st.Ok()) return Wrap(kStorePrefix, st.Error());
  st->Bind(1, chat_id).Bind(2, chat_id).Bind(3, text);
  st->Bind(4, words).Bind(5, limit);
  if (since) st->Bind(6, *since);
  std::vector<MessageLine> out;
  Result<void> rows = st->EachRow([&]() -> Result<void> {
    MessageLine m;
    m.at = FromAppleSeconds(st->Double(0));
    const bool from_me = st->IsSet(1);
    m.kind = KindName(st->Int(2));
    m.text = st->Text(3);
    const std::string sender = st->Text(4);
    const std::string member = st->Text(5);
    Result<std::string> id = st->TextNotNull(6);
    if (!id.Ok()) return id.Error();
    m.chat_id = std::move(*id);
    m.chat_name = st->Text(7);
    m.chat_phone = PhoneOf(m.chat_id, st->Text(8));
    if (const std::optional<double> e = st->Number(11)) {
      m.event_type = static_cast<std::int64_t>(*e);
    }
    if (m.chat_name.empty()) m.chat_push_name = known(ctx, m.chat_id).pushed;
    if (from_me) {
      m.from = "me";
    } else if (Notice(m)) {
      m.from = "";  // WhatsApp's own words, or a group's event
    } else if (!member.empty()) {
      m.from = Handle(member);
      m.from_name = ShownName(ctx, member, st->Text(9), st->Text(10));
    } else if (!sender.empty()) {
      m.from = Handle(
          sender == m.chat_id && !m.chat_phone.empty() ? m.chat_phone : sender);
      m.from_name = ShownName(ctx, sender);
    } else {
      m.from = Handle(m.chat_phone.empty() ? m.chat_id : m.chat_phone);
      m.from_name = ShownName(ctx, m.chat_id);
    }
    if (!st->IsNull(12)) {
      m.reactions = ReactionsIn(st->Text(12));
      for (Reaction& r : m.reactions) {
        r.name = r.who == "me" ? "You" : ShownName(ctx, r.who);
      }
    }
    out.push_back(std::move(m));
    return Ok();
  });
  if (!rows.Ok()) return Wrap(kStorePrefix, rows.Error());
  return out;
}

Result<std::vector<MessageLine>> Look::messages(const Context& ctx,
                                                std::string_view chat,
                                                std::string_view text,
                                                std::int64_t limit) {
  if (!ChatJid(chat).empty() || text.empty()) {
    return messages(ctx, chat, text, limit, false, std::nullopt);
  }
  Result<Shape> sh = st_->GetShape(ctx);
  if (!sh.Ok()) return sh.Error();
  if (!sh->date_index) return messages(ctx, chat, text, limit, true, {});
  // The newest kNewestFirst messages first, stopping at the limit; where
  // they do not fill it, the pass finds the rest.
  Result<Stmt> st = st_->GetDb().Prepare(
      ctx, absl::StrFormat("SELECT m.ZMESSAGEDATE FROM ZWAMESSAGE m WHERE %s "
                           "ORDER BY m.ZMESSAGEDATE DESC LIMIT 1 OFFSET %d",
                           DatedOf("m"), kNewestFirst - 1));
  if (!st.Ok()) return Wrap(kStorePrefix, st.Error());
  Result<bool> row = st->Step();
  if (!row.Ok()) return Wrap(kStorePrefix, row.Error());
  const std::optional<double> since =
      *row ? st->Number(0) : std::optional<double>();
  if (!since) return messages(ctx, chat, text, limit, false, std::nullopt);
  Result<std::vector<MessageLine>> newest =
      messages(ctx, chat, text, limit, false, since);
  if (!newest.Ok() || static_cast<std::int64_t>(newest->size()) >= limit) {
    return newest;
  }
  return messages(ctx, chat, text, limit, true, std::nullopt);
}

Result<std::vector<MessageLine>> Look::Read(const Context& ctx,
                                            std::string_view chat,
                                            std::int64_t limit) {
  Result<std::vector<MessageLine>> m = messages(ctx, chat, "", limit);
  if (m.Ok()) std::reverse(m->begin(), m->end());
  return m;
}

Result<std::vector<MessageLine>> Look::Search(const Context& ctx,
                                              std::string_view text,
                                              std::string_view chat,
                                              std::int64_t limit) {
  if (foldedWords(text).empty()) return ErrNoSearchText;
  return messages(ctx, chat, text, limit);
}

Result<std::map<std::string, std::int64_t>> Look::CountByKind(
    const Context& ctx, std::string_view chat) {
  const std::string chat_id = ChatJid(chat);
  std::string sql =
      "SELECT coalesce(m.ZMESSAGETYPE, -1), count(*) FROM ZWAMESSAGE m JOIN "
      "ZWACHATSESSION s ON s.Z_PK = m.ZCHATSESSION WHERE (?1 = '' OR "
      "s.ZCONTACTJID = ?2) AND " +
      DatedOf("m") + " AND coalesce(m.ZMESSAGETYPE, -1) <> 66 GROUP BY 1";
  if (!chat_id.empty()) {
    Result<std::string> keys = ChatKeys(ctx, chat_id);
    if (!keys.Ok()) return keys.Error();
    if (keys->empty()) return std::map<std::string, std::int64_t>();
    // Every message of the chat is read: in row key order where an index
    // gives them so.
    Result<Shape> sh = st_->GetShape(ctx);
    if (!sh.Ok()) return sh.Error();
    sql = absl::StrFormat(
        "SELECT coalesce(m.ZMESSAGETYPE, -1), count(*) FROM ZWAMESSAGE m %s "
        "WHERE m.ZCHATSESSION IN (%s) AND %s AND coalesce(m.ZMESSAGETYPE, "
        "-1) <> 66 AND ?1 = ?2 GROUP BY 1",
        sh->by_chat_in_key_order, *keys, DatedOf("m"));
  }
  Result<Stmt> st = st_->GetDb().Prepare(ctx, sql);
  if (!st.Ok()) return Wrap(kStorePrefix, st.Error());
  st->Bind(1, chat_id).Bind(2, chat_id);
  std::map<std::string, std::int64_t> counts;
  Result<void> rows = st->EachRow([&]() -> Result<void> {
    counts[KindName(st->Int(0))] += st->Int(1);
    return Ok();
  });
  if (!rows.Ok()) return Wrap(kStorePrefix, rows.Error());
  return counts;
}

namespace {

// A message that counts for a new customer: dated, not an event or notice.
std::string counted() {
  return DatedOf("m") + " AND coalesce(m.ZMESSAGETYPE, -1) NOT IN (6, 10, 66)";
}

// The person-looking chat rows with their first counted message date and
// their number of counted messages, as SQL giving (pk, id, name, first,
// messages, session type, identifier): from each chat's own index walks
// where the store has a date-ordered index, else in one pass.
std::string firstAndCount(const Shape& sh) {
  const std::string chats = absl::StrFormat(
      R"(s.Z_PK AS pk, s.ZCONTACTJID AS id, coalesce(s.ZPARTNERNAME, '') AS name,
  %s AS type, %s AS ident)",
      SessionTypeOf(sh), IdentifierOf(sh));
  constexpr std::string_view kPeople = R"(s.ZCONTACTJID IS NOT NULL
  AND coalesce(s.ZREMOVED, 0) = 0
  AND (s.ZCONTACTJID GLOB '?*@s.whatsapp.net' OR s.ZCONTACTJID GLOB '?*@lid'))";
  if (!sh.chat_date_index && !sh.chat_starred_date_index) {
    return absl::StrFormat(
        R"(SELECT %s, x.first AS first, x.messages AS messages
FROM ZWACHATSESSION s JOIN (
  SELECT m.ZCHATSESSION AS chat, min(m.ZMESSAGEDATE) AS first, count(*) AS messages
  FROM ZWAMESSAGE m WHERE %s GROUP BY m.ZCHATSESSION) x ON x.chat = s.Z_PK
WHERE %s)",
        chats, counted(), kPeople);
  }
  std::string first;
  if (sh.chat_date_index) {
    first = absl::StrFormat(
        "(SELECT m.ZMESSAGEDATE FROM ZWAMESSAGE m WHERE m.ZCHATSESSION = "
        "s.Z_PK AND %s ORDER BY m.ZMESSAGEDATE LIMIT 1)",
        counted());
  } else {
    // The oldest of the three starred runs' oldest, merged by SQLite.
    first = "(SELECT at FROM (" +
            EachStarredRun(absl::StrFormat(
                "SELECT m.ZMESSAGEDATE AS at FROM ZWAMESSAGE m WHERE "
                "m.ZCHATSESSION = s.Z_PK AND %s",
                counted())) +
            " ORDER BY at LIMIT 1))";
  }
  // The count is made only for the chats in the window, reading each
  // chat's messages in row key order where an index gives them so.
  return absl::StrFormat(R"(SELECT pk, id, name, type, ident, first,
  (SELECT count(*) FROM ZWAMESSAGE m %s WHERE m.ZCHATSESSION = pk AND %s) AS messages
FROM (SELECT %s, %s AS first FROM ZWACHATSESSION s WHERE %s)
WHERE first >= ?1)",
                         sh.by_chat_in_key_order, counted(), chats, first,
                         kPeople);
}

}  // namespace

Result<std::vector<NewChat>> Look::NewCustomers(const Context& ctx,
                                                absl::Time now,
                                                absl::Duration within) {
  Result<Shape> sh = st_->GetShape(ctx);
  if (!sh.Ok()) return sh.Error();
  const double bound = within > absl::ZeroDuration()
                           ? ToAppleSeconds(now - within)
                           : std::numeric_limits<double>::lowest();
  Result<Stmt> st =
      st_->GetDb().Prepare(ctx, absl::StrFormat(R"(
SELECT id, name, first, messages, type, ident FROM (%s)
WHERE first IS NOT NULL AND first >= ?1
ORDER BY first DESC, pk)",
                                                firstAndCount(*sh)));
  if (!st.Ok()) return Wrap(kStorePrefix, st.Error());
  st->Bind(1, bound);
  std::vector<NewChat> out;
  Result<void> rows = st->EachRow([&]() -> Result<void> {
    // The session type has the last word on who is a person.
    const std::string id = st->Text(0);
    const ChatKind kind = KindOfChat(id, st->Code(4));
    if (kind != ChatKind::kPerson) return Ok();
    out.push_back(NewChat{id, st->Text(1), FromAppleSeconds(st->Double(2)),
                          st->Int(3), PhoneOf(id, st->Text(5))});
    return Ok();
  });
  if (!rows.Ok()) return Wrap(kStorePrefix, rows.Error());
  return out;
}

}  // namespace zk::read_whatsapp_on_this_computer
