#include "apps/desktop/features/read-whatsapp-on-this-computer/look.h"

#include <algorithm>

#include "absl/strings/str_format.h"
#include "apps/desktop/features/read-whatsapp-on-this-computer/look_sql.h"
#include "common/fold.h"
#include "common/text.h"

namespace zk::read_whatsapp_on_this_computer {

Result<std::unique_ptr<Look>> OpenLook(const std::string& path) {
  Result<std::unique_ptr<Store>> st = OpenStore(path);
  if (!st.Ok()) return st.Error();
  const std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".")
                    : slash == 0               ? std::string("/")
                                               : path.substr(0, slash);
  return std::make_unique<Look>(std::move(*st), std::move(dir), path);
}

bool IsPerson(const ChatLine& c) { return c.kind == ChatKind::kPerson; }

std::vector<std::string> SearchWords(std::string_view typed) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  const auto end = [&] {
    const std::string_view w = TrimSpace(word);
    if (!w.empty()) words.emplace_back(w);
    word.clear();
  };
  for (char c : typed) {
    if (c == '"') {
      end();
      quoted = !quoted;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      end();
    } else {
      word += c;
    }
  }
  end();
  return words;
}

bool Notice(const MessageLine& m) {
  return m.kind == KindName(kIndSystem) || m.kind == KindName(kIndSystemCall);
}

bool Between(absl::Time now, absl::Time at, absl::Duration at_least,
             absl::Duration within) {
  absl::Duration since = now - at;
  // A message dated a little ahead of this computer's clock (the phone's
  // clock runs ahead) came just now.
  if (since < absl::ZeroDuration() && since >= -kClockAhead) {
    since = absl::ZeroDuration();
  }
  return since >= at_least &&
         (within <= absl::ZeroDuration() || since <= within);
}

namespace {

// The ID, name, kind and phone of a chat row whose first two columns are
// the ID and the name; `more` is the column of the session type, followed
// by the contact identifier's.
ChatLine chatRow(const Stmt& st, int more) {
  ChatLine c;
  c.id = st.Text(0);
  c.name = st.Text(1);
  c.kind = KindOfChat(c.id, st.Code(more));
  c.phone = PhoneOf(c.id, st.Text(more + 1));
  return c;
}

// The chat row `s`'s last message: its newest message that is neither a
// group event nor a notice, by date and then row key; never an undated
// one. Each plan gives the same message;
// which is fastest depends on the store's indexes. The chats come in row
// key order whatever the plan, so that equal times keep one order.
std::string lastMessageJoin(const Shape& sh) {
  const std::string k_candidate =
      "m.ZCHATSESSION = s.Z_PK AND coalesce(m.ZMESSAGETYPE, -1) NOT IN (6, "
      "10, 66) AND " +
      DatedOf("m");
  if (sh.chat_date_index) {
    return absl::StrFormat(R"(LEFT JOIN ZWAMESSAGE l ON l.Z_PK = (
  SELECT m.Z_PK FROM ZWAMESSAGE m WHERE %s
  ORDER BY m.ZMESSAGEDATE DESC, m.Z_PK DESC LIMIT 1))",
                           k_candidate);
  }
  if (sh.chat_starred_date_index) {
    // The real stores' (ZCHATSESSION, ZSTARRED, ZMESSAGEDATE) index holds
    // a chat's messages by date in three runs, one per starred value;
    // SQLite merges the three walks and stops at the first row.
    const std::string arms = EachStarredRun(absl::StrFormat(
        "SELECT m.Z_PK AS pk, m.ZMESSAGEDATE AS at FROM ZWAMESSAGE m WHERE %s",
        k_candidate));
    return absl::StrFormat(R"(LEFT JOIN ZWAMESSAGE l ON l.Z_PK = (
  SELECT pk FROM (%s
    ORDER BY at DESC, pk DESC LIMIT 1)))",
                           arms);
  }
  // No index orders a chat's messages by date: one pass over the messages
  // numbers each chat's candidates, newest first.
  return absl::StrFormat(R"(LEFT JOIN (
  SELECT m.ZCHATSESSION AS chat, m.Z_PK AS pk, row_number() OVER (
    PARTITION BY m.ZCHATSESSION ORDER BY m.ZMESSAGEDATE DESC, m.Z_PK DESC) AS n
  FROM ZWAMESSAGE m WHERE coalesce(m.ZMESSAGETYPE, -1) NOT IN (6, 10, 66)
    AND %s) x
  ON x.chat = s.Z_PK AND x.n = 1
LEFT JOIN ZWAMESSAGE l ON l.Z_PK = x.pk)",
                         DatedOf("m"));
}

}  // namespace

