#pragma once
// The engine log. Every message goes to the installed sinks (the runner's
// trace, from any thread); the MessageReceived event carries only messages
// logged on the main thread.
#include <functional>
#include <string>
#include <string_view>

#include "platform/engine/event.hpp"

namespace engine {

enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

// The platform's type names: "Error", "Assert", "Warning", "Log", "Exception".
std::string_view LogTypeName(LogType t);
// Lower-case level names of the trace: "error", "assert", "warning", "info",
// "exception".
std::string_view LogLevelName(LogType t);

class Log {
 public:
  using Sink = std::function<void(LogType, const std::string& message)>;

  static void Info(std::string_view msg) { Write(LogType::Log, msg); }
  static void Warning(std::string_view msg) { Write(LogType::Warning, msg); }
  static void Error(std::string_view msg) { Write(LogType::Error, msg); }
  static void Assert(std::string_view msg) { Write(LogType::Assert, msg); }
  static void Exception(std::string_view msg) { Write(LogType::Exception, msg); }
  static void Write(LogType type, std::string_view msg, std::string_view stackTrace = {});

  // Raised with (message, stack trace, type) for main-thread messages.
  static Event<const std::string&, const std::string&, LogType>& MessageReceived();

  // Sinks receive every message, from any thread; no lock is held while a
  // sink runs, so a sink may itself log (its messages follow the current
  // one). After RemoveSink returns the sink is not called again.
  static int AddSink(Sink s);
  static void RemoveSink(int id);

  // The thread whose messages raise MessageReceived (the engine's thread).
  static void SetMainThread();
  static bool OnMainThread();
};

}  // namespace engine
