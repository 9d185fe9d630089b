// Case folding and trimming of the catalogue search.
#include "ui/selection/unicode_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using norvane::ToLowerUtf8;
using norvane::TrimSpaces;

TEST(UnicodeTextTest, LowerCasesEveryScriptPerCodePoint) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Vista V60", "vista v60"},
      {"ЯСЕНЬ Ёлка", "ясень ёлка"},      // Cyrillic, including Ё outside the main block
      {"ÄÖÜ ΣΩ", "äöü σω"},              // Latin-1 and Greek
      {"уже строчные", "уже строчные"},  // unchanged
      {"8K 55\"", "8k 55\""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ToLowerUtf8(c.in), c.out) << c.in;
}

TEST(UnicodeTextTest, BrokenBytesBecomeReplacementCharactersNotHalfCharacters) {
  // A lone lead byte, a stray continuation byte and a truncated sequence at
  // the end: each becomes U+FFFD and the text around them survives.
  EXPECT_EQ(ToLowerUtf8("A\xD0"
                        "B\x80"
                        "C\xE2\x82"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD"
            "c\xEF\xBF\xBD\xEF\xBF\xBD");
  // Upper-case Cyrillic Я is D0 AF; folding bytes alone would yield garbage.
  EXPECT_EQ(ToLowerUtf8("\xD0\xAF"), "\xD1\x8F");
}

TEST(UnicodeTextTest, TrimsOnlyPlainSpaces) {
  EXPECT_EQ(TrimSpaces("  vista  "), "vista");
  EXPECT_EQ(TrimSpaces("   "), "");
  EXPECT_EQ(TrimSpaces("a b"), "a b");
  EXPECT_EQ(TrimSpaces("\tvista "), "\tvista");
  EXPECT_EQ(TrimSpaces(" vista\n"), "vista\n");
}

}  // namespace
