// Message, call and label questions of the Look.
#include <cmath>
#include <limits>
#include <set>

#include "absl/strings/str_format.h"
#include "apps/desktop/features/read-whatsapp-on-this-computer/look.h"
#include "common/text.h"

namespace zk::whatsapp {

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

namespace {

// A statement's rows go through `read`; the error is prefixed once.
template <typename Row>
Result<void> eachRow(Stmt& st, const char* prefix, Row read) {
  for (;;) {
    Result<bool> row = st.Step();
    if (!row.ok()) return Wrap(prefix, row.error());
    if (!*row) return Ok();
    if (Result<void> r = read(); !r.ok()) return Wrap(prefix, r.error());
  }
}

}  // namespace

Result<std::vector<CallLine>> Look::Calls(const Context& ctx, bool missed_only,
                                          std::int64_t limit) {
  Result<std::unique_ptr<Db>> db = openReadOnly(dir_ + "/CallHistory.sqlite");
  if (!db.ok()) return db.error();
  std::vector<CallLine> calls;
  std::vector<std::int64_t> keys;
  {
    Result<Stmt> st = (*db)->Prepare(ctx, R"(
SELECT a.Z_PK, a.ZFIRSTDATE, coalesce(a.ZINCOMING, 0), coalesce(a.ZMISSED, 0),
       coalesce(a.ZVIDEO, 0),
       coalesce((SELECT sum(e.ZDURATION) FROM ZWACDCALLEVENT e
                 WHERE e.Z1CALLEVENTS = a.Z_PK), 0)
FROM ZWAAGGREGATECALLEVENT a
WHERE a.ZFIRSTDATE IS NOT NULL AND (?1 = 0 OR coalesce(a.ZMISSED, 0) = 1)
ORDER BY a.ZFIRSTDATE DESC
LIMIT ?2)");
    if (!st.ok()) return Wrap(kCallStorePrefix, st.error());
    st->Bind(1, static_cast<std::int64_t>(missed_only ? 1 : 0)).Bind(2, limit);
    Result<void> r = eachRow(*st, kCallStorePrefix, [&]() -> Result<void> {
      CallLine c;
      c.at = fromAppleSeconds(st->Double(1));
      for (auto [col, flag] :
           {std::pair{2, &c.incoming}, std::pair{3, &c.missed},
            std::pair{4, &c.video}}) {
        Result<bool> f = st->Flag(col);
        if (!f.ok()) return f.error();
        *flag = *f;
      }
      const double secs = st->Double(5);
      c.seconds = std::fabs(secs) < 9e18 ? static_cast<std::int64_t>(secs) : 0;
      keys.push_back(st->Int(0));
      calls.push_back(std::move(c));
      return Ok();
    });
    if (!r.ok()) return r.error();
  }  // the call rows are closed before the participant statements run
  for (std::size_t i = 0; i < calls.size(); ++i) {
    Result<Stmt> st = (*db)->Prepare(
        ctx,
        "SELECT DISTINCT ZJIDSTRING FROM ZWACDCALLEVENTPARTICIPANT WHERE "
        "Z1PARTICIPANTS = ? AND ZJIDSTRING IS NOT NULL ORDER BY 1");
    if (!st.ok()) return Wrap(kCallStorePrefix, st.error());
    st->Bind(1, keys[i]);
    Result<void> r = eachRow(*st, kCallStorePrefix, [&]() -> Result<void> {
      const std::string id = st->Text(0);
      calls[i].people.push_back(handle(id));
      calls[i].names.push_back(nameOf(ctx, id));
      return Ok();
    });
    if (!r.ok()) return r.error();
  }
  return calls;
}

Result<std::vector<LabelLine>> Look::Labels(const Context& ctx) {
  Result<std::unique_ptr<Db>> db = openReadOnly(dir_ + "/Labels.sqlite");
  if (!db.ok()) return db.error();
  Result<Stmt> st = (*db)->Prepare(
      ctx,
      "SELECT l.ZNAME, count(x.Z_2PROXIES) FROM ZWASMBLABEL l LEFT JOIN "
      "Z_1PROXIES x ON x.Z_1LABELS = l.Z_PK WHERE l.ZNAME IS NOT NULL GROUP BY "
      "l.Z_PK ORDER BY 1");
  if (!st.ok()) return Wrap(kLabelStorePrefix, st.error());
  std::vector<LabelLine> out;
  Result<void> r = eachRow(*st, kLabelStorePrefix, [&]() -> Result<void> {
    out.push_back(LabelLine{st->Text(0), st->Int(1)});
    return Ok();
  });
  if (!r.ok()) return r.error();
  return out;
}

Result<std::vector<ChatLine>> Look::Labelled(const Context& ctx,
                                             std::string_view label) {
  std::vector<std::string> ids;
  {
    Result<std::unique_ptr<Db>> db = openReadOnly(dir_ + "/Labels.sqlite");
    if (!db.ok()) return db.error();
    Result<std::vector<std::string>> got = strings1(
        **db, ctx,
        "SELECT DISTINCT p.ZCONTACTJID FROM ZWASMBLABEL l JOIN Z_1PROXIES x ON "
        "x.Z_1LABELS = l.Z_PK JOIN ZWASMBLABELEDENTITYPROXY p ON p.Z_PK = "
        "x.Z_2PROXIES WHERE lower(l.ZNAME) = lower(?) AND p.ZCONTACTJID IS NOT "
        "NULL ORDER BY 1",
        label);
    if (!got.ok()) return Wrap(kLabelStorePrefix, got.error());
    ids = std::move(*got);
  }
  std::set<std::string> wanted(ids.begin(), ids.end());
  Result<std::vector<ChatLine>> listed =
      filter(ctx, [&](const ChatLine& c) { return wanted.count(c.id) > 0; });
  if (!listed.ok()) return listed.error();
  for (const ChatLine& c : *listed) wanted.erase(c.id);
  for (const std::string& id : ids) {
    if (wanted.count(id) == 0) continue;
    ChatLine c;
    c.id = id;
    c.group = isGroup(id);
    listed->push_back(std::move(c));
  }
  return listed;
}

}  // namespace zk::whatsapp
