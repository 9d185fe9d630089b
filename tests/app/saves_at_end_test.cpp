// A screenshot tapped in the last frame of a run is saved whatever ends the
// run (a quit step, the end of the steps, SIGTERM in that frame), drawn or
// not: its pixels are read back and the picture is written before the
// process goes.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/capture_steps.hpp"
#include "app/runner.hpp"

namespace norvane::app {
namespace {

namespace fs = std::filesystem;

enum class End { QuitStep, LastStep, Sigterm };
struct EndCase {
  End end;
  bool draws;
};

class SaveAtTheEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(SaveAtTheEnd, IsWrittenWholeAndReported) {
  const EndCase c = GetParam();
  StepKinds::Instance().Add("raise_sigterm", [](const nlohmann::json&) {});
  Runner::AddStepRunner("raise_sigterm", [](Runner&, const Step&) {
    std::raise(SIGTERM);  // noted by the runner; the frame loop ends the run as a quit
    return true;
  });
  const fs::path dir = fs::path(NV_BINARY_DIR) / "save-at-end" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string steps = R"({"wait": 1.0}, {"click": "MarkerlessButton"}, {"wait": 0.5}, {"click": "ScreenshotButton"})";
  if (c.end == End::QuitStep) steps += R"(, {"app": "quit"}, {"wait": 1})";
  if (c.end == End::Sigterm) steps += R"(, {"raise_sigterm": 1}, {"wait": 1})";
  std::ofstream(dir / "s.json") << R"({"steps": [)" << steps << "]}";
  RunOptions o;
  o.assetsDir = NV_SOURCE_DIR "/assets";
  o.dataDir = (dir / "data").string();
  o.galleryDir = (dir / "gallery").string();
  o.scenarioPath = (dir / "s.json").string();
  o.drawing.draw = c.draws;
  const auto since = fs::file_time_type::clock::now() - std::chrono::seconds(1);
  std::ostringstream out, err;
  EXPECT_EQ(Runner(o, out, err).Run(), c.end == End::Sigterm ? 128 + SIGTERM : 0) << err.str();
  EXPECT_EQ(CheckSavedPictures(dir / "gallery" / "ScreenShot", 1, 0, 0, since), "");
  EXPECT_NE(out.str().find("platform gallery-save ScreenShot/"), std::string::npos) << out.str().substr(0, 2000);
}

std::string EndName(const ::testing::TestParamInfo<EndCase>& i) {
  static const char* const kEnd[] = {"quit_step", "last_step", "sigterm"};
  return std::string(kEnd[static_cast<int>(i.param.end)]) + (i.param.draws ? "_drawn" : "_headless");
}

INSTANTIATE_TEST_SUITE_P(WaysOfEnding, SaveAtTheEnd,
                         ::testing::Values(EndCase{End::QuitStep, false}, EndCase{End::QuitStep, true},
                                           EndCase{End::LastStep, false}, EndCase{End::LastStep, true},
                                           EndCase{End::Sigterm, false}, EndCase{End::Sigterm, true}),
                         EndName);

}  // namespace
}  // namespace norvane::app
