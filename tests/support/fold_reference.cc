/*
 * Builds a search key through ICU: the text is case-folded, then decomposed, then filtered and
 * rebuilt one code point at a time. Decomposition has to come before the filter, since é loses its
 * accent only once it is an e followed by a combining mark.
 */
#include "tests/support/fold_reference.h"

#include <unicode/normalizer2.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

namespace zk::testing {

std::string ReferenceFold(std::string_view s) {
  UErrorCode err = U_ZERO_ERROR;
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  text.foldCase(U_FOLD_CASE_DEFAULT);
  text = icu::Normalizer2::getNFDInstance(err)->normalize(text, err);
  static const icu::UnicodeString kDropped(
      u"[[:Mn:][:Me:]\\u0640\\u061C\\u200E\\u200F\\u202A-\\u202E\\u2066-"
      u"\\u2069]");
  const icu::UnicodeSet drop(kDropped, err);
  icu::UnicodeString kept;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const UChar32 c = text.char32At(i);
    if (drop.contains(c)) continue;
    if (c == 0x2018 || c == 0x2019 || c == 0x02BC || c == 0xFF07) {
      kept.append(UChar32('\''));
    } else if (c == 0x201C || c == 0x201D || c == 0x201E) {
      kept.append(UChar32('"'));
    } else {
      kept.append(c);
    }
  }
  std::string out;
  kept.toUTF8String(out);
  // ICU calls return at once when err already holds a failure, so one check here covers both the
  // normalizer and the set.
  return U_SUCCESS(err) ? out : "reference fold failed";
}

}  // namespace zk::testing
