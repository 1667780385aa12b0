#include "common/fold.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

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

// Normalizes `in` by `n` into `out`.
bool normalize(const UNormalizer2* n, const std::u16string& in,
               std::u16string& out) {
  UErrorCode err = U_ZERO_ERROR;
  out.resize(in.size() * 3 + 8);
  int32_t len =
      unorm2_normalize(n, in.data(), static_cast<int32_t>(in.size()),
                       out.data(), static_cast<int32_t>(out.size()), &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    err = U_ZERO_ERROR;
    out.resize(static_cast<std::size_t>(len));
    len = unorm2_normalize(n, in.data(), static_cast<int32_t>(in.size()),
                           out.data(), len, &err);
  }
  if (U_FAILURE(err)) return false;
  out.resize(static_cast<std::size_t>(len));
  return true;
}

std::string fullFold(std::string_view s) {
  UErrorCode err = U_ZERO_ERROR;
  // UTF-8 to UTF-16, each invalid byte as U+FFFD.
  std::u16string wide(s.size() + 1, u'\0');
  int32_t len = 0;
  u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &len,
                       s.data(), static_cast<int32_t>(s.size()), 0xFFFD,
                       nullptr, &err);
  if (U_FAILURE(err)) return std::string(s);
  wide.resize(static_cast<std::size_t>(len));
  // Full case folding may lengthen the text (ß to ss): at most three times.
  std::u16string folded(wide.size() * 3 + 8, u'\0');
  err = U_ZERO_ERROR;
  len = u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()),
                      wide.data(), static_cast<int32_t>(wide.size()),
                      U_FOLD_CASE_DEFAULT, &err);
  if (U_FAILURE(err)) return std::string(s);
  folded.resize(static_cast<std::size_t>(len));
  const UNormalizer2* nfd = unorm2_getNFDInstance(&err);
  const UNormalizer2* nfc = unorm2_getNFCInstance(&err);
  if (U_FAILURE(err) || !normalize(nfd, folded, wide)) return std::string(s);
  // The marks and invisible characters go; what is left is composed again
  // (Hangul syllables, some Indic vowels).
  folded.clear();
  for (std::size_t i = 0; i < wide.size();) {
    UChar32 c;
    U16_NEXT(wide.data(), i, wide.size(), c);
    if (const UChar32 k = kept(c)) {
      if (U_IS_BMP(k)) {
        folded.push_back(static_cast<char16_t>(k));
      } else {
        folded.push_back(U16_LEAD(k));
        folded.push_back(U16_TRAIL(k));
      }
    }
  }
  if (!normalize(nfc, folded, wide)) return std::string(s);
  std::string out(wide.size() * 3 + 1, '\0');
  err = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &len, wide.data(),
              static_cast<int32_t>(wide.size()), &err);
  if (U_FAILURE(err)) return std::string(s);
  out.resize(static_cast<std::size_t>(len));
  return out;
}

// `s` folded into `out`, reusing its capacity.
void foldInto(std::string_view s, std::string& out) {
  out.resize(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      out = fullFold(s);
      return;
    }
    out[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A'))
                                  : static_cast<char>(c);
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
