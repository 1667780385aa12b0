#include "common/fold.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "common/text.h"

namespace zk {

namespace {

// What the fold maps a character (after case folding and NFD) to: 0 to drop
// it, else the character it stands for.
UChar32 kept(UChar32 c) {
  switch (c) {
    case 0x2018:  // ‘
    case 0x2019:  // ’
    case 0x02BC:  // ʼ
    case 0xFF07:  // ＇
      return '\'';
    case 0x201C:  // “
    case 0x201D:  // ”
    case 0x201E:  // „
      return '"';
    case 0x0640:  // Arabic tatweel
    case 0x061C:  // Arabic letter mark
    case 0x200E:
    case 0x200F:
    case 0x202A:
    case 0x202B:
    case 0x202C:
    case 0x202D:
    case 0x202E:
    case 0x2066:
    case 0x2067:
    case 0x2068:
    case 0x2069:
      return 0;
    default:
      break;
  }
  const int8_t type = u_charType(c);
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK ? 0 : c;
}

// One character's fold, as UTF-8: its full case folding, decomposed (NFD),
// without the characters `kept` drops. A text's fold is its characters'
// folds one after another: case folding looks at no neighbour, and the
// decomposition only reorders marks, which all go.
std::string foldOne(UChar32 c) {
  UChar in[2];
  int32_t n = 0;
  U16_APPEND_UNSAFE(in, n, c);
  UChar folded[8];
  UErrorCode err = U_ZERO_ERROR;
  const int32_t f = u_strFoldCase(folded, 8, in, n, U_FOLD_CASE_DEFAULT, &err);
  const UNormalizer2* nfd = unorm2_getNFDInstance(&err);
  UChar decomposed[64];
  const int32_t d = U_SUCCESS(err)
                        ? unorm2_normalize(nfd, folded, f, decomposed, 64, &err)
                        : 0;
  if (U_FAILURE(err)) {
    std::string out;
    AppendRune(out, static_cast<char32_t>(c));
    return out;
  }
  std::string out;
  for (int32_t i = 0; i < d;) {
    UChar32 r;
    U16_NEXT(decomposed, i, d, r);
    if (const UChar32 k = kept(r)) AppendRune(out, static_cast<char32_t>(k));
  }
  return out;
}

// The folds of the characters met so far, by code point: most texts use a
// few hundred characters, so each is worked out once.
const std::string& foldOf(UChar32 c) {
  thread_local std::unordered_map<UChar32, std::string> others;
  thread_local std::array<std::unique_ptr<std::array<std::string, 256>>, 256>
      bmp;
  thread_local std::array<std::uint64_t, 1024> known{};  // bits, by code point
  if (c < 0x10000) {
    auto& block = bmp[static_cast<std::size_t>(c) >> 8];
    if (!block) block = std::make_unique<std::array<std::string, 256>>();
    std::string& slot = (*block)[static_cast<std::size_t>(c) & 0xFF];
    std::uint64_t& bits = known[static_cast<std::size_t>(c) >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (c & 63);
    if (!(bits & bit)) {
      slot = foldOne(c);
      bits |= bit;
    }
    return slot;
  }
  auto found = others.find(c);
  if (found == others.end()) found = others.emplace(c, foldOne(c)).first;
  return found->second;
}

// ASCII letters lower-cased, every other byte as it is.
constexpr std::array<char, 128> kAsciiFold = [] {
  std::array<char, 128> t{};
  for (int c = 0; c < 128; ++c) {
    t[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  }
  return t;
}();

// `s` folded into `out`, reusing its capacity. Most texts are ASCII, whose
// fold is a lookup per byte.
void foldInto(std::string_view s, std::string& out) {
  out.resize(s.size());
  std::size_t i = 0;
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) break;
    out[i] = kAsciiFold[c];
  }
  if (i == s.size()) return;
  out.resize(i);
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += kAsciiFold[c];
      ++i;
      continue;
    }
    const Rune r = DecodeRune(s, i);
    out += foldOf(r.valid ? static_cast<UChar32>(r.rune) : 0xFFFD);
    i += r.width;
  }
}

}  // namespace

std::string SearchFold(std::string_view s) {
  std::string out;
  foldInto(s, out);
  return out;
}

bool HoldsEvery(std::string_view text, const std::vector<std::string>& words,
                std::string& scratch) {
  foldInto(text, scratch);
  for (const std::string& w : words) {
    if (scratch.find(w) == std::string::npos) return false;
  }
  return true;
}

}  // namespace zk
