#pragma once
// The platform trace: one line per platform action (an opened address, a
// saved file, a permission request, an analytics report...). The runner
// prints each as "<game time> platform <action> <details>" and scenarios
// match against them.
#include <functional>
#include <string>
#include <string_view>

namespace platform {

class Trace {
 public:
  using Sink = std::function<void(const std::string& action, const std::string& details)>;
  // Records an action; thread-safe. Without an installed sink it is dropped.
  static void Action(std::string_view action, std::string_view details = {});
  static int AddSink(Sink s);
  static void RemoveSink(int id);
};

}  // namespace platform
