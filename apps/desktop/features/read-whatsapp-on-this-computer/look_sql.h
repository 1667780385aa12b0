// SQL the Look's statements share: the columns only some stores have, and
// what a message row's text is.
#pragma once

#include <string>
#include <string_view>

#include "absl/strings/str_format.h"
#include "apps/desktop/features/read-whatsapp-on-this-computer/store.h"

namespace zk::read_whatsapp_on_this_computer {

// The chat row `s`'s session type, or NULL where the store has no such
// column.
inline std::string SessionTypeOf(const Shape& sh) {
  return sh.session_type ? "s.ZSESSIONTYPE" : "NULL";
}
// The chat row `s`'s contact identifier, or empty text.
inline std::string IdentifierOf(const Shape& sh) {
  return sh.contact_identifier ? "coalesce(s.ZCONTACTIDENTIFIER, '')" : "''";
}
// The name the person of chat row `s` chose for themselves, or empty text.
inline std::string PushNameOf(const Shape& sh) {
  if (!sh.push_names) return "''";
  return absl::StrFormat(
      "coalesce((SELECT p.ZPUSHNAME FROM ZWAPROFILEPUSHNAME p WHERE p.ZJID IN "
      "(s.ZCONTACTJID, %s) AND coalesce(p.ZPUSHNAME, '') <> '' LIMIT 1), '')",
      IdentifierOf(sh));
}

// The text of the message row `m`: its own, else (pictures, videos and
// documents keep it there) its media item's title, the caption or the file
// name; never NULL.
inline std::string TextOf(std::string_view m) {
  return absl::StrFormat(
      "coalesce(nullif(%s.ZTEXT, ''), (SELECT i.ZTITLE FROM ZWAMEDIAITEM i "
      "WHERE i.Z_PK = %s.ZMEDIAITEM), '')",
      m, m);
}

// Whether the message row `m` has a date (IsDated); a message without one
// is left out of every question alike.
inline std::string DatedOf(std::string_view m) {
  return IsDated(std::string(m) + ".ZMESSAGEDATE");
}

// `query` (a SELECT on the message row `m` whose WHERE clause comes last)
// once for each run of the real stores' (ZCHATSESSION, ZSTARRED,
// ZMESSAGEDATE) index: starred NULL, 0 and 1, joined by UNION ALL. With an
// outer ORDER BY on the date, SQLite merges the three ordered walks and stops
// at the outer LIMIT.
inline std::string EachStarredRun(std::string_view query) {
  std::string runs;
  for (const char* starred : {"IS NULL", "= 0", "= 1"}) {
    if (!runs.empty()) runs += "\n  UNION ALL ";
    runs += absl::StrFormat("%s AND m.ZSTARRED %s", query, starred);
  }
  return runs;
}

}  // namespace zk::read_whatsapp_on_this_computer
