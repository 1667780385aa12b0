#include "apps/desktop/features/read-whatsapp-on-this-computer/health.h"

#include <algorithm>

#include "apps/desktop/features/read-whatsapp-on-this-computer/store.h"

namespace zk::read_whatsapp_on_this_computer {

namespace {

StoreHealth failed(StoreHealth::Failed at, std::string why) {
  StoreHealth h;
  h.failed = at;
  h.why = std::move(why);
  return h;
}

}  // namespace

StoreHealth CheckStore(const Context& ctx, const std::string& path) {
  using Failed = StoreHealth::Failed;
  Result<std::unique_ptr<Store>> st = openStore(path);
  if (!st.ok()) return failed(Failed::kOpens, st.error().Message());
  StoreHealth h;
  for (const TableColumns& t : columnsRead) {
    Result<Stmt> q =
        (*st)->db().Prepare(ctx, "SELECT name FROM pragma_table_info(?)");
    if (!q.ok()) {
      return failed(Failed::kOpens, Wrap(kStorePrefix, q.error()).Message());
    }
    q->Bind(1, std::string_view(t.table));
    std::vector<std::string> names;
    Result<void> rows = q->EachRow([&]() -> Result<void> {
      names.push_back(q->Text(0));
      return Ok();
    });
    if (!rows.ok()) {
      return failed(Failed::kOpens, Wrap(kStorePrefix, rows.error()).Message());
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
  Result<std::int64_t> chats = (*st)->countChats(ctx);
  if (!chats.ok()) return failed(Failed::kCount, chats.error().Message());
  Result<Stmt> q = (*st)->db().Prepare(
      ctx, "SELECT count(*), max(ZMESSAGEDATE) FROM ZWAMESSAGE");
  Result<bool> row = q.ok() ? q->Step() : Result<bool>(q.error());
  if (row.ok() && !*row) row = Error::New("no row");
  if (!row.ok()) return failed(Failed::kCount, row.error().Message());
  h.chats = *chats;
  h.messages = q->Int(0);
  if (!q->IsNull(1)) h.newest = fromAppleSeconds(q->Double(1));
  return h;
}

}  // namespace zk::read_whatsapp_on_this_computer
