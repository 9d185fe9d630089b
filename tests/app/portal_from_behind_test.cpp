// The portal as drawn from both sides of its doorway: from in front the
// showroom shows through it; from behind, past the showroom's back wall,
// the doorway shows the room as the camera sees it, as if there were no
// portal (only the back of the door frame stands there).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/render/png_file.hpp"
#include "tests/support/scenario_run.hpp"

namespace norvane {
namespace {

namespace fs = std::filesystem;

// The share of pixels in the middle of the screen (clear of the panels and
// tips: a quarter in from each side, 38-68 % of the height from the bottom)
// that differ by more than the camera's grain between two pictures.
double DifferingShare(const fs::path& a, const fs::path& b) {
  engine::PngLoadResult p = engine::LoadPng(a.string()), q = engine::LoadPng(b.string());
  if (!p || !q) {
    ADD_FAILURE() << p.error << q.error;
    return -1;
  }
  const int w = p.texture->Width(), h = p.texture->Height();
  EXPECT_EQ(w, q.texture->Width());
  EXPECT_EQ(h, q.texture->Height());
  long differing = 0, compared = 0;
  for (int y = h * 38 / 100; y < h * 68 / 100; ++y)
    for (int x = w / 4; x < w * 3 / 4; ++x) {
      const engine::Color32 c = p.texture->GetPixel32(x, y), d = q.texture->GetPixel32(x, y);
      ++compared;
      if (std::max({std::abs(c.r - d.r), std::abs(c.g - d.g), std::abs(c.b - d.b)}) > 24) ++differing;
    }
  return static_cast<double>(differing) / static_cast<double>(compared);
}

TEST(PortalFromBehind, TheDoorwayShowsTheRoomAndNothingOfTheShowroom) {
  test::ScenarioRun run;
  // The portal stands by the left wall facing it (its showroom reaches to
  // x = 1.5); the phone looks at the doorway from in front, then from 0.7 m
  // behind the showroom's back wall. Each view is drawn once before the
  // portal is placed, for comparison; the phone is held still while drawn.
  std::string steps = R"({"wait": 1.0}, {"click": "PortalButton"}, {"wait": 0.5},
      {"click": "Vista V60"}, {"click": "55\""}, {"click": "CatalogueHandle"},
      BEHIND, {"wait": 0.2}, {"snapshot": "room-behind"}, FRONT, {"wait": 0.2}, {"snapshot": "room-front"},
      {"camera": {"tremor": 0.002}},
      {"camera": {"position": [-2.0, 1.35, 0.3], "look_at": [-1.0, 0.0, 0.6], "over": 2.0}}, {"wait": 4.0},
      {"camera": {"position": [-2.1, 1.35, 0.5], "look_at": [-1.1, 0.0, 0.5], "over": 2.0}}, {"wait": 6.0},
      {"pointer": "down", "x": 540, "y": 700}, {"pointer": "up", "x": 540, "y": 700}, {"frames": 1},
      {"expect": {"active": ["Portal"], "pose": {"Portal": {"position": [-1.1, 0, 0.5], "tolerance": 0.05}}}},
      {"camera": {"tremor": 0}},
      FRONT, {"wait": 0.2}, {"snapshot": "portal-front"}, BEHIND, {"wait": 0.2}, {"snapshot": "portal-behind"})";
  for (const auto& [name, pose] : {std::pair<std::string, std::string>{"FRONT", R"({"camera": {"position": [-2.1, 1.4, 0.5], "look_at": [-1.1, 1.2, 0.5]}})"},
                                   {"BEHIND", R"({"camera": {"position": [2.2, 1.4, 0.5], "look_at": [-1.1, 1.2, 0.5]}})"}})
    for (std::size_t at; (at = steps.find(name)) != std::string::npos;) steps.replace(at, name.size(), pose);
  run.WriteSteps(steps);
  run.options.drawing.framesOut = run.Folder().string();
  ASSERT_EQ(run.Run(), 0) << run.Err();

  const fs::path dir = run.Folder();
  EXPECT_GT(DifferingShare(dir / "room-front.png", dir / "portal-front.png"), 0.5) << "the showroom is not drawn";
  EXPECT_LT(DifferingShare(dir / "room-behind.png", dir / "portal-behind.png"), 0.01)
      << "something of the showroom is drawn from behind";
}

}  // namespace
}  // namespace norvane
