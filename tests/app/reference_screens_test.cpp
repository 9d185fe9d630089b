// Whole screens as drawn, against reference pictures kept with the tests:
// the start menu, and the selection panel of an AR mode (the part of the
// screen it covers; behind it is the camera's view of the room). A small
// share of pixels may differ a little; on failure the difference picture is
// written next to the build. NV_UPDATE_REFERENCES=1 rewrites the references.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/render/png_file.hpp"
#include "tests/support/scenario_run.hpp"

namespace norvane::app {
namespace {

namespace fs = std::filesystem;

struct Screen {
  const char* name;
  float fromY, toY;  // the compared band, as fractions of the height from the bottom
};

TEST(ReferenceScreens, MatchTheirPictures) {
  test::ScenarioRun run;
  const fs::path dir = run.Folder();
  run.options.device = NV_SOURCE_DIR "/tests/app/window/small_phone.json";
  run.options.scenarioPath = NV_SOURCE_DIR "/tests/app/reference/screens.json";
  run.options.drawing.framesOut = dir.string();
  ASSERT_EQ(run.Run(), 0) << run.Err();

  const bool update = std::getenv("NV_UPDATE_REFERENCES") != nullptr;
  for (const Screen& s : {Screen{"start_menu", 0, 1}, Screen{"selection", 0, 0.28f}}) {
    const std::string shot = (dir / (std::string(s.name) + ".png")).string();
    const std::string ref = std::string(NV_SOURCE_DIR "/tests/app/reference/") + s.name + ".png";
    if (update) fs::copy_file(shot, ref, fs::copy_options::overwrite_existing);
    engine::PngLoadResult a = engine::LoadPng(shot), b = engine::LoadPng(ref);
    ASSERT_TRUE(a) << a.error;
    ASSERT_TRUE(b) << b.error;
    ASSERT_EQ(a.texture->Width(), b.texture->Width()) << s.name;
    ASSERT_EQ(a.texture->Height(), b.texture->Height()) << s.name;
    const int w = a.texture->Width(), h = a.texture->Height();
    const int y0 = static_cast<int>(s.fromY * static_cast<float>(h)), y1 = static_cast<int>(s.toY * static_cast<float>(h));
    engine::Texture2D diff(w, h);
    long differing = 0, compared = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < w; ++x) {
        engine::Color32 p = a.texture->GetPixel32(x, y), q = b.texture->GetPixel32(x, y);
        int d = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
        ++compared;
        if (d > 24) ++differing;
        auto v = static_cast<std::uint8_t>(std::min(255, d * 4));
        diff.SetPixel32(x, y, {v, v, v, 255});
      }
    // Tolerance: one pixel in two hundred may differ (anti-aliased edges).
    EXPECT_LE(differing, compared / 200) << s.name << ": " << differing << " of " << compared << " pixels differ";
    if (differing > compared / 200) {
      const std::string out = (fs::path(NV_BINARY_DIR) / (std::string(s.name) + "-difference.png")).string();
      engine::WritePng(out, diff);
      ADD_FAILURE() << "difference picture: " << out;
    }
  }
}

}  // namespace
}  // namespace norvane::app
