// The scene manager's reaction to mode announcements, on a minimal set of
// scenes (the full start-up is covered by the scenario tests).
#include "flow/application_scene_manager.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game_state_manager.hpp"
#include "flow/scene_loader.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/services/device.hpp"
#include "platform/services/marker_engine.hpp"

using namespace norvane;

namespace {

class ModeAnnouncementTest : public ::testing::Test {
 protected:
  // The game state, device and marker engine are static and outlive a test, so they are reset
  // before any object that reads them is created. The scenes get empty builders: only whether they
  // are loaded matters here.
  void SetUp() override {
    GameStateManager::ResetStatics();
    platform::Device::ResetToDefault();
    platform::MarkerEngine::Instance().Reset();
    for (const char* n :
         {"StateManagerScene", "StartMenuScene", "MarkerScene", "MarkerlessScene", "PortalMarkerlessScene"})
      engine.Scenes().Register(
          n, [](engine::Scene&) {}, 2);
    engine::GameObject& go = engine::GameObject::Create("ApplicationSceneManager");
    go.AddComponent<SceneLoader>();
    manager = &go.AddComponent<ApplicationSceneManager>();
    sink = engine::Log::AddSink([this](engine::LogType t, const std::string& m) {
      if (t == engine::LogType::Error) errors.push_back(m);
    });
    engine.StepFrames(20);  // start-up: state scene, then the start menu
  }
  void TearDown() override {
    // The sink captures this fixture and writes to its errors. Members are destroyed in reverse
    // order, errors before the engine, so a sink left in place could write to a dead vector.
    engine::Log::RemoveSink(sink);
    // The static pointer would otherwise outlive the loader, which goes with the engine.
    SceneLoader::SetInstance(nullptr);
    GameStateManager::ResetStatics();
  }
  engine::Engine engine;
  ApplicationSceneManager* manager = nullptr;
  std::vector<std::string> errors;
  int sink = 0;
};

TEST_F(ModeAnnouncementTest, NoneLoadsNothingAndLogsTheError) {
  // Confirms that start-up reached the menu; otherwise the absence of the mode scenes below would
  // prove nothing.
  ASSERT_TRUE(engine.Scenes().IsLoaded("StartMenuScene"));
  GameStateManager::ChooseARMode(ARMode::None);
  engine.StepFrames(5);
  for (const char* n : {"MarkerScene", "MarkerlessScene", "PortalMarkerlessScene"})
    EXPECT_FALSE(engine.Scenes().IsLoaded(n)) << n;
  // Stops the test here if nothing was logged, since back() on an empty vector is undefined.
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back(), "[Application Scene Manager] AR Scene isn't selected as active!");
}

TEST_F(ModeAnnouncementTest, ModeLoadsItsSceneAndReplacesTheMenu) {
  GameStateManager::ChooseARMode(ARMode::Portal);
  // Checked before any frame runs: choosing the mode must start the load within the call itself.
  ASSERT_TRUE(manager->AsyncARSceneLoad());
  engine.StepFrames(3);
  EXPECT_TRUE(engine.Scenes().IsLoaded("PortalMarkerlessScene"));
  EXPECT_FALSE(engine.Scenes().IsLoaded("StartMenuScene"));
  EXPECT_TRUE(errors.empty());
}

}  // namespace
