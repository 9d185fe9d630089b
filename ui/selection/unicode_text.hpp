#pragma once
// Text helpers of the catalogue search. Names are UTF-8 and include Cyrillic
// lines, so case is folded per code point (never per byte, which would tear
// multi-byte characters apart).
#include <string>
#include <string_view>

namespace norvane {

// Lower-cases every code point by the Unicode simple lower-case mapping.
// Bytes that are not valid UTF-8 become U+FFFD, so the result is always
// valid UTF-8 and a broken name can never match half of a character.
std::string ToLowerUtf8(std::string_view text);

// `text` without leading and trailing U+0020 characters. Tabs, line breaks
// and other white space are kept: they take part in the match.
std::string_view TrimSpaces(std::string_view text);

}  // namespace norvane
