// A screenshot tapped in the last frame of a run is saved whatever ends the
// run (a quit step, the end of the steps, SIGTERM in that frame), drawn or
// not: its pixels are read back and the picture is written before the
// process goes.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "app/capture_steps.hpp"
#include "tests/support/scenario_run.hpp"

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
  test::AddTestStep("raise_sigterm", [](Runner&, const Step&) {
    std::raise(SIGTERM);  // noted by the runner; the frame loop ends the run as a quit
    return true;
  });
  std::string steps = R"({"wait": 1.0}, {"click": "MarkerlessButton"}, {"wait": 0.5}, {"click": "ScreenshotButton"})";
  if (c.end == End::QuitStep) steps += R"(, {"app": "quit"}, {"wait": 1})";
  if (c.end == End::Sigterm) steps += R"(, {"raise_sigterm": 1}, {"wait": 1})";
  test::ScenarioRun run;
  run.WriteSteps(steps);
  run.options.drawing.draw = c.draws;
  const auto since = fs::file_time_type::clock::now() - std::chrono::seconds(1);
  EXPECT_EQ(run.Run(), c.end == End::Sigterm ? 128 + SIGTERM : 0) << run.Err();
  EXPECT_EQ(CheckSavedPictures(fs::path(run.options.galleryDir) / "ScreenShot", 1, 0, 0, since), "");
  EXPECT_NE(run.Out().find("platform gallery-save ScreenShot/"), std::string::npos) << run.Out().substr(0, 2000);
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
