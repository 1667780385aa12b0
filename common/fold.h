// Text as search compares it, the way WhatsApp's own search does: without
// regard to case (full Unicode case folding: "ß" is "ss", "İ" is "i", a
// final sigma is a sigma), to accents and other marks (Hebrew points and
// cantillation, Arabic harakat; tatweel too), to which apostrophe or
// double quote was typed (’ ‘ ʼ ＇ are ', “ ” „ are "), to NFC or NFD, and
// to invisible direction marks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zk {

// The folded text, as UTF-8 (an invalid byte becomes U+FFFD). ASCII text
// is only lower-cased, which is what the whole fold does to it.
std::string SearchFold(std::string_view s);

// Whether `text` holds every one of `words`, each already folded
// (SearchFold), in any order. `scratch` keeps its capacity between calls.
bool HoldsEvery(std::string_view text, const std::vector<std::string>& words,
                std::string& scratch);

// The fold of `text` appended to `out`, and the test on a folded text: for
// a caller that folds several texts into one buffer.
void FoldOnto(std::string_view text, std::string& out);
bool HoldsEveryFolded(std::string_view folded,
                      const std::vector<std::string>& words);

}  // namespace zk
