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

// Member keys go out in camel case: a leading capital is lower-cased.
std::string CamelCaseKey(std::string_view key);

// The eight member keys, in datagram order.
bool IsMemberKey(std::string_view key);

// The datagram's JSON text: the static fields in insertion order, then
// project, platform, buildName, version, message, stack, localDate, level.
// Bytes that are not valid UTF-8 are written as U+FFFD, never thrown about.
std::string BuildDatagram(const nlohmann::ordered_json& staticFields, const DatagramIdentity& id,
                          std::string_view message, std::string_view stack, std::string_view localDate,
                          std::string_view level);

}  // namespace Brintel::Logger
