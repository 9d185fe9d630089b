// True scale, the point of the application: every model of the shipped
// catalogue, standing and hanging on the maker's print as the phone tracks
// it, measured in the room between the drawn screen's opposite corners,
// against its nominal diagonal (inches x 25.4 mm).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ar/tv/tv_scene_controller.hpp"
#include "core/game_state_manager.hpp"
#include "platform/render/renderer.hpp"
#include "platform/world/world.hpp"
#include "tests/support/scenario_run.hpp"

namespace norvane::app {
namespace {

struct Measured {
  std::string what;
  double nominal = 0, measured = 0;
};

// The screen's drawn corners (its mesh's lower-left and upper-right), in the
// room.
double ScreenDiagonalInRoom(const engine::Transform& tv) {
  const engine::Transform* screen = tv.Find("Panel/Screen");
  if (!screen) return 0;
  const auto* filter = screen->gameObject().GetComponent<engine::MeshFilter>();
  if (!filter || !filter->sharedMesh) return 0;
  const engine::Bounds b = filter->sharedMesh->GetBounds();
  const auto& world = platform::world::World::Instance();
  const engine::Vec3 a = world.SessionToRoom(screen->TransformPoint(b.Min()));
  const engine::Vec3 c = world.SessionToRoom(screen->TransformPoint(b.Max()));
  return glm::length(glm::dvec3(c) - glm::dvec3(a));
}

TEST(TrueScale, EveryModelOnTheMarkerHasItsNominalDiagonal) {
  std::vector<Measured> rows;
  std::size_t models = 0;
  test::AddTestStep("measure_every_tv", [&](Runner& r, const Step&) {
    GameStateManager& gsm = GameStateManager::Instance();
    const auto holders = r.FindObjects("NorvaneAR/Turntable/TVHolder");
    if (holders.empty()) return false;
    auto* holder = holders.front()->GetComponent<TVSceneController>();
    for (const TVDescription& line : gsm.Config->TVs) {
      gsm.SetCurrentTvDescription(&line);
      for (const TVModel& m : line.AvailableModels) {
        ++models;
        for (TVPlacement p : {TVPlacement::Standing, TVPlacement::Hanging}) {
          gsm.SetPlacementMode(p);
          gsm.SetSelectedModel(&m);
          r.StepFrame();
          const engine::Transform* tv = holder->CurrentTV();
          if (!tv || !tv->gameObject().ActiveInHierarchy()) return false;
          rows.push_back({line.Name + " " + std::to_string(m.Diagonal) + "\" " + ToString(p), m.Diagonal * 0.0254,
                          ScreenDiagonalInRoom(*tv)});
        }
      }
    }
    return true;
  });

  test::ScenarioRun run;
  run.WriteSteps(R"({"wait": 1.0}, {"click": "MarkerButton"}, {"wait": 1.0},
      {"camera": {"position": [0, 1.0, -0.75], "look_at": [0, 0.42, -0.3]}}, {"wait": 0.5},
      {"expect": {"marker_status": {"NorvaneAR": 3}}}, {"measure_every_tv": true})");
  ASSERT_EQ(run.Run(), 0) << run.Err();

  ASSERT_GT(models, 0u);
  ASSERT_EQ(rows.size(), 2 * models);  // every model measured in both placements
  double worst = 0;
  for (const Measured& m : rows) {
    EXPECT_NEAR(m.measured, m.nominal, 0.001) << m.what;
    worst = std::max(worst, std::fabs(m.measured - m.nominal));
  }
  std::printf("%zu models, both placements: worst |measured - nominal| = %.6f mm\n", models, worst * 1000);
}

}  // namespace
}  // namespace norvane::app
