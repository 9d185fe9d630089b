// The live page's frames, as the page hands them over: a tap whose press
// and release fall in one page frame still presses the button (the release
// comes a frame later), the report says where the AR buttons are and when
// an AR mode is on, and an AR session in the input makes the browser's
// frames the camera and its planes the AR kit's surfaces, until it ends.
#include <gtest/gtest.h>

#include "app/page_live.hpp"
#include "core/game_state_manager.hpp"
#include "platform/camera/camera_feed.hpp"
#include "platform/engine/input.hpp"
#include "platform/services/ar_kit.hpp"
#include "tests/support/scenario_run.hpp"

namespace norvane::app {
namespace {

using nlohmann::json;

TEST(PageDrive, ATapOpensMarkerlessAndTheSessionBringsItsSurfaces) {
  std::string problems;
  auto expect = [&](bool ok, const std::string& what) { if (!ok) problems += "\n  " + what; };
  test::AddTestStep("page", [&](Runner& r, const Step&) {
    PageDrive d(r);
    d.Apply(json::object());
    d.Run(1.0 / 60);
    json rep = d.Report();
    expect(rep["arButtons"].size() == 2, "two AR buttons on the start menu: " + rep.dump());
    expect(!rep["wantsXr"].get<bool>(), "no AR mode on the start menu");
    const json b = rep["arButtons"][0];  // the Markerless button, [left, top, right, bottom]
    const double x = (b[0].get<double>() + b[2].get<double>()) / 2, y = (b[1].get<double>() + b[3].get<double>()) / 2;
    d.Apply({{"events", {{{"t", "down"}, {"x", x}, {"y", y}}, {{"t", "up"}, {"x", x}, {"y", y}}}}});
    expect(engine::Input::PointerHeld(), "the release waits for the next frame");
    d.Run(1.0 / 60);
    d.Apply(json::object());
    expect(!engine::Input::PointerHeld(), "the release came with the next frame");
    d.Run(1.0 / 60);
    for (int i = 0; i < 60 && !d.Report()["wantsXr"].get<bool>(); ++i) d.Run(1.0 / 60);
    expect(GameStateManager::Mode() == ARMode::Markerless, "the tap chose Markerless");
    expect(d.Report()["wantsXr"].get<bool>(), "Markerless is an AR mode: " + d.Report().dump());

    // The session: a phone 1.4 m up looking ahead, the floor under it.
    d.Apply({{"events", {{{"t", "xr-begin"}, {"levels", {{"position_tracking", 2}, {"surface_estimation", 3}}}}}}});
    json frame = {{"pose", {{"position", {0, 1.4, 0}}, {"orientation", {0, 0, 0, 1}}}}, {"emulated", false},
                  {"projection", {1.7, 0, 0, 0, 0, 0.8, 0, 0, 0, 0, -1, -1, 0, 0, -0.2, 0}}, {"viewport", {720, 1560}},
                  {"surfaces", {{{"id", 3}, {"type", "horizontal"}, {"position", {0, 0, -1}}, {"orientation", {0, 0, 0, 1}},
                                 {"polygon", {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}}}}}};
    d.Apply({{"xr", frame}});
    d.Run(1.0 / 60);
    d.Run(1.0 / 60);
    auto& feed = platform::camera::CameraFeed::Instance();
    expect(feed.Source().Name() == "webxr", "the session's frames are the camera: " + feed.Source().Name());
    expect(d.Report()["xr"].get<bool>() && !d.Report()["cameraPicture"].get<bool>(), "no picture in the session");
    const platform::ArKitController* kit = platform::ArKitController::Current();
    expect(kit && kit->GetSurfaces().size() == 1 && kit->GetSurfaces()[0].type == platform::SurfaceType::HORIZONTAL_PLANE,
           "the browser's floor is the AR kit's surface");
    if (kit && !kit->GetSurfaces().empty())
      expect(glm::length(kit->GetSurfaces()[0].center - engine::Vec3(0, 0, 1)) < 1e-4f, "at the floor, z mirrored");
    // A malformed frame is said once and changes nothing.
    d.Apply({{"xr", {{"pose", {{"position", {0, "x", 0}}, {"orientation", {0, 0, 0, 1}}}}}}});
    d.Run(1.0 / 60);
    d.Apply({{"events", {{{"t", "xr-end"}}}}});
    d.Run(1.0 / 60);
    expect(feed.Source().Name() == "simulated", "after the session the simulated room is the camera");
    return true;
  });
  test::ScenarioRun run;
  run.WriteSteps(R"({"wait": 1.0}, {"page": true}, {"expect": {"log": "[Web] The AR session's frame is malformed: pose.position[1]: not a finite number"}})");
  EXPECT_EQ(run.Run(), 0) << run.Err();
  EXPECT_EQ(problems, "");
}

}  // namespace
}  // namespace norvane::app
