/*
 * Turns chats and messages into tables of strings and writes a table as CSV, JSON or aligned text.
 * The table builders put stored values in the cells unshortened; only the text form cuts them to
 * one line and marks their direction. Printing first builds the whole output as one string, then
 * hands it to a single write that reports failure.
 */
#include "apps/desktop/output/tables.h"

#include <cerrno>
#include <cstring>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "apps/desktop/output/lines.h"
#include "common/json.h"
#include "common/text.h"

namespace zk::desktop {

// The reader of WhatsApp's store, whose name every use would repeat.
namespace wa = read_whatsapp_on_this_computer;

std::string Rfc3339(absl::Time t, absl::TimeZone zone) {
  const absl::TimeZone::CivilInfo info = zone.At(t);
  const absl::CivilSecond c = info.cs;
  std::string out =
      absl::StrFormat("%04d-%02d-%02dT%02d:%02d:%02d", c.year(), c.month(),
                      c.day(), c.hour(), c.minute(), c.second());
  if (info.offset == 0) return out + "Z";
  // The sign is written apart, so the division works on a positive number: an offset of -12600
  // seconds is 210 minutes and gives "-03:30".
  const int minutes = std::abs(info.offset) / 60;
  return out + absl::StrFormat("%c%02d:%02d", info.offset < 0 ? '-' : '+',
                               minutes / 60, minutes % 60);
}

std::string CsvField(std::string_view cell) {
  // An empty cell stays unquoted, and leaving here means there is a first character to decode
  // below.
  if (cell.empty()) return "";
  // A cell that is just \. is quoted because PostgreSQL's COPY can take it as the end of the data.
  bool quote = cell == "\\.";
  if (!quote) {
    const Rune first = DecodeRune(cell, 0);
    quote = first.valid && IsSpace(first.rune);
  }
  if (!quote) quote = cell.find_first_of(",\"\r\n") != std::string_view::npos;
  if (!quote) return std::string(cell);
  std::string out = "\"";
  for (char c : cell) {
    // A quote inside a quoted cell is doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string JsonString(std::string_view s) { return JSONString(s, false); }

namespace {

std::string textTable(const Table& t) {
  std::vector<std::vector<std::string>> cells;
  cells.push_back(t.columns);
  for (const auto& row : t.rows) {
    std::vector<std::string> shown;
    // Done before measuring, so the widths below are those of the text really printed.
    for (const std::string& c : row) shown.push_back(Isolate(OneLine(c)));
    cells.push_back(std::move(shown));
  }
  std::vector<std::size_t> width(t.columns.size(), 0);
  std::vector<std::vector<std::size_t>> widths;
  for (const auto& row : cells) {
    std::vector<std::size_t> w;
    for (std::size_t i = 0; i < row.size(); ++i) {
      // Padding goes by shown characters; byte lengths would push columns out of line for Hebrew
      // or emoji.
      w.push_back(ShownWidth(row[i]));
      if (i < width.size()) width[i] = std::max(width[i], w.back());
    }
    widths.push_back(std::move(w));
  }
  std::string out;
  for (std::size_t r = 0; r < cells.size(); ++r) {
    std::string line;
    for (std::size_t i = 0; i < cells[r].size(); ++i) {
      line += cells[r][i];
      if (i + 1 < cells[r].size()) {
        // In a column 5 wide, a cell of 3 gets 2 spaces and then the gap. The last cell gets none.
        line.append(width[i] - widths[r][i] + kTableGap, ' ');
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

std::string csvTable(const Table& t) {
  std::string out;
  const auto record = [&](const std::vector<std::string>& row) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += ',';
      out += CsvField(row[i]);
    }
    out += '\n';
  };
  record(t.columns);
  for (const auto& row : t.rows) record(row);
  return out;
}

std::string jsonTable(const Table& t) {
  if (t.rows.empty()) return "[]\n";
  std::vector<std::size_t> order(t.columns.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts positions rather than names, so each key still finds its cell: columns "b", "a" give the
  // order 1, 0.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return t.columns[a] < t.columns[b];
  });
  std::string out = "[\n";
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    out += "  {\n";
    for (std::size_t k = 0; k < order.size(); ++k) {
      const std::size_t i = order[k];
      // A row shorter than the header gets an empty string for each missing cell, so every object
      // has the same keys.
      out += "    " + JsonString(t.columns[i]) + ": " +
             JsonString(i < t.rows[r].size() ? t.rows[r][i] : "");
      out += k + 1 < order.size() ? ",\n" : "\n";
    }
    out += r + 1 < t.rows.size() ? "  },\n" : "  }\n";
  }
  return out + "]\n";
}

}  // namespace

Result<void> Print(const Table& t, std::ostream& out,
                   const std::string& format) {
  std::string text;
  if (format == "csv") {
    text = csvTable(t);
  } else if (format == "json") {
    text = jsonTable(t);
  } else {
    // Any format name other than the two above ends up here. Line feeds are kept because they end
    // the rows; column names get no other treatment than this.
    text = Visible(textTable(t), LineFeeds::kKeep);
  }
  return WriteOut(out, text);
}

Result<void> WriteOut(std::ostream& out, const std::string& text) {
  // Cleared so that an error left by an earlier call is not reported as this one's. If it is still
  // 0 after a failure, the message says "write failed".
  errno = 0;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Pushes buffered bytes out before the check, or a full disk could go unnoticed.
  out.flush();
  if (!out) {
    return Error::New(
        absl::StrFormat("write /dev/stdout: %s",
                        errno ? std::strerror(errno) : "write failed"));
  }
  return Ok();
}

namespace {

// Whole minutes, cut toward zero.
std::int64_t wholeMinutes(absl::Duration d) {
  // The division needs somewhere to put the remainder, which is not used: 90 seconds give 1, and
  // -90 give -1.
  absl::Duration rest;
  return absl::IDivDuration(d, absl::Minutes(1), &rest);
}

}  // namespace

Table ChatTable(const std::vector<wa::ChatLine>& chats, absl::TimeZone zone,
                absl::Time now, std::int64_t limit) {
  Table t{{"chat_id", "name", "kind", "unread", "archived", "last_at",
           "last_from", "minutes_since_last", "last_kind", "last_text"},
          {}};
  for (const wa::ChatLine& c : chats) {
    // A limit of zero or less means no limit.
    if (limit > 0 && static_cast<std::int64_t>(t.rows.size()) >= limit) break;
    // Without a last message the time, sender and minutes stay empty, so no age is worked out from
    // the placeholder time.
    const bool has_last = c.last_at != wa::kNoTime;
    t.rows.push_back(
        {c.id, c.name, std::string(wa::ChatKindName(c.kind)),
         absl::StrCat(c.unread), c.archived ? "true" : "false",
         has_last ? Rfc3339(c.last_at, zone) : "",
         has_last ? (c.last_from_me ? "me" : "them") : "",
         has_last ? absl::StrCat(wholeMinutes(now - c.last_at)) : "",
         c.last_kind, c.last_text});
  }
  return t;
}

Table MessageTable(const std::vector<wa::MessageLine>& messages,
                   absl::TimeZone zone) {
  Table t{{"at", "chat_id", "chat_name", "from", "kind", "text"}, {}};
  for (const wa::MessageLine& m : messages) {
    t.rows.push_back(
        {Rfc3339(m.at, zone), m.chat_id, m.chat_name, m.from, m.kind, m.text});
  }
  return t;
}

}  // namespace zk::desktop
