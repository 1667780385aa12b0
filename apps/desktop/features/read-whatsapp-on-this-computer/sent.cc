// Finding a message the program just sent in WhatsApp's store.
#include "apps/desktop/features/read-whatsapp-on-this-computer/look.h"

namespace zk::read_whatsapp_on_this_computer {

// The date index gives only the messages since the time, so a look costs
// the recent messages, not the whole store.
Result<std::vector<MessageLine>> Look::SentSince(const Context& ctx,
                                                 std::string_view text,
                                                 absl::Time since) {
  Result<Stmt> st = st_->GetDb().Prepare(ctx, R"(
SELECT m.ZMESSAGEDATE, s.ZCONTACTJID, coalesce(s.ZPARTNERNAME, '')
FROM ZWAMESSAGE m CROSS JOIN ZWACHATSESSION s ON s.Z_PK = m.ZCHATSESSION
WHERE m.ZMESSAGEDATE BETWEEN ?2 AND 9e999 AND coalesce(m.ZISFROMME, 0) <> 0
  AND m.ZTEXT = ?1
  AND s.ZCONTACTJID IS NOT NULL
ORDER BY m.ZMESSAGEDATE ASC, m.Z_PK ASC)");
  if (!st.Ok()) return Wrap(kStorePrefix, st.Error());
  st->Bind(1, text).Bind(2, ToAppleSeconds(since));
  std::vector<MessageLine> out;
  Result<void> rows = st->EachRow([&]() -> Result<void> {
    out.push_back(MessageLine{FromAppleSeconds(st->Double(0)), st->Text(1),
                              st->Text(2), "me", KindName(kIndText),
                              std::string(text)});
    return Ok();
  });
  if (!rows.Ok()) return Wrap(kStorePrefix, rows.Error());
  return out;
}

}  // namespace zk::read_whatsapp_on_this_computer
