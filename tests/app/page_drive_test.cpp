// The live page's frames, as the page hands them over: a tap whose press
// and release fall in one page frame still presses the button (the release
// comes a frame later), the report says where the AR buttons are and when
// an AR mode is on, and an AR session in the input makes the browser's
// frames the camera and its planes the AR kit's surfaces, until it ends.
#include <gtest/gtest.h>

#include "app/page_live.hpp"
#include "core/game_state_manager.hpp"
#include "platform/camera/camera_feed.hpp"
#include "platform/camera/video_camera.hpp"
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

// The page's camera (getUserMedia) around an AR session: held aside while
// the session's frames are the camera, it takes the session's lens from
// their projection (the same field of view across its own picture's short
// side), and after the session it is the camera again, through the
// device's lens.
TEST(PageDrive, ThePagesCameraTakesTheSessionsLensAndIsTheCameraAgainAfterIt) {
  std::string problems;
  auto expect = [&](bool ok, const std::string& what) { if (!ok) problems += "\n  " + what; };
  test::AddTestStep("page", [&](Runner& r, const Step&) {
    using platform::camera::ShortSideFov;
    auto& feed = platform::camera::CameraFeed::Instance();
    auto owned = std::make_unique<platform::camera::VideoCamera>(53.1f, platform::world::Lens{53.1f, 1440, 1920});
    platform::camera::VideoCamera* video = owned.get();
    std::vector<std::uint8_t> grey(640 * 480 * 4, 128);  // a landscape picture
    video->Push(grey.data(), 640, 480);
    feed.SetSource(std::move(owned));
    feed.EnsureAttached();  // as the pixel tracker does in Marker mode
    PageDrive d(r);
    d.Run(1.0 / 60);
    const auto fov = [](const platform::world::Lens& l) { return std::to_string(ShortSideFov(l)); };
    const platform::camera::CameraFrame* f = feed.Current();
    expect(f && std::abs(ShortSideFov(f->lens) - 53.1f) < 0.01f, "the device's lens first: " + (f ? fov(f->lens) : "no frame"));

    d.Apply({{"events", {{{"t", "xr-begin"}, {"levels", json::object()}}}}});
    // 60 degrees across the session's portrait viewport.
    const double p0 = 1.0 / std::tan(30.0 * 3.14159265358979 / 180);
    d.Apply({{"xr", {{"pose", {{"position", {0, 1.4, 0}}, {"orientation", {0, 0, 0, 1}}}},
                     {"projection", {p0, 0, 0, 0, 0, p0 * 720 / 1560, 0, 0, 0, 0, -1, -1, 0, 0, -0.2, 0}},
                     {"viewport", {720, 1560}}}}});
    d.Run(1.0 / 60);
    expect(feed.Source().Name() == "webxr", "the session's frames are the camera: " + feed.Source().Name());
    const platform::world::Lens inSession = video->Next(0, 0).lens;
    expect(std::abs(ShortSideFov(inSession) - 60.0f) < 0.01f, "the session's lens: " + fov(inSession));
    expect(inSession.width == 640 && inSession.height == 480, "across the camera's own picture");

    d.Apply({{"events", {{{"t", "xr-end"}}}}});
    d.Run(1.0 / 60);
    expect(&feed.Source() == video, "after the session the page's camera is the camera again: " + feed.Source().Name());
    f = feed.Current();
    expect(f && f->image && std::abs(ShortSideFov(f->lens) - 53.1f) < 0.01f, "with its picture and the device's lens again");
    return true;
  });
  test::ScenarioRun run;
  run.WriteSteps(R"({"wait": 0.5}, {"page": true})");
  EXPECT_EQ(run.Run(), 0) << run.Err();
  EXPECT_EQ(problems, "");
}

}  // namespace
}  // namespace norvane::app
