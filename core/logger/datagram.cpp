/*
 * Builds one JSON object per log message, as text. DatagramWriter renders the static fields and
 * the identity once into a prefix, and Build appends the message, stack, date and level to a copy
 * of it. Strings go through AppendJsonString, which escapes them and replaces ill-formed UTF-8.
 * Dates are made separately, by FormatLocalDate or the caching LocalDateFormatter, and reach Build
 * as finished text.
 */
#include "core/logger/datagram.hpp"

#include <array>
#include <cstdio>
#include <ctime>

namespace Brintel::Logger {
namespace {

struct SplitTime {
  long long seconds;  // whole seconds since the epoch
  // From 0 to 9,999,999, also for times before the epoch.
  long long ticks;    // 100 ns units within the second
};

SplitTime Split(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<nanoseconds>(t.time_since_epoch());
  // Rounds down rather than towards zero, so the remainder is never negative: 0.3 s before the
  // epoch becomes second -1 with 7,000,000 ticks.
  const auto whole = floor<seconds>(sinceEpoch);
  return {whole.count(), (sinceEpoch - whole).count() / 100};
}

// "yyyy-MM-ddTHH:mm:ss" and "+hh:mm" of a second in local time.
void LocalParts(long long seconds, std::string& head, std::string& offset) {
  const std::time_t secs = static_cast<std::time_t>(seconds);
  std::tm lt{};
  localtime_r(&secs, &lt);
  std::array<char, 64> buf{};
  int n = std::snprintf(buf.data(), buf.size(), "%04d-%02d-%02dT%02d:%02d:%02d", lt.tm_year + 1900, lt.tm_mon + 1,
                        lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
  head.assign(buf.data(), static_cast<std::size_t>(n));
  long off = lt.tm_gmtoff;
  // The sign is taken before the value is made positive, so the hours and minutes divide cleanly
  // and a zero hour keeps its sign: -12600 gives "-03:30" and -1800 gives "-00:30".
  const char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  n = std::snprintf(buf.data(), buf.size(), "%c%02ld:%02ld", sign, off / 3600, (off % 3600) / 60);
  offset.assign(buf.data(), static_cast<std::size_t>(n));
}

std::string Assemble(const std::string& head, long long ticks, const std::string& offset) {
  std::string out;
  out.reserve(head.size() + 8 + offset.size());
  out += head;
  // A whole second gets no fraction at all, not ".0".
  if (ticks != 0) {
    char digits[7];
    // Filled from the right so that leading zeros survive: 50 ticks become "0000050" and, once the
    // trailing zeros are cut, ".000005".
    for (int i = 6; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + ticks % 10);
      ticks /= 10;
    }
    // The trimming loop needs no lower bound, because non-zero ticks below ten million leave at
    // least one non-zero digit.
    int len = 7;
    while (digits[len - 1] == '0') --len;
    out += '.';
    out.append(digits, static_cast<std::size_t>(len));
  }
  out += offset;
  return out;
}

// Length of the well-formed UTF-8 sequence at s[i], or 0 when ill-formed;
// `consumed` is how many bytes one replacement character stands for.
std::size_t Utf8Sequence(std::string_view s, std::size_t i, std::size_t& consumed) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing beyond U+10FFFF
  } else {
    // A stray continuation byte, or a lead byte that can start no valid sequence, is replaced on
    // its own.
    consumed = 1;
    return 0;
  }
  std::size_t k = 1;
  // Stops at the first byte that does not fit or at the end of the text. For E2 82 41 it stops
  // with k at 2, so the two bytes become one replacement character and 41 is read afresh as "A".
  for (; k < len && i + k < s.size(); ++k) {
    const unsigned char x = b(i + k);
    const bool ok = k == 1 ? (x >= lo && x <= hi) : (x >= 0x80 && x <= 0xBF);
    if (!ok) break;
  }
  if (k == len) return len;
  consumed = k;
  return 0;
}

}  // namespace

std::string FormatLocalDate(std::chrono::system_clock::time_point t) {
  const SplitTime st = Split(t);
  std::string head, offset;
  LocalParts(st.seconds, head, offset);
  return Assemble(head, st.ticks, offset);
}

