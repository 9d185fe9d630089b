// How the AR scenes are wired, where only the built scene shows it: each
// listener of the AR kit's surface-ready event is subscribed once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "app/runner.hpp"
#include "platform/services/ar_kit.hpp"

namespace norvane::app {
namespace {

TEST(SceneWiring, TheSurfaceReadyEventHasOneHandlerPerListenerInMarkerlessAndPortal) {
  std::map<std::string, std::size_t> handlers;
  StepKinds::Instance().Add("count_surface_ready", [](const nlohmann::json&) {});
  Runner::AddStepRunner("count_surface_ready", [&](Runner& r, const Step& s) {
    const auto found = r.FindObjects("Surface");
    if (found.empty()) return false;
    const auto* surface = found.front()->GetComponent<platform::ArKitSurface>();
    if (!surface) return false;
    handlers[s.body.at("count_surface_ready").get<std::string>()] = surface->SurfaceReady.HandlerCount();
    return true;
  });

  const auto dir = std::filesystem::temp_directory_path() / "nv-scene-wiring";
  std::filesystem::create_directories(dir);
  const auto scenario = dir / "scenario.json";
  std::ofstream(scenario) << R"({"steps": [{"wait": 1.0}, {"click": "MarkerlessButton"}, {"wait": 1.0},
      {"count_surface_ready": "Markerless"}, {"click": "HomeButton"}, {"wait": 1.0},
      {"click": "PortalButton"}, {"wait": 1.0}, {"count_surface_ready": "Portal"}]})";
  std::ostringstream out, err;
  RunOptions o;
  o.assetsDir = NV_SOURCE_DIR "/assets";
  o.dataDir = (dir / "data").string();
  o.scenarioPath = scenario.string();
  ASSERT_EQ(Runner(o, out, err).Run(), 0) << err.str();
  std::filesystem::remove_all(dir);

  // The wireframe's display is the one listener in both scenes.
  EXPECT_EQ(handlers["Markerless"], 1u);
  EXPECT_EQ(handlers["Portal"], 1u) << "the portal scene subscribes its display twice";
}

}  // namespace
}  // namespace norvane::app
