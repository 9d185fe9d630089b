// How the AR scenes are wired, where only the built scene shows it: each
// listener of the AR kit's surface-ready event is subscribed once.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/services/ar_kit.hpp"
#include "tests/support/scenario_run.hpp"

namespace norvane::app {
namespace {

TEST(SceneWiring, TheSurfaceReadyEventHasOneHandlerPerListenerInMarkerlessAndPortal) {
  std::map<std::string, std::size_t> handlers;
  test::AddTestStep("count_surface_ready", [&](Runner& r, const Step& s) {
    const auto found = r.FindObjects("Surface");
    if (found.empty()) return false;
    const auto* surface = found.front()->GetComponent<platform::ArKitSurface>();
    if (!surface) return false;
    handlers[s.body.at("count_surface_ready").get<std::string>()] = surface->SurfaceReady.HandlerCount();
    return true;
  });

  test::ScenarioRun run;
  run.WriteSteps(R"({"wait": 1.0}, {"click": "MarkerlessButton"}, {"wait": 1.0},
      {"count_surface_ready": "Markerless"}, {"click": "HomeButton"}, {"wait": 1.0},
      {"click": "PortalButton"}, {"wait": 1.0}, {"count_surface_ready": "Portal"})");
  ASSERT_EQ(run.Run(), 0) << run.Err();

  // The wireframe's display is the one listener in both scenes.
  EXPECT_EQ(handlers["Markerless"], 1u);
  EXPECT_EQ(handlers["Portal"], 1u) << "the portal scene subscribes its display twice";
}

}  // namespace
}  // namespace norvane::app
