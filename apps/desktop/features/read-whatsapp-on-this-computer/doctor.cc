#include "apps/desktop/features/read-whatsapp-on-this-computer/doctor.h"

#include <algorithm>

#include "absl/strings/str_format.h"
#include "apps/desktop/features/read-whatsapp-on-this-computer/age.h"
#include "apps/desktop/features/read-whatsapp-on-this-computer/store.h"
#include "common/text.h"

namespace zk::read_whatsapp_on_this_computer {

std::string Finding::String() const {
  const char* mark = not_set_up ? "--   " : ok ? "ok   " : "FAIL ";
  return mark + what + ": " + found;
}

std::vector<Finding> CheckStore(const Context& parent, const std::string& path,
                                absl::Time now) {
  const Context ctx =
      parent.WithTimeout(absl::ToChronoNanoseconds(doctorTimeout));
  constexpr const char* kOpens = "the WhatsApp store opens read-only";
  constexpr const char* kColumns = "the store has every column the reader uses";
  constexpr const char* kCount = "the store answers a count";
  constexpr const char* kRecent = "the store has a recent message";
  Result<std::unique_ptr<Store>> st = openStore(path);
  if (!st.ok()) return {Finding::Failed(kOpens, st.error().Message())};
  std::vector<Finding> out;
  std::vector<std::string> missing;
  for (const TableColumns& t : columnsRead) {
    Result<Stmt> q =
        (*st)->db().Prepare(ctx, "SELECT name FROM pragma_table_info(?)");
    std::vector<std::string> names;
    Result<void> failed = Ok();
    if (!q.ok()) {
      failed = Wrap(kStorePrefix, q.error());
    } else {
      q->Bind(1, std::string_view(t.table));
      Result<void> rows = q->EachRow([&]() -> Result<void> {
        names.push_back(q->Text(0));
        return Ok();
      });
      if (!rows.ok()) failed = Wrap(kStorePrefix, rows.error());
    }
    if (!failed.ok()) {
      out.push_back(Finding::Failed(kOpens, failed.error().Message()));
      return out;
    }
    for (const char* col : t.columns) {
      if (std::find(names.begin(), names.end(), col) == names.end()) {
        missing.push_back(std::string(t.table) + "." + col);
      }
    }
  }
  out.push_back(Finding::Passed(kOpens, "yes"));
  if (!missing.empty()) {
    out.push_back(
        Finding::Failed(kColumns, "missing " + JoinWords(missing, ", ")));
    return out;
  }
  out.push_back(Finding::Passed(kColumns, "yes"));
  Result<std::int64_t> chats = (*st)->countChats(ctx);
  if (!chats.ok()) {
    out.push_back(Finding::Failed(kCount, chats.error().Message()));
    return out;
  }
  Result<Stmt> q = (*st)->db().Prepare(
      ctx, "SELECT count(*), max(ZMESSAGEDATE) FROM ZWAMESSAGE");
  Result<bool> row = q.ok() ? q->Step() : Result<bool>(q.error());
  if (row.ok() && !*row) row = Error::New("no row");
  if (!row.ok()) {
    out.push_back(Finding::Failed(kCount, row.error().Message()));
    return out;
  }
  out.push_back(Finding::Passed(
      kCount, absl::StrFormat("%d chats, %d messages", *chats, q->Int(0))));
  if (q->IsNull(1)) {
    out.push_back(Finding::Failed(kRecent, "it holds no message"));
  } else {
    out.push_back(Finding::Passed(
        kRecent,
        "the newest is " + Age(now - fromAppleSeconds(q->Double(1))) + " old"));
  }
  return out;
}

}  // namespace zk::read_whatsapp_on_this_computer
