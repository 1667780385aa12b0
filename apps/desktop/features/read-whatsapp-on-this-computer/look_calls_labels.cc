// Call and label questions of the Look.
#include <cmath>
#include <limits>
#include <set>

#include "absl/strings/str_format.h"
#include "apps/desktop/features/read-whatsapp-on-this-computer/look.h"
#include "common/files.h"
#include "common/text.h"

namespace zk::read_whatsapp_on_this_computer {

// Only ErrNoFile is turned into `missing`, kept as the cause so that a caller can still test for
// it with Is. Another failure, such as a file that is no database, goes back as OpenReadOnly gave
// it.
Result<std::unique_ptr<Db>> Look::openBeside(std::string_view file,
                                             std::string_view prefix,
                                             const Error& missing) {
  // OpenLook sets the folder to "." for a bare file name, so the path then stays relative, as in
  // "./Labels.sqlite".
  const std::string path = dir_ + "/" + std::string(file);
  Result<std::unique_ptr<Db>> db = OpenReadOnly(path, prefix);
  if (!db.Ok() && db.Error().Is(ErrNoFile)) {
    return Error::WithCause(
        absl::StrFormat("%s%s: %s is not beside the message store in %s",
                        prefix, missing.Message(), file, dir_),
        missing);
  }
  return db;
}

// Works in two passes over the call store: first the call rows, then one participant statement for
// each call kept. An error in either pass drops what was gathered, so a caller never gets a
// partial list.
Result<std::vector<CallLine>> Look::Calls(const Context& ctx, bool missed_only,
                                          std::int64_t limit) {
  Result<std::unique_ptr<Db>> db =
      openBeside("CallHistory.sqlite", kCallStorePrefix, ErrNoCallStore);
  if (!db.Ok()) return db.Error();
  std::vector<CallLine> calls;
  std::vector<std::int64_t> keys;
  {
    // One call row can have several events, whose durations are summed; with no events the sum is
    // null and becomes 0. Undated calls are left out, so the date read below is always a real one.
    // With ?1 at 0 the missed test lets each dated call through. SQLite takes a negative LIMIT as
    // no limit.
    Result<Stmt> st = (*db)->Prepare(ctx, R"(
SELECT a.Z_PK, a.ZFIRSTDATE, coalesce(a.ZINCOMING, 0), coalesce(a.ZMISSED, 0),
       coalesce(a.ZVIDEO, 0),
       coalesce((SELECT sum(e.ZDURATION) FROM ZWACDCALLEVENT e
                 WHERE e.Z1CALLEVENTS = a.Z_PK), 0)
FROM ZWAAGGREGATECALLEVENT a
WHERE )" + IsDated("a.ZFIRSTDATE") + R"(
  AND (?1 = 0 OR coalesce(a.ZMISSED, 0) <> 0)
ORDER BY a.ZFIRSTDATE DESC
LIMIT ?2)");
    if (!st.Ok()) return Wrap(kCallStorePrefix, st.Error());
    st->Bind(1, static_cast<std::int64_t>(missed_only ? 1 : 0)).Bind(2, limit);
    Result<void> r = st->EachRow([&]() -> Result<void> {
      CallLine c;
      c.at = FromAppleSeconds(st->Double(1));
      c.incoming = st->IsSet(2);
      c.missed = st->IsSet(3);
      c.video = st->IsSet(4);
      const double secs = st->Double(5);
      // Converting a double that doesn't fit the integer type is undefined, so the size is tested
      // first: 9e18 lies just under the 64-bit maximum of about 9.22e18. A NaN fails the
      // comparison too and gives 0. Fractions are cut off, so 61.9 becomes 61.
      c.seconds = std::fabs(secs) < 9e18 ? static_cast<std::int64_t>(secs) : 0;
      // Pushed together with its call, so keys[i] is the row key of calls[i] in the second pass.
      keys.push_back(st->Int(0));
      calls.push_back(std::move(c));
      return Ok();
    });
    if (!r.Ok()) return Wrap(kCallStorePrefix, r.Error());
  }  // the call rows are closed before the participant statements run
  for (std::size_t i = 0; i < calls.size(); ++i) {
    Result<Stmt> st = (*db)->Prepare(
        ctx,
        "SELECT DISTINCT ZJIDSTRING FROM ZWACDCALLEVENTPARTICIPANT WHERE "
        "Z1PARTICIPANTS = ? AND ZJIDSTRING IS NOT NULL ORDER BY 1");
    if (!st.Ok()) return Wrap(kCallStorePrefix, st.Error());
    st->Bind(1, keys[i]);
    // The three lists grow in step, so one index means the same person in each. NameOf gives an
    // empty string for an unknown ID, and that is pushed as well, since skipping it would shift
    // the later names.
    Result<void> r = st->EachRow([&]() -> Result<void> {
      const std::string id = st->Text(0);
      calls[i].people.push_back(Handle(id));
      calls[i].names.push_back(NameOf(ctx, id));
      calls[i].shown.push_back(ShownName(ctx, id));
      return Ok();
    });
    if (!r.Ok()) return Wrap(kCallStorePrefix, r.Error());
  }
  return calls;
}

// The left joins keep a label that marks nothing, with a count of 0. Grouping is by row key rather
// than name, so two labels with the same name stay two lines.
Result<std::vector<LabelLine>> Look::Labels(const Context& ctx) {
  Result<std::unique_ptr<Db>> db =
      openBeside("Labels.sqlite", kLabelStorePrefix, ErrNoLabelStore);
  if (!db.Ok()) return db.Error();
  // A label may mark messages too: each chat counts once, as Labelled
  // lists it once.
  Result<Stmt> st = (*db)->Prepare(ctx, R"(
SELECT l.ZNAME, count(DISTINCT p.ZCONTACTJID) FROM ZWASMBLABEL l
LEFT JOIN Z_1PROXIES x ON x.Z_1LABELS = l.Z_PK
LEFT JOIN ZWASMBLABELEDENTITYPROXY p ON p.Z_PK = x.Z_2PROXIES
WHERE l.ZNAME IS NOT NULL GROUP BY l.Z_PK ORDER BY 1)");
  if (!st.Ok()) return Wrap(kLabelStorePrefix, st.Error());
  std::vector<LabelLine> out;
  Result<void> r = st->EachRow([&]() -> Result<void> {
    out.push_back(LabelLine{st->Text(0), st->Int(1)});
    return Ok();
  });
  if (!r.Ok()) return Wrap(kLabelStorePrefix, r.Error());
  return out;
}

// Looks the label up by itself before asking for its chats, so a label that marks no chat gives an
// empty list while an unknown one gives ErrNoSuchLabel. The inner block closes the label store
// before the chats are read from the message store.
Result<std::vector<ChatLine>> Look::Labelled(const Context& ctx,
                                             std::string_view label) {
  std::vector<std::string> ids;
  {
    Result<std::unique_ptr<Db>> db =
        openBeside("Labels.sqlite", kLabelStorePrefix, ErrNoLabelStore);
    if (!db.Ok()) return db.Error();
    Result<std::vector<std::string>> known = Strings1(
        **db, ctx,
        "SELECT ZNAME FROM ZWASMBLABEL WHERE lower(ZNAME) = lower(?1) LIMIT 1",
        label);
    if (!known.Ok()) return Wrap(kLabelStorePrefix, known.Error());
    if (known->empty()) {
      // Strings1 always binds one parameter, so this statement carries a ?1 although the list of
      // names needs none.
      Result<std::vector<std::string>> all = Strings1(
          **db, ctx,
          "SELECT DISTINCT ZNAME FROM ZWASMBLABEL WHERE ZNAME IS NOT NULL AND "
          "?1 = '' ORDER BY 1",
          "");
      if (!all.Ok()) return Wrap(kLabelStorePrefix, all.Error());
      std::string there;
      for (const std::string& name : *all) {
        there += (there.empty() ? "" : ", ") + Quote(name);
      }
      return Error::WithCause(
          absl::StrFormat("there is no label %s. %s", Quote(label),
                          all->empty() ? std::string("This WhatsApp has no "
                                                     "labels")
                                       : "The labels are: " + there),
          ErrNoSuchLabel);
    }
    // Labels whose names differ only in case all match here; DISTINCT keeps a chat marked by two
    // of them from coming back twice.
    Result<std::vector<std::string>> got = Strings1(
        **db, ctx,
        "SELECT DISTINCT p.ZCONTACTJID FROM ZWASMBLABEL l JOIN Z_1PROXIES x ON "
        "x.Z_1LABELS = l.Z_PK JOIN ZWASMBLABELEDENTITYPROXY p ON p.Z_PK = "
        "x.Z_2PROXIES WHERE lower(l.ZNAME) = lower(?) AND p.ZCONTACTJID IS NOT "
        "NULL ORDER BY 1",
        label);
    if (!got.Ok()) return Wrap(kLabelStorePrefix, got.Error());
    ids = std::move(*got);
  }
  // Chats found in the message store come first, in the order of Chats, and their IDs are struck
  // off. What remains has no listed chat, for instance because it was removed, and is appended in
  // ID order. With IDs a, b, c and a chat list holding c then a, the result is c, a, b.
  std::set<std::string> wanted(ids.begin(), ids.end());
  Result<std::vector<ChatLine>> listed =
      Filter(ctx, [&](const ChatLine& c) { return wanted.count(c.id) > 0; });
  if (!listed.Ok()) return listed.Error();
  for (const ChatLine& c : *listed) wanted.erase(c.id);
  for (const std::string& id : ids) {
    if (wanted.count(id) == 0) continue;
    ChatLine c;
    c.id = id;
    // With no chat row to read, the kind comes from the ID alone, and name, dates and unread count
    // keep their defaults.
    c.kind = KindOfChat(id);
    listed->push_back(std::move(c));
  }
  return listed;
}

}  // namespace zk::read_whatsapp_on_this_computer