Result<std::vector<ChatLine>> Look::Chats(const Context& ctx) {
  Result<Shape> sh = st_->GetShape(ctx);
  if (!sh.Ok()) return sh.Error();
  Result<Stmt> st = st_->GetDb().Prepare(
      ctx, absl::StrFormat(R"(
SELECT s.ZCONTACTJID, coalesce(s.ZPARTNERNAME, ''), coalesce(s.ZUNREADCOUNT, 0),
       coalesce(s.ZARCHIVED, 0), l.ZMESSAGEDATE, coalesce(l.ZISFROMME, 0),
       coalesce(l.ZMESSAGETYPE, -1), %s, %s, %s, %s
FROM ZWACHATSESSION s
%s
WHERE s.ZCONTACTJID IS NOT NULL AND coalesce(s.ZREMOVED, 0) = 0
ORDER BY s.Z_PK)",
                           TextOf("l"), SessionTypeOf(*sh), IdentifierOf(*sh),
                           PushNameOf(*sh), lastMessageJoin(*sh)));
  if (!st.Ok()) return Wrap(kStorePrefix, st.Error());
  std::vector<ChatLine> chats;
  Result<void> rows = st->EachRow([&]() -> Result<void> {
    ChatLine c = chatRow(*st, 8);
    // An unread count that is no number is no count.
    c.unread = st->Number(2) ? st->Int(2) : 0;
    c.archived = st->IsSet(3);
    c.last_from_me = st->IsSet(5);
    c.last_text = st->Text(7);
    c.push_name = st->Text(10);
    if (const std::optional<double> at = st->Number(4)) {
      c.last_at = FromAppleSeconds(*at);
      c.last_kind = KindName(st->Int(6));
    }
    chats.push_back(std::move(c));
    return Ok();
  });
  if (!rows.Ok()) return Wrap(kStorePrefix, rows.Error());
  std::stable_sort(chats.begin(), chats.end(),
                   [](const ChatLine& a, const ChatLine& b) {
                     return a.last_at > b.last_at;
                   });
  return chats;
}

Result<std::vector<ChatLine>> Look::Filter(
    const Context& ctx, const std::function<bool(const ChatLine&)>& keep) {
  Result<std::vector<ChatLine>> all = Chats(ctx);
  if (!all.Ok()) return all.Error();
  std::vector<ChatLine> out;
  for (ChatLine& c : *all) {
    if (keep(c)) out.push_back(std::move(c));
  }
  return out;
}

namespace {

// The test of Find for a trimmed, non-empty text.
std::function<bool(const ChatLine&)> names(std::string_view t) {
  if (t.find('@') != std::string_view::npos) {
    return [want = LowerText(t)](const ChatLine& c) {
      return LowerText(c.id) == want ||
             (!c.phone.empty() && LowerText(c.phone) == want);
    };
  }
  // A number is a person's: an @lid chat is found by the phone number it
  // keeps, never by its private ID.
  if (IsNumber(t)) {
    return [digits =
                std::string(t[0] == '+' ? t.substr(1) : t)](const ChatLine& c) {
      if (!IsPerson(c)) return false;
      const std::string_view number = NumberPart(IsLid(c.id) ? c.phone : c.id);
      return !number.empty() && number.find(digits) != std::string_view::npos;
    };
  }
  // By your name for the chat, or (where you saved none) by the name the
  // person chose, as WhatsApp's own search finds them.
  // Compared as search compares text: without regard to case and marks.
  std::vector<std::string> want;
  for (const std::string& w : SearchWords(t)) {
    std::string folded = SearchFold(w);
    if (!folded.empty()) want.push_back(std::move(folded));
  }
  return [want, scratch = std::string()](const ChatLine& c) mutable {
    const std::string& name = TrimSpace(c.name).empty() ? c.push_name : c.name;
    if (name.empty()) return false;
    return HoldsEvery(name, want, scratch);
  };
}

}  // namespace

Result<std::vector<ChatLine>> Look::Find(const Context& ctx,
                                         std::string_view text) {
  const std::string typed = WithoutDirectionMarks(text);
  const std::string_view t = TrimSpace(typed);
  if (t.empty()) return Chats(ctx);
  return Filter(ctx, names(t));
}

