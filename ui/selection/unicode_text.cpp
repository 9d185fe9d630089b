/*
 * Normalises text by decoding, mapping and re-encoding one code point at a time, and by trimming
 * without a copy.
 */
#include "ui/selection/unicode_text.hpp"

#include <utf8proc.h>

namespace norvane {

std::string ToLowerUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto left = static_cast<utf8proc_ssize_t>(text.size());
  utf8proc_uint8_t buf[4];
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0 || cp < 0) {
      // Advancing a single byte lets decoding resume at the next valid character. The replacement
      // takes three bytes, so the output can outgrow the reserved size.
      cp = 0xFFFD;  // skip one byte of a broken sequence
      n = 1;
    } else {
      cp = utf8proc_tolower(cp);
    }
    utf8proc_ssize_t w = utf8proc_encode_char(cp, buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(w));
    p += n;
    left -= n;
  }
  return out;
}

std::string_view TrimSpaces(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  // Text of spaces only ends here, since substr throws on a start of npos.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace norvane
