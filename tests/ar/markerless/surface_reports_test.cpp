// What listens to the AR kit's surface attach: the found report to the game
// state, one log line per detected surface (each once, in the kit's order),
// the legend request; and the wireframe waiting for surface-ready. Run on
// the simulated room, as the phone finds its floor and then a wall.
#include <gtest/gtest.h>

#include "ar/markerless/ar_tracker_notify.hpp"
#include "ar/markerless/markerless_tips_controller.hpp"
#include "ar/placement/mesh_visualizer.hpp"
#include "ar/markerless/plane_visualizer.hpp"
#include "ar/markerless/short_legend_request.hpp"
#include "platform/services/ar_kit.hpp"
#include "platform/world/room_loader.hpp"
#include "platform/world/world.hpp"
#include "tests/core/core_test_support.hpp"

using namespace engine;
using platform::world::World;

namespace norvane::testing {
namespace {

class SurfaceReportsTest : public CoreTest {
 protected:
  SurfaceReportsTest() {
    auto r = platform::world::LoadRoom(
        platform::world::ResolveRoomFile(std::string(NV_SOURCE_DIR) + "/assets", "living-room"), nullptr);
    EXPECT_TRUE(r) << r.Error;
    World::Instance().Reset(r.room);
    World::Instance().Attach(engine);
    manager = &MakeManager();
    manager->SetCurrentTvDescription(&catalogue->TVs[0]);

    Scene& s = *engine.Scenes().GetActiveScene();
    platform::CreateArCamera(s);
    controller = &GameObject::CreateIn(s, "ARKit").AddComponent<platform::ArKitController>();
    GameObject& surf = GameObject::CreateIn(s, "Surface");
    surface = &surf.AddComponent<platform::ArKitSurface>();
    vis = &surf.AddComponent<MeshVisualizer>();
    surf.AddComponent<ARTrackerNotify>().SurfController = surface;
    planes = &surf.AddComponent<PlaneVisualizer>();
    planes->SurfController = surface;
    planes->Controller = controller;
    tips = &GameObject::CreateIn(s, "Tips").AddComponent<MarkerlessTipsController>();
    auto& request = GameObject::CreateIn(s, "TouchArea").AddComponent<ShortLegendRequest>();
    request.tipsController = tips;
    request.surface = surface;
    engine.Step();
  }
  ~SurfaceReportsTest() override { World::Instance().Reset(); }

  // Sways the phone sideways while looking at `at`, as a user scanning does.
  void Scan(Vec3 from, Vec3 at, int seconds) {
    const Vec3 side = glm::normalize(glm::cross(Vec3(0, 1, 0), at - from)) * 0.2f;
    for (int i = 0; i < seconds; ++i) {
      World::Instance().MovePhone(from + (i % 2 ? side : -side), at + (i % 2 ? side : -side), 1.0);
      engine.StepSeconds(1.0);
    }
  }

  GameStateManager* manager = nullptr;
  platform::ArKitController* controller = nullptr;
  platform::ArKitSurface* surface = nullptr;
  MeshVisualizer* vis = nullptr;
  PlaneVisualizer* planes = nullptr;
  MarkerlessTipsController* tips = nullptr;
};

TEST_F(SurfaceReportsTest, FloorThenWallEachLoggedOnceFoundReportedAndLegendAsked) {
  Scan({0.8f, 1.3f, -0.5f}, {0.8f, 0.0f, 0.3f}, 4);
  ASSERT_TRUE(surface->IsAttached());
  EXPECT_TRUE(vis->hasSurface);
  EXPECT_EQ(manager->CurrentPartner, PartnerID::NorvaneAR_Markerless);
  EXPECT_EQ(log.Matching("Analytics: Partner launch NorvaneAR_Markerless").size(), 1u);
  const auto floorLines = log.Matching("Type: HORIZONTAL_PLANE, Rot:(0.0, 0.0, 0.0), vtxCount: ");
  EXPECT_EQ(floorLines.size(), 1u);
  EXPECT_TRUE(tips->showingShortTutorialCoroutine.Started());  // asked at the attach

  // A wall found later is logged when the list is read again, and the floor
  // is not logged twice.
  Scan({0.0f, 1.4f, 0.0f}, {1.6f, 1.4f, 2.0f}, 5);
  ASSERT_GE(controller->GetSurfaces().size(), 2u);
  planes->SurfacesUpdated();
  planes->SurfacesUpdated();
  // Every surface once, in the kit's order.
  const auto lines = log.Matching("]: Type: ");
  const auto& list = controller->GetSurfaces();
  ASSERT_EQ(lines.size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i)
    EXPECT_NE(lines[i].find("Surface [" + std::to_string(list[i].id) +
                            "]: Type: " + platform::SurfaceTypeName(list[i].type) + ", Rot:("),
              std::string::npos)
        << lines[i];
  EXPECT_EQ(planes->Surfaces.size(), controller->GetSurfaces().size());
  EXPECT_EQ(log.Matching("Analytics: Partner launch").size(), 1u);  // attach comes once
}

}  // namespace
}  // namespace norvane::testing
