#include "core/logger/logger_config.hpp"

#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/io/input_file.hpp"

namespace Brintel::Logger {
namespace {

using Json = nlohmann::json;

// Values echoed in error messages are clipped and escaped, so a hostile
// configuration cannot flood or garble the error output.
std::string Quote(const Json& v) {
  return platform::Excerpt(v, 60);
}

const Json& Present(const Json& root, const char* key, const std::string& file) {
  auto it = root.find(key);
  if (it == root.end()) throw LoggerConfigError(file, key, "is missing");
  if (it->is_null()) throw LoggerConfigError(file, key, "is null");
  return *it;
}

// The identity values and the host are JSON strings; a number or a boolean
// in their place is a mistake in the file, not a name.
std::string StringOf(const Json& root, const char* key, const std::string& file) {
  const Json& v = Present(root, key, file);
  if (!v.is_string()) throw LoggerConfigError(file, key, "must be a string, not " + std::string(v.type_name()));
  return v.get<std::string>();
}

// The port's text form: a string as it is, a number as its JSON text.
std::string PortText(const Json& root, const char* key, const std::string& file) {
  const Json& v = Present(root, key, file);
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number() || v.is_boolean()) return v.dump();
  throw LoggerConfigError(file, key, "must be a string or a number, not " + std::string(v.type_name()));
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

// An address a page can post to: http:// or https:// with a host, or a path
// on the page's own server ("/log", not "//host", which names another
// server without saying how to reach it). No spaces or control characters,
// which no address holds and which would be cut or garbled on the way.
bool IsHttpAddress(std::string_view s) {
  for (unsigned char ch : s)
    if (ch <= 0x20 || ch == 0x7f) return false;
  for (std::string_view scheme : {"http://", "https://"}) {
    if (s.substr(0, scheme.size()) == scheme) {
      const std::string_view rest = s.substr(scheme.size());
      return !rest.empty() && rest.front() != '/';
    }
  }
  return s.size() >= 1 && s.front() == '/' && (s.size() == 1 || s[1] != '/');
}

std::string WithoutFile(const std::string& message, const std::string& file) {
  if (message.compare(0, file.size() + 2, file + ": ") == 0) return message.substr(file.size() + 2);
  return message;
}

}  // namespace

LoggerConfigError::LoggerConfigError(std::string file, std::string key, const std::string& problem)
    : std::runtime_error(file + (key.empty() ? std::string() : ": key \"" + key + "\"") + ": " + problem),
      file_(std::move(file)),
      key_(std::move(key)) {}

LoggerConfig ParseLoggerConfig(std::string_view text, const std::string& file) {
  Json root;
  try {
    root = platform::ParseJsonDocument(text, file);
  } catch (const platform::InputFileError& e) {
    throw LoggerConfigError(file, "", WithoutFile(e.what(), file));
  }
  if (!root.is_object()) throw LoggerConfigError(file, "", "must hold one JSON object");

  LoggerConfig c;
  c.logstashHost = StringOf(root, "logstashHost", file);
  // With no host every message would be dropped while the run reports
  // nothing lost: a configuration without a collector is refused.
  if (c.logstashHost.empty()) throw LoggerConfigError(file, "logstashHost", "is empty: no collector to send to");
  for (unsigned char ch : c.logstashHost) {
    // A host name never holds control characters; a NUL would also cut the
    // name short on its way to the resolver.
    if (ch < 0x20 || ch == 0x7f) throw LoggerConfigError(file, "logstashHost", "holds a control character");
  }

  const std::string portText = PortText(root, "logstashPort", file);
  const Json* port = &*root.find("logstashPort");
  if (port->is_number_float() || !ParseInt32(portText, c.logstashPort))
    throw LoggerConfigError(file, "logstashPort", "value " + Quote(*port) + " is not a decimal integer");
  // Only a real UDP port can be sent to; any other number would lose every
  // message, so it is refused here rather than at each send.
  if (c.logstashPort < 1 || c.logstashPort > 65535)
    throw LoggerConfigError(file, "logstashPort", "value " + Quote(*port) + " is not a UDP port (1 to 65535)");

  c.project = StringOf(root, "project", file);
  c.platform = StringOf(root, "platform", file);
  c.buildName = StringOf(root, "buildName", file);
  c.version = StringOf(root, "version", file);

  if (root.contains(kLoggerHttpUrlKey)) {
    c.logstashHttpUrl = StringOf(root, kLoggerHttpUrlKey, file);
    if (!IsHttpAddress(c.logstashHttpUrl))
      throw LoggerConfigError(file, kLoggerHttpUrlKey,
                              "value " + Quote(root[kLoggerHttpUrlKey]) +
                                  " is not an http:// or https:// address or a path starting with /");
  }
  return c;
}

std::string ReadLoggerConfigText(const std::filesystem::path& file) {
  try {
    return platform::ReadInputFile(file, platform::kSmallFileLimit);
  } catch (const platform::InputFileError& e) {
    throw LoggerConfigError(file.string(), "", WithoutFile(e.what(), file.string()));
  }
}

LoggerConfig LoadLoggerConfig(const std::filesystem::path& file) {
  return ParseLoggerConfig(ReadLoggerConfigText(file), file.string());
}

}  // namespace Brintel::Logger