Result<std::vector<ChatLine>> Look::FindNames(const Context& ctx,
                                              std::string_view text) {
  Result<Shape> sh = st_->GetShape(ctx);
  if (!sh.Ok()) return sh.Error();
  Result<Stmt> st = st_->GetDb().Prepare(
      ctx, absl::StrFormat(
               "SELECT s.ZCONTACTJID, coalesce(s.ZPARTNERNAME, ''), %s, %s, "
               "%s FROM ZWACHATSESSION s WHERE s.ZCONTACTJID IS NOT NULL AND "
               "coalesce(s.ZREMOVED, 0) = 0 ORDER BY s.Z_PK",
               SessionTypeOf(*sh), IdentifierOf(*sh), PushNameOf(*sh)));
  if (!st.Ok()) return Wrap(kStorePrefix, st.Error());
  const std::string typed = WithoutDirectionMarks(text);
  const std::string_view t = TrimSpace(typed);
  const auto keep = t.empty() ? std::function<bool(const ChatLine&)>(
                                    [](const ChatLine&) { return true; })
                              : names(t);
  std::vector<ChatLine> out;
  Result<void> rows = st->EachRow([&]() -> Result<void> {
    ChatLine c = chatRow(*st, 2);
    c.push_name = st->Text(4);
    if (keep(c)) out.push_back(std::move(c));
    return Ok();
  });
  if (!rows.Ok()) return Wrap(kStorePrefix, rows.Error());
  return out;
}

Result<std::string> Look::ChatKeys(const Context& ctx,
                                   std::string_view chat_id) {
  Result<std::string> is = st_->ChatIs(ctx, "s", 1);
  if (!is.Ok()) return is.Error();
  Result<Stmt> st = st_->GetDb().Prepare(
      ctx, "SELECT s.Z_PK FROM ZWACHATSESSION s WHERE " + *is);
  if (!st.Ok()) return Wrap(kStorePrefix, st.Error());
  st->Bind(1, chat_id);
  std::string keys;
  Result<void> rows = st->EachRow([&]() -> Result<void> {
    if (!keys.empty()) keys += ',';
    keys += std::to_string(st->Int(0));
    return Ok();
  });
  if (!rows.Ok()) return Wrap(kStorePrefix, rows.Error());
  return keys;
}

Result<std::vector<ChatLine>> Look::New(const Context& ctx) {
  return Filter(ctx, [](const ChatLine& c) {
    return c.unread != 0 && InChatList(c.kind);
  });
}

Result<std::vector<ChatLine>> Look::Waiting(const Context& ctx, absl::Time now,
                                            absl::Duration at_least,
                                            absl::Duration within) {
  return Filter(ctx, [&](const ChatLine& c) {
    return IsPerson(c) && c.last_at != kNoTime && !c.last_from_me &&
           Between(now, c.last_at, at_least, within);
  });
}

Result<std::vector<ChatLine>> Look::Unanswered(const Context& ctx,
                                               absl::Time now,
                                               absl::Duration at_least,
                                               absl::Duration within) {
  return Filter(ctx, [&](const ChatLine& c) {
    return IsPerson(c) && c.last_at != kNoTime && c.last_from_me &&
           Between(now, c.last_at, at_least, within);
  });
}

Result<std::vector<ChatLine>> Look::ArchivedStillActive(const Context& ctx,
                                                        absl::Time now,
                                                        absl::Duration within) {
  return Filter(ctx, [&](const ChatLine& c) {
    return c.archived && InChatList(c.kind) && c.last_at != kNoTime &&
           Between(now, c.last_at, absl::ZeroDuration(), within);
  });
}

std::string Look::NameOf(const Context& ctx, std::string_view chat_id) {
  for (const char* sql :
       {"SELECT coalesce(ZPARTNERNAME, '') FROM ZWACHATSESSION WHERE "
        "ZCONTACTJID = ? LIMIT 1",
        "SELECT coalesce(ZPUSHNAME, '') FROM ZWAPROFILEPUSHNAME WHERE ZJID = ? "
        "LIMIT 1"}) {
    Result<Stmt> st = st_->GetDb().Prepare(ctx, sql);
    if (!st.Ok()) continue;
    st->Bind(1, chat_id);
    Result<bool> row = st->Step();
    if (row.Ok() && *row) {
      std::string name = st->Text(0);
      if (!name.empty()) return name;
    }
  }
  return "";
}

Result<std::vector<std::string>> Strings1(Db& db, const Context& ctx,
                                          std::string_view sql,
                                          std::string_view param) {
  Result<Stmt> st = db.Prepare(ctx, sql);
  if (!st.Ok()) return st.Error();
  st->Bind(1, param);
  std::vector<std::string> out;
  Result<void> rows = st->EachRow([&]() -> Result<void> {
    out.push_back(st->Text(0));
    return Ok();
  });
  if (!rows.Ok()) return rows.Error();
  return out;
}

}  // namespace zk::read_whatsapp_on_this_computer
