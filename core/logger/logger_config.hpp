#pragma once
// The remote log writer's configuration: one JSON object in the application's
// read-only data folder.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Brintel::Logger {

// The configuration's file name inside the read-only data folder.
inline constexpr std::string_view kLoggerConfigFileName = "loggerConfig.json";

// A configuration that cannot be used: the file is missing, not a regular
// file, too large or unreadable, it is not one JSON object, or a key is
// missing, null, repeated or malformed (an empty host included). File() is
// the file's path; Key() the offending key (empty when the whole file is at
// fault).
class LoggerConfigError : public std::runtime_error {
 public:
  LoggerConfigError(std::string file, std::string key, const std::string& problem);
  const std::string& File() const { return file_; }
  const std::string& Key() const { return key_; }

 private:
  std::string file_;
  std::string key_;
};

struct LoggerConfig {
  std::string logstashHost;  // never empty
  std::int32_t logstashPort = 0;
  std::string project;
  std::string platform;
  std::string buildName;
  std::string version;
  // Where a page, which has no UDP, posts each message's JSON (HTTP POST):
  // an http or https address, or a path on the page's own server. Optional
  // (key "logstashHttpUrl"): empty when the file has none; the desktop
  // build sends datagrams and does not use it.
  std::string logstashHttpUrl;
};

// The optional key of the HTTP collector's address.
inline constexpr const char* kLoggerHttpUrlKey = "logstashHttpUrl";

// Parses the configuration text; `file` only names the source in errors.
LoggerConfig ParseLoggerConfig(std::string_view text, const std::string& file);

// The whole text of the configuration file; LoggerConfigError when it is
// missing, not a small regular file, or unreadable.
std::string ReadLoggerConfigText(const std::filesystem::path& file);

// Reads and parses the file at `file`.
LoggerConfig LoadLoggerConfig(const std::filesystem::path& file);

}  // namespace Brintel::Logger
