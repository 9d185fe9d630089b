#pragma once
// Forwards every main-thread engine log message to a remote log collector:
// one UDP datagram of compact JSON per message, built and sent on a small
// thread pool so that logging never waits for the network. The web build,
// which has no UDP, posts the same JSON text as one HTTP POST a message to
// the configuration's "logstashHttpUrl", counted sent and lost alike.
//
//   auto writer = std::make_unique<LogstashUdpLoggerWriter>(assetsDir);  // may throw LoggerConfigError
//   ...
//   writer->Destroy();  // at quit: unsubscribes, finishes, reports losses on stderr
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/logger/logger_config.hpp"
#include "platform/engine/event.hpp"
#include "platform/engine/log.hpp"

namespace Brintel::Logger {

struct LogstashUdpLoggerWriterOptions {
  // Worker threads that build and send datagrams.
  std::size_t threads = 2;
  // Messages waiting or in flight; beyond either bound a message is dropped
  // and counted lost, so a log storm cannot grow memory without limit.
  std::size_t maxQueued = 10000;
  std::size_t maxQueuedBytes = 16u << 20;
  // How long a resolved collector address (or a failed lookup) is reused;
  // zero resolves for every message.
  std::chrono::milliseconds addressCacheTtl{1000};
  // How long Destroy() lets queued messages go out before dropping the rest.
  std::chrono::milliseconds drainTimeout{1000};
  // The web build's wait for the collector's answer to one POST.
  std::chrono::milliseconds httpTimeout{5000};
  // The clock of "localDate"; empty means the system clock.
  std::function<std::chrono::system_clock::time_point()> clock;
  // Where Destroy() writes its one-line account; null writes nothing.
  std::ostream* report = &std::cerr;
};

// What happened to the messages handed to the writer.
struct LogstashUdpLoggerStats {
  std::uint64_t accepted = 0;       // queued for sending
  std::uint64_t sent = 0;           // handed to the network as one datagram
  std::uint64_t lostQueueFull = 0;  // dropped at once: too many or too many bytes waiting
  std::uint64_t lostTooLarge = 0;   // JSON text larger than one datagram
  std::uint64_t lostUnresolved = 0;
  std::uint64_t lostSendFailed = 0;  // socket error or a refusal seen at send
  std::uint64_t lostAtShutdown = 0;  // still queued when Destroy() gave up waiting
  std::uint64_t Lost() const { return lostQueueFull + lostTooLarge + lostUnresolved + lostSendFailed + lostAtShutdown; }
};

class LogstashUdpLoggerWriter {
 public:
  using Options = LogstashUdpLoggerWriterOptions;
  using Stats = LogstashUdpLoggerStats;

  // Reads "loggerConfig.json" in the application's read-only data folder
  // (platform::AppPaths::AssetsDir()) and subscribes to the engine log.
  LogstashUdpLoggerWriter();
  // The same with the data folder and options given.
  // Throws LoggerConfigError (naming the file and the key) when the file is
  // missing or unusable; then no writer exists and nothing is sent.
  explicit LogstashUdpLoggerWriter(const std::filesystem::path& dataFolder, Options options = {});
  ~LogstashUdpLoggerWriter();
  LogstashUdpLoggerWriter(const LogstashUdpLoggerWriter&) = delete;
  LogstashUdpLoggerWriter& operator=(const LogstashUdpLoggerWriter&) = delete;

  // Unsubscribes from the engine log, lets already queued messages go out
  // (for at most Options::drainTimeout), and writes the account of sent and
  // lost messages once to the report stream. Nothing is sent after it
  // returns. Idempotent; the destructor calls it. Main thread only.
  void Destroy();

  // Entries sent at the head of every datagram, in insertion order. Keys go
  // out camel-cased and must differ from the eight member keys and from each
  // other: AddStaticField throws std::invalid_argument otherwise. Main
  // thread only; the reference holds until the next AddStaticField.
  const nlohmann::ordered_json& StaticFields() const;
  void AddStaticField(const std::string& key, nlohmann::ordered_json value);

  Stats GetStats() const;
  // Messages queued or in flight.
  std::size_t Pending() const;
  // Waits until nothing is queued or in flight; false on timeout.
  bool WaitIdle(std::chrono::milliseconds timeout) const;

  // The one-line account Destroy() reports.
  static std::string FormatReport(const Stats& s);

 private:
  struct State;

  void Init(const std::string& jsonString, const std::string& file);
  void HandleLog(const std::string& logString, const std::string& stackTrace, engine::LogType type);
  void Send(const std::string& message, const std::string& stack, engine::LogType type);
  void SendToLogstash(const std::string& message, const std::string& stack, engine::LogType type);

  std::shared_ptr<State> state_;
  engine::ScopedConnection subscription_;
  bool destroyed_ = false;
};

}  // namespace Brintel::Logger
