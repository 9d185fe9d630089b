#include "core/logger/datagram.hpp"

#include <array>
#include <cstdio>
#include <ctime>

namespace Brintel::Logger {

std::string FormatLocalDate(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<nanoseconds>(t.time_since_epoch());
  const auto whole = floor<seconds>(sinceEpoch);
  // The fraction in 100 ns ticks: seven digits at most.
  const long long ticks = (sinceEpoch - whole).count() / 100;

  const std::time_t secs = static_cast<std::time_t>(whole.count());
  std::tm lt{};
  localtime_r(&secs, &lt);

  std::array<char, 64> buf{};
  int n = std::snprintf(buf.data(), buf.size(), "%04d-%02d-%02dT%02d:%02d:%02d", lt.tm_year + 1900, lt.tm_mon + 1,
                        lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
  std::string out(buf.data(), static_cast<std::size_t>(n));
  if (ticks != 0) {
    std::snprintf(buf.data(), buf.size(), "%07lld", ticks);
    std::string frac(buf.data(), 7);
    frac.erase(frac.find_last_not_of('0') + 1);
    out += '.';
    out += frac;
  }
  long off = lt.tm_gmtoff;
  const char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  std::snprintf(buf.data(), buf.size(), "%c%02ld:%02ld", sign, off / 3600, (off % 3600) / 60);
  out += buf.data();
  return out;
}

std::string CamelCaseKey(std::string_view key) {
  std::string k(key);
  if (!k.empty() && k[0] >= 'A' && k[0] <= 'Z') k[0] = static_cast<char>(k[0] - 'A' + 'a');
  return k;
}

bool IsMemberKey(std::string_view key) {
  static constexpr std::array<std::string_view, 8> kMembers = {
      "project", "platform", "buildName", "version", "message", "stack", "localDate", "level"};
  for (auto m : kMembers)
    if (m == key) return true;
  return false;
}

std::string BuildDatagram(const nlohmann::ordered_json& staticFields, const DatagramIdentity& id,
                          std::string_view message, std::string_view stack, std::string_view localDate,
                          std::string_view level) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  if (staticFields.is_object()) {
    for (const auto& [k, v] : staticFields.items()) j[CamelCaseKey(k)] = v;
  }
  j["project"] = id.project;
  j["platform"] = id.platform;
  j["buildName"] = id.buildName;
  j["version"] = id.version;
  j["message"] = message;
  j["stack"] = stack;
  j["localDate"] = localDate;
  j["level"] = level;
  // Replacing invalid UTF-8 keeps serialisation from throwing on a worker;
  // ensure_ascii off writes Cyrillic and other text as UTF-8 bytes.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace Brintel::Logger
