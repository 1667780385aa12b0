#include "common/fold.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <array>
#include <cstdint>
#include <cstring>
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
      return 0;
    default:
      break;
  }
  if (IsDirectionMark(static_cast<char32_t>(c))) return 0;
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
// few hundred characters, so each is worked out once. One per thread, and
// looked up once per text.
struct FoldCache {
  std::array<std::unique_ptr<std::array<std::string, 256>>, 256> bmp;
  std::array<std::uint64_t, 1024> known{};  // bits, by BMP code point
  std::unordered_map<UChar32, std::string> others;

  const std::string& Of(UChar32 c) {
    if (c >= 0x10000) {
      auto found = others.find(c);
      if (found == others.end()) found = others.emplace(c, foldOne(c)).first;
      return found->second;
    }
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
};

FoldCache& foldCache() {
  thread_local FoldCache cache;
  return cache;
}

// ASCII letters lower-cased, every other byte as it is.
constexpr std::array<char, 128> kAsciiFold = [] {
  std::array<char, 128> t{};
  for (int c = 0; c < 128; ++c) {
    t[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  }
  return t;
}();

// Eight ASCII bytes with their capital letters lower-cased, a word at a
// time (no byte carries into the next: each is below 0x80).
std::uint64_t lowerAscii8(std::uint64_t x) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  const std::uint64_t above_z = x + kOnes * (0x7F - 'Z');
  const std::uint64_t from_a = x + kOnes * (0x80 - 'A');
  const std::uint64_t upper = from_a & ~above_z & kOnes * 0x80;
  return x | (upper >> 2);  // 0x80 >> 2 is the 0x20 between the cases
}

// `s` folded onto the end of `out`. Most texts are ASCII, whose fold is
// lower-casing, eight bytes at a time.
void foldAppend(std::string_view s, std::string& out) {
  const std::size_t base = out.size();
  out.resize(base + s.size());
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, s.data() + i, 8);
    if (x & 0x8080808080808080ULL) break;
    x = lowerAscii8(x);
    std::memcpy(out.data() + base + i, &x, 8);
  }
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) break;
    out[base + i] = kAsciiFold[c];
  }
  if (i == s.size()) return;
  out.resize(base + i);
  FoldCache& cache = foldCache();
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += kAsciiFold[c];
      ++i;
      continue;
    }
    const Rune r = DecodeRune(s, i);
    out += cache.Of(r.valid ? static_cast<UChar32>(r.rune) : 0xFFFD);
    i += r.width;
  }
}

}  // namespace

std::string SearchFold(std::string_view s) {
  std::string out;
  foldAppend(s, out);
  return out;
}

bool HoldsEvery(std::string_view text, const std::vector<std::string>& words,
                std::string& scratch) {
  scratch.clear();
  foldAppend(text, scratch);
  return HoldsEveryFolded(scratch, words);
}

void FoldOnto(std::string_view text, std::string& out) {
  foldAppend(text, out);
}

bool HoldsEveryFolded(std::string_view folded,
                      const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    if (folded.find(w) == std::string_view::npos) return false;
  }
  return true;
}

}  // namespace zk
