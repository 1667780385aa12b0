// Text helpers that every message of the program uses: the quoted form of a
// value (%q), strict UTF-8 decoding, and a few small string operations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

// One decoded character: for a byte that does not start valid UTF-8
// (overlong forms and encoded surrogates included) `valid` is false, `rune`
// is U+FFFD and `width` is 1.
struct Rune {
  char32_t rune;
  int width;
  bool valid;
};
Rune DecodeRune(std::string_view s, std::size_t at);
void AppendRune(std::string& out, char32_t r);
// The text with every byte that is not part of valid UTF-8 replaced by
// U+FFFD; valid text comes back unchanged.
std::string ValidUTF8(std::string_view s);

// The value as a double-quoted text: quotes and backslashes escaped,
// \a \b \f \n \r \t \v for those controls, other controls and invalid bytes
// as \xNN, other characters that are not printable (spaces other than the
// ASCII one, line and paragraph separators, format characters, unassigned
// code points) as \uNNNN or \UNNNNNNNN, and every printable character kept.
std::string Quote(std::string_view s);

// Words joined with `sep`, a single space unless given.
std::string JoinWords(const std::vector<std::string>& words,
                      std::string_view sep = " ");

// White space is the Unicode White_Space property (the no-break space
// included).
bool IsSpace(char32_t r);
// The text with white space removed from both ends.
std::string_view TrimSpace(std::string_view s);
// The lines of `text`, split at each line feed (which no line keeps); a final
// line feed ends the last line and starts no empty one.
std::vector<std::string_view> SplitLines(std::string_view text);
// The invisible marks that set the direction of text: the Arabic letter
// mark, the left-to-right and right-to-left marks, the embeddings and
// overrides (U+202A to U+202E) and the isolates (U+2066 to U+2069).
bool IsDirectionMark(char32_t r);
// The text without the invisible direction marks a terminal may copy along
// with a right-to-left name: U+200E, U+200F and U+2066 to U+2069.
std::string WithoutDirectionMarks(std::string_view s);

std::string AsciiLower(std::string_view s);

}  // namespace zk

namespace zk {

// Unicode simple case mapping to lower case, character by character; bytes
// that are not valid UTF-8 stay as they are.
std::string LowerText(std::string_view s);
// The number of characters (code points; an invalid byte counts as one).
std::size_t CountRunes(std::string_view s);

}  // namespace zk
