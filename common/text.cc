/*
 * Decodes, encodes and cleans UTF-8 text held in plain byte strings. The functions that walk
 * characters call DecodeRune at an offset and step on by the width it returns, which is 1 for an
 * invalid byte, so a walk moves forward on bad input too. What happens to an invalid byte is the
 * caller's choice: it is replaced, escaped, counted or copied as it is. Nothing is kept between
 * calls, and the functions that return views point into the caller's text, which must outlive
 * them.
 */
#include "common/text.h"

#include <unicode/uchar.h>

#include "absl/strings/str_format.h"

namespace zk {

// Reads the lead byte before it checks any length, so at must be below s.size(). The lead byte
// gives the length, and the payload bits are joined six at a time: C3 A9 gives 3 << 6 | 0x29,
// which is U+00E9.
Rune DecodeRune(std::string_view s, std::size_t at) {
  const auto b = [&](std::size_t i) {
    return static_cast<unsigned char>(s[at + i]);
  };
  const Rune bad{0xFFFD, 1, false};
  const std::size_t left = s.size() - at;
  const unsigned char c0 = b(0);
  if (c0 < 0x80) return {c0, 1, true};
  // Tests the bound before the byte, so a sequence cut off at the end of s is bad and not read
  // past it.
  const auto cont = [&](std::size_t i) {
    return i < left && (b(i) & 0xC0) == 0x80;
  };
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    if (!cont(1)) return bad;
    return {static_cast<char32_t>(((c0 & 0x1F) << 6) | (b(1) & 0x3F)), 2, true};
  }
  if (c0 >= 0xE0 && c0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return bad;
    if (c0 == 0xE0 && b(1) < 0xA0) return bad;   // overlong
    if (c0 == 0xED && b(1) >= 0xA0) return bad;  // surrogate
    return {static_cast<char32_t>(((c0 & 0x0F) << 12) | ((b(1) & 0x3F) << 6) |
                                  (b(2) & 0x3F)),
            3, true};
  }
  if (c0 >= 0xF0 && c0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return bad;
    if (c0 == 0xF0 && b(1) < 0x90) return bad;   // overlong
    if (c0 == 0xF4 && b(1) >= 0x90) return bad;  // beyond U+10FFFF
    return {static_cast<char32_t>(((c0 & 0x07) << 18) | ((b(1) & 0x3F) << 12) |
                                  ((b(2) & 0x3F) << 6) | (b(3) & 0x3F)),
            4, true};
  }
  return bad;
}

std::string ValidUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Rune r = DecodeRune(s, i);
    if (r.valid) {
      out.append(s, i, static_cast<std::size_t>(r.width));
    } else {
      // Each bad byte gets its own three-byte mark, so the result can outgrow the reserved size.
      out += "\ufffd";
    }
    i += static_cast<std::size_t>(r.width);
  }
  return out;
}

// Writes r without checking it, so the caller must pass a code point up to U+10FFFF that is no
// surrogate. U+20AC takes the third branch and becomes E2 82 AC.
void AppendRune(std::string& out, char32_t r) {
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

namespace {

// Printable: letters, marks, numbers, punctuation and symbols, and the ASCII
// space.
bool isPrint(char32_t r) {
  if (r == U' ') return true;
  const int mask = U_GET_GC_MASK(static_cast<UChar32>(r));
  return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK |
                  U_GC_S_MASK)) != 0;
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const Rune r = DecodeRune(s, i);
    if (!r.valid) {
      out += absl::StrFormat("\\x%02x", static_cast<unsigned char>(s[i]));
      i += 1;
      continue;
    }
    const char32_t c = r.rune;
    if (c == U'"' || c == U'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (isPrint(c)) {
      out.append(s.substr(i, r.width));
    } else {
      switch (c) {
        case U'\a':
          out += "\\a";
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
        case U'\v':
          out += "\\v";
          break;
        default:
          if (c < U' ' || c == 0x7F) {
            out += absl::StrFormat("\\x%02x", static_cast<unsigned>(c));
          } else if (c < 0x10000) {
            out += absl::StrFormat("\\u%04x", static_cast<unsigned>(c));
          } else {
            out += absl::StrFormat("\\U%08x", static_cast<unsigned>(c));
          }
      }
    }
    i += r.width;
  }
  out += '"';
  return out;
}

std::string JoinWords(const std::vector<std::string>& words,
                      std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += sep;
    out += words[i];
  }
  return out;
}

bool IsSpace(char32_t r) { return u_isUWhiteSpace(static_cast<UChar32>(r)); }

bool IsDirectionMark(char32_t r) {
  return r == 0x061C || r == 0x200E || r == 0x200F ||
         (r >= 0x202A && r <= 0x202E) || (r >= 0x2066 && r <= 0x2069);
}

std::string WithoutDirectionMarks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Rune r = DecodeRune(s, i);
    // Narrower than IsDirectionMark: U+061C and U+202A to U+202E stay in the text.
    const bool mark = r.valid && (r.rune == 0x200E || r.rune == 0x200F ||
                                  (r.rune >= 0x2066 && r.rune <= 0x2069));
    if (!mark) out.append(s, i, r.width);
    i += r.width;
  }
  return out;
}

std::string_view TrimSpace(std::string_view s) {
  // first starts at s.size() to mean that nothing but space was seen. last moves past each
  // character that isn't space, so inner spaces stay: " x y " ends with first 1 and last 4.
  std::size_t first = s.size(), last = 0;
  for (std::size_t i = 0; i < s.size();) {
    const Rune r = DecodeRune(s, i);
    if (!r.valid || !IsSpace(r.rune)) {
      if (first == s.size()) first = i;
      last = i + r.width;
    }
    i += r.width;
  }
  if (first == s.size()) return s.substr(0, 0);
  return s.substr(first, last - first);
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace zk

namespace zk {

namespace {

template <typename Map>
std::string mapRunes(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Rune r = DecodeRune(s, i);
    if (r.valid) {
      // The mapped character may take a different number of bytes: the Kelvin sign U+212A takes
      // three and its lower case k one.
      AppendRune(out, static_cast<char32_t>(map(static_cast<UChar32>(r.rune))));
    } else {
      out += s[i];
    }
    i += r.width;
  }
  return out;
}

}  // namespace

std::string LowerText(std::string_view s) {
  return mapRunes(s, [](UChar32 c) { return u_tolower(c); });
}

std::size_t CountRunes(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) i += DecodeRune(s, i).width;
  return n;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    // Steps over the line feed. For "a\n" this lands on text.size() and ends the loop, so no empty
    // line follows; without a final line feed it lands one past.
    at = end + 1;
  }
  return lines;
}

}  // namespace zk
