#include "platform/engine/log.hpp"

#include <map>
#include <mutex>
#include <thread>

namespace engine {
namespace {
std::mutex& Mu() {
  static std::mutex m;
  return m;
}
std::map<int, Log::Sink>& Sinks() {
  static std::map<int, Log::Sink> s;
  return s;
}
int gNextSink = 1;
std::thread::id gMain = std::this_thread::get_id();
}  // namespace

std::string_view LogTypeName(LogType t) {
  switch (t) {
    case LogType::Error:
      return "Error";
    case LogType::Assert:
      return "Assert";
    case LogType::Warning:
      return "Warning";
    case LogType::Log:
      return "Log";
    case LogType::Exception:
      return "Exception";
  }
  return "Log";
}

std::string_view LogLevelName(LogType t) {
  switch (t) {
    case LogType::Error:
      return "error";
    case LogType::Assert:
      return "assert";
    case LogType::Warning:
      return "warning";
    case LogType::Log:
      return "info";
    case LogType::Exception:
      return "exception";
  }
  return "info";
}

Event<const std::string&, const std::string&, LogType>& Log::MessageReceived() {
  static Event<const std::string&, const std::string&, LogType> ev;
  return ev;
}

void Log::Write(LogType type, std::string_view msg, std::string_view stackTrace) {
  const std::string m(msg);
  {
    std::lock_guard lock(Mu());
    for (auto& [id, s] : Sinks()) s(type, m);
  }
  if (OnMainThread()) {
    const std::string st(stackTrace);
    MessageReceived().Raise(m, st, type);
  }
}

int Log::AddSink(Sink s) {
  std::lock_guard lock(Mu());
  int id = gNextSink++;
  Sinks().emplace(id, std::move(s));
  return id;
}

void Log::RemoveSink(int id) {
  std::lock_guard lock(Mu());
  Sinks().erase(id);
}

void Log::SetMainThread() {
  gMain = std::this_thread::get_id();
}
bool Log::OnMainThread() {
  return std::this_thread::get_id() == gMain;
}

}  // namespace engine
