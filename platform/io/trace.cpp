/*
 * Sinks sit in a map behind one mutex, and each action reaches them in id order on the calling
 * thread.
 */
#include "platform/io/trace.hpp"

#include <map>
#include <mutex>

namespace platform {
namespace {
std::mutex& Mu() {
  static std::mutex m;
  return m;
}
std::map<int, Trace::Sink>& Sinks() {
  static std::map<int, Trace::Sink> s;
  return s;
}
int nextId = 1;
}  // namespace

void Trace::Action(std::string_view action, std::string_view details) {
  std::lock_guard lock(Mu());
  const std::string a(action), d(details);
  // The mutex is held while sinks run, so a sink must not call Trace itself.
  for (auto& [id, s] : Sinks()) s(a, d);
}

int Trace::AddSink(Sink s) {
  std::lock_guard lock(Mu());
  int id = nextId++;
  Sinks().emplace(id, std::move(s));
  return id;
}

void Trace::RemoveSink(int id) {
  std::lock_guard lock(Mu());
  Sinks().erase(id);
}

}  // namespace platform
