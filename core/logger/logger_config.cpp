#include "core/logger/logger_config.hpp"

#include <charconv>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

namespace Brintel::Logger {
namespace {

using Json = nlohmann::json;

// Values echoed in error messages are clipped and escaped, so a hostile
// configuration cannot flood or garble the error output.
std::string Quote(const Json& v) {
  std::string s = v.dump(-1, ' ', true, Json::error_handler_t::replace);
  constexpr std::size_t kMax = 60;
  if (s.size() > kMax) s = s.substr(0, kMax) + "...";
  return s;
}

// The text form of a value: strings as they are, numbers and booleans as
// their JSON text. Objects and arrays have no sensible text form here.
std::string TextOf(const Json& root, const char* key, const std::string& file) {
  auto it = root.find(key);
  if (it == root.end()) throw LoggerConfigError(file, key, "is missing");
  const Json& v = *it;
  if (v.is_null()) throw LoggerConfigError(file, key, "is null");
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number() || v.is_boolean()) return v.dump();
  throw LoggerConfigError(file, key, "must be a string, not " + std::string(v.type_name()));
}

// A decimal 32-bit integer: an optional sign and digits, nothing else.
bool ParseInt32(std::string_view s, std::int32_t& out) {
  if (s.empty()) return false;
  std::size_t start = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  if (start == s.size()) return false;
  for (std::size_t i = start; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  if (s[0] == '+') s.remove_prefix(1);
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

}  // namespace

LoggerConfigError::LoggerConfigError(std::string file, std::string key, const std::string& problem)
    : std::runtime_error(file + (key.empty() ? std::string() : ": key \"" + key + "\"") + ": " + problem),
      file_(std::move(file)),
      key_(std::move(key)) {}

LoggerConfig ParseLoggerConfig(std::string_view text, const std::string& file) {
  Json root;
  try {
    root = Json::parse(text);
  } catch (const Json::parse_error& e) {
    throw LoggerConfigError(file, "", std::string("is not valid JSON (") + e.what() + ")");
  }
  if (!root.is_object()) throw LoggerConfigError(file, "", "must hold one JSON object");

  LoggerConfig c;
  c.logstashHost = TextOf(root, "logstashHost", file);
  for (unsigned char ch : c.logstashHost) {
    // A host name never holds control characters; a NUL would also cut the
    // name short on its way to the resolver.
    if (ch < 0x20 || ch == 0x7f) throw LoggerConfigError(file, "logstashHost", "holds a control character");
  }

  const std::string portText = TextOf(root, "logstashPort", file);
  const Json* port = &*root.find("logstashPort");
  if (port->is_number_float() || !ParseInt32(portText, c.logstashPort))
    throw LoggerConfigError(file, "logstashPort", "value " + Quote(*port) + " is not a decimal integer");
  // Only a real UDP port can be sent to; any other number would lose every
  // message, so it is refused here rather than at each send.
  if (c.logstashPort < 1 || c.logstashPort > 65535)
    throw LoggerConfigError(file, "logstashPort", "value " + Quote(*port) + " is not a UDP port (1 to 65535)");

  c.project = TextOf(root, "project", file);
  c.platform = TextOf(root, "platform", file);
  c.buildName = TextOf(root, "buildName", file);
  c.version = TextOf(root, "version", file);
  return c;
}

std::string ReadLoggerConfigText(const std::filesystem::path& file) {
  const std::string name = file.string();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) throw LoggerConfigError(name, "", "is missing");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw LoggerConfigError(name, "", "cannot be read");
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw LoggerConfigError(name, "", "cannot be read");
  return ss.str();
}

LoggerConfig LoadLoggerConfig(const std::filesystem::path& file) {
  return ParseLoggerConfig(ReadLoggerConfigText(file), file.string());
}

}  // namespace Brintel::Logger
