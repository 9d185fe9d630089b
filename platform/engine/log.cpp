#include "platform/engine/log.hpp"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace engine {
namespace {
struct SinkEntry {
  int id;
  Log::Sink fn;
};
using SinkList = std::vector<std::shared_ptr<SinkEntry>>;

// The sink list is replaced, never edited: a message takes the current list
// under the lock and calls the sinks after letting go of it, so a sink may
// log, and add or remove sinks, without deadlocking.
std::mutex& Mu() {
  static std::mutex m;
  return m;
}
std::shared_ptr<const SinkList>& Sinks() {
  static std::shared_ptr<const SinkList> s = std::make_shared<const SinkList>();
  return s;
}
int gNextSink = 1;
std::atomic<std::thread::id> gMain{std::this_thread::get_id()};

// Messages logged by a sink while it runs are delivered after the current
// message has reached every sink, so a sink that logs never recurses into
// itself. A sink that logs for every message it gets is cut off after
// kMaxFollowUps messages.
constexpr int kMaxFollowUps = 64;
thread_local bool tInSinks = false;
thread_local std::vector<std::pair<LogType, std::string>> tFollowUps;

std::shared_ptr<const SinkList> CurrentSinks() {
  std::lock_guard lock(Mu());
  return Sinks();
}

void Deliver(const SinkList& sinks, LogType type, const std::string& m) {
  for (const auto& e : sinks) {
    try {
      e->fn(type, m);
    } catch (const std::exception& x) {
      std::fprintf(stderr, "log sink failed: %s\n", x.what());
    } catch (...) {
      std::fprintf(stderr, "log sink failed\n");
    }
  }
}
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
  if (tInSinks) {
    tFollowUps.emplace_back(type, m);
  } else {
    tInSinks = true;
    Deliver(*CurrentSinks(), type, m);
    for (int i = 0; i < kMaxFollowUps && !tFollowUps.empty(); ++i) {
      auto [t, text] = std::move(tFollowUps.front());
      tFollowUps.erase(tFollowUps.begin());
      Deliver(*CurrentSinks(), t, text);
    }
    tFollowUps.clear();
    tInSinks = false;
  }
  if (OnMainThread()) {
    const std::string st(stackTrace);
    MessageReceived().Raise(m, st, type);
  }
}

int Log::AddSink(Sink s) {
  std::lock_guard lock(Mu());
  int id = gNextSink++;
  auto next = std::make_shared<SinkList>(*Sinks());
  next->push_back(std::make_shared<SinkEntry>(SinkEntry{id, std::move(s)}));
  Sinks() = std::move(next);
  return id;
}

void Log::RemoveSink(int id) {
  std::shared_ptr<SinkEntry> removed;
  {
    std::lock_guard lock(Mu());
    auto next = std::make_shared<SinkList>();
    for (const auto& e : *Sinks()) {
      if (e->id == id)
        removed = e;
      else
        next->push_back(e);
    }
    Sinks() = std::move(next);
  }
  // Once this returns the sink is called no more: wait for messages other
  // threads are delivering to it (not for one this thread is inside).
  if (removed && !tInSinks)
    while (removed.use_count() > 1) std::this_thread::yield();
}

void Log::SetMainThread() {
  gMain.store(std::this_thread::get_id(), std::memory_order_release);
}
bool Log::OnMainThread() {
  return std::this_thread::get_id() == gMain.load(std::memory_order_acquire);
}

}  // namespace engine
