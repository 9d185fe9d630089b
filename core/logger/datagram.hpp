#pragma once
// The remote log datagram: one compact JSON object per log message.
#include <chrono>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace Brintel::Logger {

// The largest payload one UDP datagram over IPv4 can carry.
inline constexpr std::size_t kMaxDatagramBytes = 65507;

// The build's identity, copied into every datagram.
struct DatagramIdentity {
  std::string project;
  std::string platform;
  std::string buildName;
  std::string version;
};

// Local date and time, "yyyy-MM-ddTHH:mm:ss", then "." and 1 to 7 digits of
// the second's fraction without trailing zeros (nothing when it is zero),
// then the local offset "+hh:mm" / "-hh:mm".
std::string FormatLocalDate(std::chrono::system_clock::time_point t);

// FormatLocalDate for a worker that formats many times a second: the date,
// time and offset are worked out once per second, not once per call.
class LocalDateFormatter {
 public:
  std::string Format(std::chrono::system_clock::time_point t);

 private:
  long long second_ = 0;
  bool valid_ = false;
  std::string head_;    // "yyyy-MM-ddTHH:mm:ss"
  std::string offset_;  // "+hh:mm"
};

// Member keys go out in camel case: a leading capital is lower-cased.
std::string CamelCaseKey(std::string_view key);

// The eight member keys, in datagram order.
bool IsMemberKey(std::string_view key);

// Appends `s` as a JSON string: quotation mark, backslash and control
// characters escaped, everything else as UTF-8. Each ill-formed UTF-8
// sequence (its longest valid-looking start, or one stray byte) becomes one
// U+FFFD, so hostile bytes can neither throw nor break the JSON.
void AppendJsonString(std::string& out, std::string_view s);

// Writes datagrams for one set of static fields and one identity: their part
// of the text is written once, each message only adds its own members.
class DatagramWriter {
 public:
  DatagramWriter(const nlohmann::ordered_json& staticFields, const DatagramIdentity& id);
  std::string Build(std::string_view message, std::string_view stack, std::string_view localDate,
                    std::string_view level) const;

 private:
  std::string head_;  // '{', the static fields, project .. version, and the comma before "message"
};

// The datagram's JSON text: the static fields in insertion order, then
// project, platform, buildName, version, message, stack, localDate, level,
// compact.
std::string BuildDatagram(const nlohmann::ordered_json& staticFields, const DatagramIdentity& id,
                          std::string_view message, std::string_view stack, std::string_view localDate,
                          std::string_view level);

}  // namespace Brintel::Logger
