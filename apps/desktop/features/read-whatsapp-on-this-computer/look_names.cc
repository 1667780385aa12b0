// Who an ID is, in the words WhatsApp shows: the names every command that
// prints a sender, a call's people or a reaction's author shares.
#include "absl/strings/str_format.h"
#include "apps/desktop/features/read-whatsapp-on-this-computer/look.h"
#include "apps/desktop/features/read-whatsapp-on-this-computer/look_sql.h"
#include "common/text.h"

namespace zk::read_whatsapp_on_this_computer {

namespace {

// The first column of the statement's first row, or "" (a store without
// the table or column answers nothing, never an error).
std::string firstText(Db& db, const Context& ctx, const std::string& sql,
                      std::string_view a, std::string_view b = "") {
  Result<Stmt> st = db.Prepare(ctx, sql);
  if (!st.Ok()) return "";
  st->Bind(1, a).Bind(2, b);
  Result<bool> row = st->Step();
  return row.Ok() && *row ? st->Text(0) : "";
}

// A phone number as LID.sqlite may keep it ("+972…", "972…" or a JID) as
// a phone-number JID, or "" when it is none.
std::string phoneJID(std::string_view number) {
  number = number.substr(0, number.find('@'));
  if (!number.empty() && number[0] == '+') number.remove_prefix(1);
  if (!IsNumber(number)) return "";
  return std::string(number) + "@" + std::string(kPersonSuffix);
}

}  // namespace

std::string Look::phoneOfLid(const Context& ctx, const std::string& id) {
  Result<Shape> sh = st_->GetShape(ctx);
  if (sh.Ok() && sh->contact_identifier) {
    const std::string phone = PhoneOf(
        id, firstText(st_->GetDb(), ctx,
                      "SELECT coalesce(ZCONTACTIDENTIFIER, '') FROM "
                      "ZWACHATSESSION WHERE ZCONTACTJID = ?1 AND "
                      "ZCONTACTIDENTIFIER GLOB '?*@s.whatsapp.net' LIMIT 1",
                      id));
    if (!phone.empty()) return phone;
  }
  // LID.sqlite maps each @lid account to its number, the newest row first.
  Result<std::unique_ptr<Db>> lid = OpenReadOnly(dir_ + "/LID.sqlite");
  if (!lid.Ok()) return "";
  return phoneJID(firstText(**lid, ctx,
                            "SELECT coalesce(ZPHONENUMBER, '') FROM "
                            "ZWAZACCOUNT WHERE ZIDENTIFIER = ?1 ORDER BY "
                            "ZCREATEDAT DESC LIMIT 1",
                            id));
}

const Look::Known& Look::known(const Context& ctx, const std::string& id) {
  auto found = known_.find(id);
  if (found != known_.end()) return found->second;
  Known k;
  if (IsLid(id)) {
    k.phone = phoneOfLid(ctx, id);
  } else if (KindOfChat(id) == ChatKind::kPerson) {
    k.phone = id;
  }
  Result<Shape> sh = st_->GetShape(ctx);
  const std::string phone = k.phone.empty() ? id : k.phone;
  // Your own name for them: their person chat's, whichever way it is
  // keyed.
  k.own = firstText(
      st_->GetDb(), ctx,
      absl::StrFormat("SELECT ZPARTNERNAME FROM ZWACHATSESSION s WHERE "
                      "(s.ZCONTACTJID IN (?1, ?2)%s) AND "
                      "coalesce(s.ZPARTNERNAME, '') <> '' AND "
                      "coalesce(%s, 0) = 0 ORDER BY s.Z_PK LIMIT 1",
                      sh.Ok() && sh->contact_identifier
                          ? " OR s.ZCONTACTIDENTIFIER = ?2"
                          : "",
                      sh.Ok() ? SessionTypeOf(*sh) : "NULL"),
      id, phone);
  if (sh.Ok() && sh->push_names) {
    k.pushed = firstText(st_->GetDb(), ctx,
                         "SELECT ZPUSHNAME FROM ZWAPROFILEPUSHNAME WHERE "
                         "ZJID IN (?1, ?2) AND coalesce(ZPUSHNAME, '') <> '' "
                         "ORDER BY ZJID = ?1 DESC LIMIT 1",
                         id, phone);
  }
  return known_.emplace(id, std::move(k)).first->second;
}

std::string Look::ShownName(const Context& ctx, std::string_view id,
                            std::string_view contact, std::string_view first) {
  const Known& k = known(ctx, std::string(id));
  if (!TrimSpace(k.own).empty()) return k.own;
  if (!TrimSpace(contact).empty()) return std::string(contact);
  if (!TrimSpace(first).empty()) return std::string(first);
  if (!TrimSpace(k.pushed).empty()) return "~" + k.pushed;
  return Handle(k.phone.empty() ? id : k.phone);
}

}  // namespace zk::read_whatsapp_on_this_computer
