// Message and new-customer questions of the Look: one chat's messages, a
// search, the count by kind and the chats new since a time.
#include <cmath>
#include <limits>
#include <set>

#include "absl/strings/str_format.h"
#include "apps/desktop/features/read-whatsapp-on-this-computer/look.h"
#include "common/text.h"

namespace zk::read_whatsapp_on_this_computer {

// The shared message statement: dated messages of one chat (or all) whose
// text contains `text` (or all), newest first.
Result<std::vector<MessageLine>> Look::messages(const Context& ctx,
                                                std::string_view chat,
                                                std::string_view text,
                                                std::int64_t limit) {
  const std::string chat_id = chatJID(chat);
  // With a chat, the chat's row keys come first, so that SQLite walks the
  // message index of those chats (newest first, stopping at the limit)
  // instead of the whole table. The keys are numbers read from the store.
  std::string where_chat = "(?1 = '' OR s.ZCONTACTJID = ?2)";
  if (!chat_id.empty()) {
    Result<std::string> keys = chatKeys(ctx, chat_id);
    if (!keys.ok()) return keys.error();
    if (keys->empty()) return std::vector<MessageLine>();
    where_chat = "m.ZCHATSESSION IN (" + *keys + ") AND ?1 = ?2";
  }
  const std::string sql = absl::StrFormat(R"(
SELECT m.ZMESSAGEDATE, coalesce(m.ZISFROMME, 0), coalesce(m.ZMESSAGETYPE, -1),
       coalesce(m.ZTEXT, ''), coalesce(m.ZFROMJID, ''), coalesce(g.ZMEMBERJID, ''),
       s.ZCONTACTJID, coalesce(s.ZPARTNERNAME, '')
FROM ZWAMESSAGE m
JOIN ZWACHATSESSION s ON s.Z_PK = m.ZCHATSESSION
LEFT JOIN ZWAGROUPMEMBER g ON g.Z_PK = m.ZGROUPMEMBER
WHERE m.ZMESSAGEDATE IS NOT NULL
  AND %s
  AND (?3 = '' OR m.ZTEXT LIKE ?4 ESCAPE '\')
ORDER BY m.ZMESSAGEDATE DESC, m.Z_PK DESC
LIMIT ?5)",
                                          where_chat);
  Result<Stmt> st = st_->db().Prepare(ctx, sql);
  if (!st.ok()) return Wrap(kStorePrefix, st.error());
  st->Bind(1, chat_id).Bind(2, chat_id).Bind(3, text);
  st->Bind(4, likePattern(text)).Bind(5, limit);
  std::vector<MessageLine> out;
  for (;;) {
    Result<bool> row = st->Step();
    if (!row.ok()) return Wrap(kStorePrefix, row.error());
    if (!*row) break;
    MessageLine m;
    m.at = fromAppleSeconds(st->Double(0));
    Result<bool> from_me = st->Flag(1);
    if (!from_me.ok()) return Wrap(kStorePrefix, from_me.error());
    m.kind = kindName(st->Int(2));
    m.text = st->Text(3);
    const std::string sender = st->Text(4);
    const std::string member = st->Text(5);
    Result<std::string> id = st->TextNotNull(6);
    if (!id.ok()) return Wrap(kStorePrefix, id.error());
    m.chat_id = std::move(*id);
    m.chat_name = st->Text(7);
    if (*from_me) {
      m.from = "me";
    } else if (!member.empty()) {
      m.from = handle(member);
    } else if (!sender.empty()) {
      m.from = handle(sender);
    } else {
      m.from = handle(m.chat_id);
    }
    out.push_back(std::move(m));
  }
  return out;
}

Result<std::vector<MessageLine>> Look::Read(const Context& ctx,
                                            std::string_view chat,
                                            std::int64_t limit) {
  Result<std::vector<MessageLine>> m = messages(ctx, chat, "", limit);
  if (m.ok()) std::reverse(m->begin(), m->end());
  return m;
}

Result<std::vector<MessageLine>> Look::Search(const Context& ctx,
                                              std::string_view text,
                                              std::string_view chat,
                                              std::int64_t limit) {
  if (TrimSpace(text).empty()) return ErrNoSearchText;
  return messages(ctx, chat, text, limit);
}

Result<std::map<std::string, std::int64_t>> Look::CountByKind(
    const Context& ctx, std::string_view chat) {
  const std::string chat_id = chatJID(chat);
  std::string sql =
      "SELECT coalesce(m.ZMESSAGETYPE, -1), count(*) FROM ZWAMESSAGE m JOIN "
      "ZWACHATSESSION s ON s.Z_PK = m.ZCHATSESSION WHERE (?1 = '' OR "
      "s.ZCONTACTJID = ?2) "
      "GROUP BY 1";
  if (!chat_id.empty()) {
    Result<std::string> keys = chatKeys(ctx, chat_id);
    if (!keys.ok()) return keys.error();
    if (keys->empty()) return std::map<std::string, std::int64_t>();
    sql =
        "SELECT coalesce(m.ZMESSAGETYPE, -1), count(*) FROM ZWAMESSAGE m WHERE "
        "m.ZCHATSESSION IN (" +
        *keys + ") AND ?1 = ?2 GROUP BY 1";
  }
  Result<Stmt> st = st_->db().Prepare(ctx, sql);
  if (!st.ok()) return Wrap(kStorePrefix, st.error());
  st->Bind(1, chat_id).Bind(2, chat_id);
  std::map<std::string, std::int64_t> counts;
  for (;;) {
    Result<bool> row = st->Step();
    if (!row.ok()) return Wrap(kStorePrefix, row.error());
    if (!*row) break;
    counts[kindName(st->Int(0))] += st->Int(1);
  }
  return counts;
}

Result<std::vector<NewChat>> Look::NewCustomers(const Context& ctx,
                                                absl::Time now,
                                                absl::Duration within) {
  const double bound = within > absl::ZeroDuration()
                           ? toAppleSeconds(now - within)
                           : std::numeric_limits<double>::lowest();
  // Each person chat's first counted message comes from the chat's
  // date-ordered messages; only the chats in the window are counted.
  Result<Stmt> st = st_->db().Prepare(ctx, R"(
SELECT id, name, first,
       (SELECT count(*) FROM ZWAMESSAGE m WHERE m.ZCHATSESSION = pk
          AND m.ZMESSAGEDATE IS NOT NULL AND coalesce(m.ZMESSAGETYPE, -1) NOT IN (6, 10))
FROM (SELECT s.Z_PK AS pk, s.ZCONTACTJID AS id, coalesce(s.ZPARTNERNAME, '') AS name,
             (SELECT m.ZMESSAGEDATE FROM ZWAMESSAGE m
              WHERE m.ZCHATSESSION = s.Z_PK AND m.ZMESSAGEDATE IS NOT NULL
                AND coalesce(m.ZMESSAGETYPE, -1) NOT IN (6, 10)
              ORDER BY m.ZMESSAGEDATE LIMIT 1) AS first
      FROM ZWACHATSESSION s
      WHERE s.ZCONTACTJID IS NOT NULL AND coalesce(s.ZREMOVED, 0) = 0
        AND s.ZCONTACTJID NOT LIKE '%@g.us' AND s.ZCONTACTJID <> '0@s.whatsapp.net')
WHERE first IS NOT NULL AND first >= ?1
ORDER BY first DESC)");
  if (!st.ok()) return Wrap(kStorePrefix, st.error());
  st->Bind(1, bound);
  std::vector<NewChat> out;
  for (;;) {
    Result<bool> row = st->Step();
    if (!row.ok()) return Wrap(kStorePrefix, row.error());
    if (!*row) break;
    out.push_back(NewChat{st->Text(0), st->Text(1),
                          fromAppleSeconds(st->Double(2)), st->Int(3)});
  }
  return out;
}

}  // namespace zk::read_whatsapp_on_this_computer
