/*
 * Runs an engine with the analytics and game state statics reset, and records what the platform
 * and the log report. A derived test calls MakeManager() first, because LineNamed() reads the
 * catalogue stored there. It then acts on the screen and reads the effects back through Opened()
 * and Logged(), which filter the recorded strings. The catalogue's links are generated from shop
 * number, name and diagonal, so an opened address shows where it came from.
 */
#pragma once
// Shared pieces of the selection tests: a catalogue with one line per
// category (one of them Cyrillic), a game state manager holding it, the
// platform trace and the log recorded, and helpers over a built screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/analytics.hpp"
#include "core/catalogue.hpp"
#include "core/game_state_manager.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/io/trace.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/selectable.hpp"

namespace seltest {

using namespace norvane;

// Every link gets its own shop number, so a wrong index shows up in a comparison. Model(50,
// "Vis").Links[3] names shop3 and ends in Vis-50.
inline TVModel Model(int diag, const std::string& slug) {
  TVModel m;
  m.Diagonal = diag;
  for (std::size_t i = 0; i < kLinkCount; ++i)
    m.Links[i] = "https://shop" + std::to_string(i) + ".example/" + slug + "-" + std::to_string(diag);
  return m;
}

inline TVDescription Line(std::string name, TVCategory c, std::vector<int> diags) {
  TVDescription d;
  d.Name = std::move(name);
  d.Category = c;
  d.PreviewSprite = "thumbnails/" + std::to_string(static_cast<int>(c)) + ".png";
  // The slug is the first three bytes of the name, so names here begin with ASCII letters. Two
  // lines that share those letters and a diagonal also share links: Vista Premium VP85 and Vista
  // V60 both give Vis-55.
  for (int diag : diags) d.AvailableModels.push_back(Model(diag, d.Name.substr(0, 3)));
  return d;
}

// One line per category, in category order.
inline std::shared_ptr<const TVConfigs> Catalogue() {
  // Tests index into this list (TVs[3] is Vista V60) and count on the diagonals' order, so add or
  // reorder entries with care.
  auto c = std::make_shared<TVConfigs>();
  c->TVs = {
      Line("Lumina 8K QX900", TVCategory::EightK_Lumina, {65, 75}),
      Line("Lumina QL800", TVCategory::Lumina, {55, 65}),
      Line("Vista Premium VP85", TVCategory::Vista_Premium, {55}),
      Line("Vista V60", TVCategory::Vista, {43, 50, 55}),
      Line("Ornata KV02M White", TVCategory::Ornata, {32, 43}),
      Line("Corsa Ясень", TVCategory::Corsa, {40}),
      Line("Lectra LX", TVCategory::Lectra, {24, 32}),
  };
  return c;
}

class SelectionTest : public ::testing::Test {
 protected:
  SelectionTest() {
    // Static state outlives a test, so it is reset both here and in the destructor.
    GameStateManager::ResetStatics();
    Analytics::ForgetReportedPartners();
    traceId_ =
        platform::Trace::AddSink([this](const std::string& a, const std::string& d) { trace.push_back(a + " " + d); });
    logId_ = engine::Log::AddSink([this](engine::LogType t, const std::string& m) {
      log.push_back(std::string(engine::LogLevelName(t)) + ": " + m);
    });
  }
  ~SelectionTest() override {
    // The sinks capture `this`, so they have to be removed before the recording vectors are
    // destroyed.
    platform::Trace::RemoveSink(traceId_);
    engine::Log::RemoveSink(logId_);
    GameStateManager::ResetStatics();
  }

  GameStateManager& MakeManager(std::shared_ptr<const TVConfigs> cfg = Catalogue()) {
    // Keeps the same shared object that the manager receives, so references from LineNamed() can
    // be compared by address with what the manager returns.
    catalogue = cfg;
    manager = &engine::GameObject::Create("StateManager").AddComponent<GameStateManager>(cfg);
    return *manager;
  }
  const TVDescription& LineNamed(const std::string& name) const {
    for (const TVDescription& d : catalogue->TVs)
      if (d.Name == name) return d;
    ADD_FAILURE() << "no line " << name;
    return catalogue->TVs.front();
  }
  std::vector<std::string> Opened() const {
    std::vector<std::string> out;
    for (const auto& t : trace)
      if (t.rfind("open-url ", 0) == 0) out.push_back(t.substr(9));
    // Drops the nine characters of "open-url " and keeps the address alone.
    return out;
  }
  bool Logged(const std::string& part) const {
    for (const auto& l : log)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  // Declared first, so it is built before the other members and before anything a derived fixture
  // creates, and destroyed after them.
  engine::Engine engine{engine::EngineConfig{1.0 / 30}};
  std::shared_ptr<const TVConfigs> catalogue;
  GameStateManager* manager = nullptr;
  std::vector<std::string> trace;
  std::vector<std::string> log;

 private:
  int traceId_ = 0;
  int logId_ = 0;
};

// Object `name` below `root` (anywhere in its tree), or none.
inline engine::GameObject* FindIn(engine::GameObject& root, const std::string& name) {
  // Depth first, with the root itself included. If several objects share a name, the first in
  // child order wins.
  if (root.Name() == name) return &root;
  for (engine::Transform* t : root.transform().Children())
    if (engine::GameObject* g = FindIn(t->gameObject(), name)) return g;
  return nullptr;
}

}  // namespace seltest