std::string LocalDateFormatter::Format(std::chrono::system_clock::time_point t) {
  const SplitTime st = Split(t);
  // The date and offset are recomputed only when the second changes; calls within the same second
  // differ in their ticks alone. valid_ covers the first call, when second_ holds no computed
  // second yet. The cache is written without a lock, so threads must not share a formatter
  // unsynchronised.
  if (!valid_ || st.seconds != second_) {
    LocalParts(st.seconds, head_, offset_);
    second_ = st.seconds;
    valid_ = true;
  }
  return Assemble(head_, st.ticks, offset_);
}

std::string CamelCaseKey(std::string_view key) {
  std::string k(key);
  // Only a leading ASCII capital changes: "BuildName" becomes "buildName", "URL" becomes "uRL".
  if (!k.empty() && k[0] >= 'A' && k[0] <= 'Z') k[0] = static_cast<char>(k[0] - 'A' + 'a');
  return k;
}

// Compares the exact spelling, so "message" matches and "Message" does not until it has passed
// through CamelCaseKey.
bool IsMemberKey(std::string_view key) {
  static constexpr std::array<std::string_view, 8> kMembers = {"project", "platform", "buildName", "version",
                                                               "message", "stack",    "localDate", "level"};
  for (auto m : kMembers)
    if (m == key) return true;
  return false;
}

void AppendJsonString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    // Copy the run of bytes that need nothing done.
    std::size_t j = i;
    while (j < s.size()) {
      const unsigned char c = static_cast<unsigned char>(s[j]);
      // These bytes end a run: control characters, the quote and the backslash need escaping, and
      // bytes from 0x80 up need a UTF-8 check.
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++j;
    }
    out.append(s.data() + i, j - i);
    i = j;
    if (i == s.size()) break;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      std::size_t consumed = 0;
      const std::size_t len = Utf8Sequence(s, i, consumed);
      if (len != 0) {
        out.append(s.data() + i, len);
        i += len;
      } else {
        out += "\xEF\xBF\xBD";
        // At least 1 whenever the length is 0, so the loop always advances.
        i += consumed;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    ++i;
  }
  out += '"';
}

// The prefix ends with a comma, which is why Build can go straight on with "message". Everything
// is copied into head_, so neither argument is needed afterwards.
DatagramWriter::DatagramWriter(const nlohmann::ordered_json& staticFields, const DatagramIdentity& id) {
  // Appended, not assigned: g++ 12 at -O3 takes assigning a literal to a
  // string for an overlapping copy (a false -Wrestrict).
  head_ += '{';
  // Anything but an object, such as null, adds no fields.
  if (staticFields.is_object()) {
    for (const auto& [k, v] : staticFields.items()) {
      AppendJsonString(head_, CamelCaseKey(k));
      head_ += ':';
      // Compact output with non-ASCII text left as it is. The replace handler matters: by default
      // dump throws on invalid UTF-8. Keys nested inside a value keep their spelling.
      head_ += v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
      head_ += ',';
    }
  }
  const std::pair<const char*, const std::string*> members[] = {
      {"project", &id.project}, {"platform", &id.platform}, {"buildName", &id.buildName}, {"version", &id.version}};
  for (const auto& [key, value] : members) {
    head_ += '"';
    head_ += key;
    head_ += "\":";
    AppendJsonString(head_, *value);
    head_ += ',';
  }
}

std::string DatagramWriter::Build(std::string_view message, std::string_view stack, std::string_view localDate,
                                  std::string_view level) const {
  std::string out;
  // Only an estimate, since escapes can lengthen the text; exceeding it costs a reallocation.
  out.reserve(head_.size() + message.size() + stack.size() + localDate.size() + level.size() + 48);
  out += head_;
  out += "\"message\":";
  AppendJsonString(out, message);
  out += ",\"stack\":";
  AppendJsonString(out, stack);
  out += ",\"localDate\":";
  AppendJsonString(out, localDate);
  out += ",\"level\":";
  AppendJsonString(out, level);
  out += '}';
  return out;
}

std::string BuildDatagram(const nlohmann::ordered_json& staticFields, const DatagramIdentity& id,
                          std::string_view message, std::string_view stack, std::string_view localDate,
                          std::string_view level) {
  // Renders the prefix anew on each call; for many messages with the same identity, keep a
  // DatagramWriter instead.
  return DatagramWriter(staticFields, id).Build(message, stack, localDate, level);
}

}  // namespace Brintel::Logger
