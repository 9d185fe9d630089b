#pragma once
// Shared pieces of the core tests: a recording analytics client, a log
// recorder, a small hand-built catalogue and an engine fixture that puts the
// process-wide state back to launch values.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/analytics.hpp"
#include "core/catalogue.hpp"
#include "core/game_state_manager.hpp"
#include "core/tv_template.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/services/analytics_client.hpp"
#include "platform/services/device.hpp"
#include "platform/services/marker_engine.hpp"

namespace norvane::testing {

class RecordingClient : public platform::AnalyticsClient {
 public:
  std::vector<std::string> calls;
  void StartSession() override { calls.push_back("start"); }
  void StopSession() override { calls.push_back("stop"); }
  void LogEvent(std::string_view c, std::string_view a, std::string_view l, std::int64_t v) override {
    calls.push_back("event|" + std::string(c) + "|" + std::string(a) + "|" + std::string(l) + "|" + std::to_string(v));
  }
  void LogTiming(std::string_view c, std::int64_t ms, std::string_view n, std::string_view l) override {
    calls.push_back("timing|" + std::string(c) + "|" + std::to_string(ms) + "|" + std::string(n) + "|" +
                    std::string(l));
  }
  void LogScreen(std::string_view t) override { calls.push_back("screen|" + std::string(t)); }
};

class LogRecorder {
 public:
  LogRecorder() {
    id_ = engine::Log::AddSink([this](engine::LogType t, const std::string& m) {
      lines.push_back(std::string(engine::LogLevelName(t)) + ": " + m);
    });
  }
  ~LogRecorder() { engine::Log::RemoveSink(id_); }
  std::vector<std::string> lines;
  std::vector<std::string> Matching(const std::string& part) const {
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
  }

 private:
  int id_ = 0;
};

inline TVModel Model(int diag, const std::string& templateName) {
  TVModel m;
  m.Diagonal = diag;
  m.Template.Name = templateName;
  m.Prefab = BuildTVTemplate(diag, m.Template);
  // Appended, not added to a literal: GCC 12 warns falsely (array-bounds)
  // on the literal's copy once this is inlined into some tests.
  for (std::size_t i = 0; i < kLinkCount; ++i) (m.Links[i] = "https://shop.example/") += std::to_string(i);
  return m;
}

// Two lines: "Vista V60" (43, 55) and "Ornata KV02M White" (32).
inline std::shared_ptr<const TVConfigs> SmallCatalogue() {
  auto c = std::make_shared<TVConfigs>();
  TVDescription a;
  a.Name = "Vista V60";
  a.AvailableModels = {Model(43, "Vista_43"), Model(55, "Vista_55")};
  TVDescription b;
  b.Name = "Ornata KV02M White";
  b.AvailableModels = {Model(32, "Ornata_32")};
  c->TVs = {a, b};
  return c;
}

// An engine and a clean process: static manager state, reported partners,
// marker engine and device profile back to launch values.
class CoreTest : public ::testing::Test {
 protected:
  CoreTest() {
    GameStateManager::ResetStatics();
    Analytics::ForgetReportedPartners();
    platform::MarkerEngine::Instance().Reset(3);
    platform::Device::ResetToDefault();
  }
  ~CoreTest() override {
    GameStateManager::ResetStatics();
    platform::MarkerEngine::Instance().Reset(3);
    platform::Device::ResetToDefault();
  }

  // A manager on its own object, registered as the instance.
  GameStateManager& MakeManager(std::shared_ptr<const TVConfigs> cfg = SmallCatalogue()) {
    catalogue = cfg;
    engine::GameObject& go = engine::GameObject::Create("StateManager");
    GameStateManager& m = go.AddComponent<GameStateManager>(cfg, client);
    EXPECT_EQ(&GameStateManager::Instance(), &m);
    return m;
  }

  engine::Engine engine{engine::EngineConfig{0.25}};
  std::shared_ptr<RecordingClient> client = std::make_shared<RecordingClient>();
  std::shared_ptr<const TVConfigs> catalogue;
  LogRecorder log;
};

}  // namespace norvane::testing
