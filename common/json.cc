/*
 * Builds the quoted string in one pass: each character is decoded, then either written as an
 * escape or copied, and `i` moves on by the bytes it took.
 */
#include "common/json.h"

#include "absl/strings/str_format.h"
#include "common/text.h"

namespace zk {

std::string JSONString(std::string_view s, bool escape_html) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const Rune r = DecodeRune(s, i);
    if (!r.valid) {
      out += "\\ufffd";
      // Only one byte is skipped, so decoding resumes at the very next one.
      i += 1;
      continue;
    }
    switch (r.rune) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\b':
        out += "\\b";
        break;
      case U'\f':
        out += "\\f";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\t':
        out += "\\t";
        break;
      case 0x2028:
        out += "\\u2028";
        break;
      case 0x2029:
        out += "\\u2029";
        break;
      case U'<':
      case U'>':
      case U'&':
        if (escape_html) {
          out += absl::StrFormat("\\u%04x", static_cast<unsigned>(r.rune));
        } else {
          out += static_cast<char>(r.rune);
        }
        break;
      default:
        if (r.rune < 0x20) {
          out += absl::StrFormat("\\u%04x", static_cast<unsigned>(r.rune));
        } else {
          // Copied from `s` itself, so a multi-byte character keeps its exact bytes.
          out.append(s, i, static_cast<std::size_t>(r.width));
        }
    }
    i += static_cast<std::size_t>(r.width);
  }
  return out + "\"";
}

}  // namespace zk
