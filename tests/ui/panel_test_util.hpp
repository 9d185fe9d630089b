#pragma once
// Shared pieces of the panel and widget tests: a log recorder and a
// TrigerableBase that records when it is triggered.
#include <string>
#include <vector>

#include "platform/engine/log.hpp"
#include "platform/engine/time.hpp"
#include "ui/screen_hider.hpp"

namespace paneltest {

// Records every main-thread log message while it lives.
class LogRecorder {
 public:
  LogRecorder() {
    conn_ = engine::Log::MessageReceived().Connect(
        [this](const std::string& m, const std::string&, engine::LogType) { lines.push_back(m); });
  }
  bool Has(const std::string& line) const {
    for (const auto& l : lines)
      if (l == line) return true;
    return false;
  }
  std::vector<std::string> lines;

 private:
  engine::ScopedConnection conn_;
};

// Records the frame of every Trigger call, and the order across probes.
class TriggerProbe : public norvane::TrigerableBase {
 public:
  TriggerProbe(std::vector<std::string>* order = nullptr, std::string id = {}) : order_(order), id_(std::move(id)) {}
  void Trigger() override {
    frames.push_back(engine::Time::FrameCount());
    if (order_) order_->push_back(id_);
  }
  std::vector<long long> frames;

 private:
  std::vector<std::string>* order_;
  std::string id_;
};

}  // namespace paneltest
