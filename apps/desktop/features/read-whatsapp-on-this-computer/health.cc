#include "apps/desktop/features/read-whatsapp-on-this-computer/health.h"

#include <algorithm>

#include "apps/desktop/features/read-whatsapp-on-this-computer/store.h"
#include "common/files.h"
#include "platform/platform.h"

namespace zk::read_whatsapp_on_this_computer {

namespace {

StoreHealth failed(StoreHealth::Failed at, std::string why) {
  StoreHealth h;
  h.failed = at;
  h.why = std::move(why);
  return h;
}

SideStoreHealth checkSide(const Context& ctx, const std::string& path,
                          std::string_view prefix) {
  using State = SideStoreHealth::State;
  Result<std::unique_ptr<Db>> db = OpenReadOnly(path, prefix);
  if (!db.Ok()) {
    if (db.Error().Is(ErrNoFile)) return {State::kMissing, ""};
    return {State::kFailed, db.Error().Message()};
  }
  Result<Stmt> q = (*db)->Prepare(ctx, "SELECT count(*) FROM sqlite_master");
  Result<bool> row = q.Ok() ? q->Step() : Result<bool>(q.Error());
  if (!row.Ok()) return {State::kFailed, Wrap(prefix, row.Error()).Message()};
  return {State::kOpens, ""};
}

}  // namespace

StoreHealth CheckStore(const Context& ctx, const std::string& path) {
  using Failed = StoreHealth::Failed;
  Result<std::unique_ptr<Store>> st = OpenStore(path);
  if (!st.Ok()) {
    StoreHealth h = failed(Failed::kOpens, st.Error().Message());
    h.absent = st.Error().Is(ErrNoFile) || st.Error().Is(platform::ErrIsFolder);
    return h;
  }
  StoreHealth h;
  const std::size_t slash = path.rfind('/');
  const std::string dir =
      slash == std::string::npos ? "." : path.substr(0, slash);
  h.calls = checkSide(ctx, dir + "/CallHistory.sqlite", kCallStorePrefix);
  h.labels = checkSide(ctx, dir + "/Labels.sqlite", kLabelStorePrefix);
  for (const TableColumns& t : kColumnsRead) {
    Result<Stmt> q =
        (*st)->GetDb().Prepare(ctx, "SELECT name FROM pragma_table_info(?)");
    if (!q.Ok()) {
      return failed(Failed::kOpens, Wrap(kStorePrefix, q.Error()).Message());
    }
    q->Bind(1, std::string_view(t.table));
    std::vector<std::string> names;
    Result<void> rows = q->EachRow([&]() -> Result<void> {
      names.push_back(q->Text(0));
      return Ok();
    });
    if (!rows.Ok()) {
      return failed(Failed::kOpens, Wrap(kStorePrefix, rows.Error()).Message());
    }
    for (const char* col : t.columns) {
      if (std::find(names.begin(), names.end(), col) == names.end()) {
        h.missing.push_back(std::string(t.table) + "." + col);
      }
    }
  }
  if (!h.missing.empty()) {
    h.failed = Failed::kColumns;
    return h;
  }
  Result<std::int64_t> chats = (*st)->CountChats(ctx);
  if (!chats.Ok()) {
    h.failed = Failed::kCount;
    h.why = chats.Error().Message();
    return h;
  }
  Result<Stmt> q = (*st)->GetDb().Prepare(
      ctx, "SELECT count(*), max(CASE WHEN " + IsDated("ZMESSAGEDATE") +
               " THEN ZMESSAGEDATE END) FROM ZWAMESSAGE");
  Result<bool> row = q.Ok() ? q->Step() : Result<bool>(q.Error());
  if (row.Ok() && !*row) row = Error::New("no row");
  if (!row.Ok()) {
    h.failed = Failed::kCount;
    h.why = row.Error().Message();
    return h;
  }
  h.chats = *chats;
  h.messages = q->Int(0);
  if (!q->IsNull(1)) h.newest = FromAppleSeconds(q->Double(1));
  return h;
}

}  // namespace zk::read_whatsapp_on_this_computer
