// The remote log configuration parser: no input crashes it or throws
// anything but a configuration error; an accepted one can be sent with.
#include <string>

#include "core/logger/logger_config.hpp"
#include "fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const Brintel::Logger::LoggerConfig c = Brintel::Logger::ParseLoggerConfig(text, "loggerConfig.json");
    NV_FUZZ_CHECK(!c.logstashHost.empty());
    NV_FUZZ_CHECK(c.logstashHost.find('\0') == std::string::npos);
    NV_FUZZ_CHECK(c.logstashPort >= 1 && c.logstashPort <= 65535);
    for (unsigned char ch : c.logstashHttpUrl) NV_FUZZ_CHECK(ch > 0x20 && ch != 0x7f);
  } catch (const Brintel::Logger::LoggerConfigError& e) {
    const std::string what = e.what();
    NV_FUZZ_CHECK(what.rfind("loggerConfig.json", 0) == 0);
    NV_FUZZ_CHECK(what.size() < kMaxErrorLength);
  }
  return 0;
}
