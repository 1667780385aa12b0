// The listing commands' results as a table, printed as an aligned text
// table, CSV or JSON. The exact forms are the program's interface to other
// programs, so they are written here by hand.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "apps/desktop/features/read-whatsapp-on-this-computer/answers.h"
#include "common/error.h"

namespace zk::desktop {

inline constexpr std::size_t kTableGap = 2;

struct Table {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
};

// Writes the table as "table", "csv" or "json"; fails when a write fails.
Result<void> Print(const Table& t, std::ostream& out,
                   const std::string& format);
// Writes the whole text and flushes it; fails when the write fails.
Result<void> WriteOut(std::ostream& out, const std::string& text);
std::string CsvField(std::string_view cell);
std::string JsonString(std::string_view s);
// RFC 3339 to the second in the zone, "Z" for a zero offset.
std::string Rfc3339(absl::Time t, absl::TimeZone zone);

Table ChatTable(
    const std::vector<read_whatsapp_on_this_computer::ChatLine>& chats,
    absl::TimeZone zone, absl::Time now, std::int64_t limit);
Table MessageTable(
    const std::vector<read_whatsapp_on_this_computer::MessageLine>& messages,
    absl::TimeZone zone);

}  // namespace zk::desktop
