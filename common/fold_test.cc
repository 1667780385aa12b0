/*
 * Checks the search fold row by row: the typed text is folded and looked for in the raw text
 * through HoldsEvery, then both folds are compared with a reference. A second test covers plain
 * ASCII, an invalid byte and the need for every word to be present. The rows that expect false
 * matter as much as the others, since a fold that drops too much would still pass the true ones.
 */
#include "common/fold.h"

#include <gtest/gtest.h>

#include "tests/support/fold_reference.h"

namespace zk {
namespace {

// Both `typed` and `text` are unfolded. `typed` is searched for as one piece, so "zoe muller"
// matches only where the two words stand side by side.
struct FoldCase {
  const char* script;
  const char* typed;
  const char* text;
  bool found;
};

// What a salesperson types against what the message holds, per script.
const FoldCase kFoldCases[] = {
    {"Latin", "école", "ÉCOLE ouverte", true},
    {"Latin", "jose", "José", true},
    {"Latin", "zoe muller", "Zoë Müller", true},
    {"Latin", "strasse", "Hauptstraße 5", true},
    {"Latin", "STRASSE", "straße", true},
    {"Latin", "e\u0301cole", "\u00e9cole", true},  // NFD against NFC
    {"Latin", "\u00e9cole", "e\u0301cole", true},
    {"Latin", "it's", "it\u2019s fine", true},
    {"Latin", "it\u2019s", "it's fine", true},
    {"Latin", "\u201cblue\u201d", "\"blue\" boxes", true},
    {"Latin", "dana", "da\u200ena", true},  // a direction mark
    {"Latin", "jose", "Josh", false},
    {"Greek", "καλημερα", "ΚΑΛΗΜΕΡΑ", true},
    {"Greek", "σοφος", "ΣΟΦΌΣ", true},  // final sigma, tonos
    {"Greek", "σοφος", "σοφία", false},
    {"Cyrillic", "заказ", "ЗАКАЗ готов", true},
    {"Cyrillic", "елка", "Ёлка", true},
    {"Cyrillic", "заказ", "закат", false},
    {"Turkish", "istanbul", "İSTANBUL", true},
    {"Turkish", "İstanbul", "istanbul", true},
    {"Hebrew", "שלום", "שָׁלוֹם לכולם", true},
    {"Hebrew", "שָׁלוֹם", "שלום", true},
    {"Hebrew", "בראשית", "בְּרֵאשִׁ֖ית", true},  // cantillation
    {"Hebrew", "שלום", "שלוש", false},
    {"Arabic", "مرحبا", "مَرْحَبًا", true},
    {"Arabic", "مرحبا", "مـرحـبا", true},  // tatweel
    {"Arabic", "مرحبا", "مرحلة", false},
    {"Emoji", "👍", "great 👍🏽", true},
    {"Emoji", "❤️", "with ❤ from", true},  // variation selector
    {"Emoji", "🎉", "great 👍", false},
};

TEST(FoldTest, SearchIgnoresCaseAndMarksInEveryScript) {
  // One buffer serves all rows, so text left over from an earlier row could show up as a false
  // match.
  std::string scratch;
  for (const FoldCase& c : kFoldCases) {
    SCOPED_TRACE(std::string(c.script) + ": " + c.typed + " in " + c.text);
    EXPECT_EQ(HoldsEvery(c.text, {SearchFold(c.typed)}, scratch), c.found);
    // The fold agrees with the reference fold, written apart from it.
    EXPECT_EQ(SearchFold(c.text), testing::ReferenceFold(c.text));
    EXPECT_EQ(SearchFold(c.typed), testing::ReferenceFold(c.typed));
  }
}

TEST(FoldTest, AsciiIsLowerCasedAndInvalidBytesKept) {
  // At 19 bytes, this text takes two eight-byte steps, then "off" byte by byte.
  EXPECT_EQ(SearchFold("Blue BOXES, 50%_off"), "blue boxes, 50%_off");
  EXPECT_EQ(SearchFold(""), "");
  EXPECT_EQ(SearchFold("A\xff"), "a\uFFFD");
  std::string scratch;
  // The text holds the words in the opposite order.
  EXPECT_TRUE(HoldsEvery("boxes of the blue ones", {"blue", "boxes"}, scratch));
  EXPECT_FALSE(HoldsEvery("boxes of the red ones", {"blue", "boxes"}, scratch));
}

}  // namespace
}  // namespace zk
