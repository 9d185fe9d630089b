// The lines an expect looks at are kept in bounded memory however long the
// stretch since the previous expect, without missing any.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/runner.hpp"
#include "platform/engine/log.hpp"

namespace norvane::app {
namespace {

TEST(RunnerWindow, LongStretchesKeepABoundedTailAndStillSeeEveryLine) {
  // A test-only step that logs many lines in one frame.
  StepKinds::Instance().Add("say", [](const nlohmann::json&) {});
  std::size_t tailSeen = 0;
  Runner::AddStepRunner("say", [&](Runner& r, const Step& s) {
    for (int i = 0; i < s.body["say"].get<int>(); ++i) engine::Log::Info("said line " + std::to_string(i) + ".");
    r.StepFrame();
    tailSeen = r.LogWindow().size();
    return true;
  });
  const auto dir = std::filesystem::temp_directory_path() / "nv-runner-window";
  std::filesystem::create_directories(dir);
  const auto good = dir / "good.json", bad = dir / "bad.json";
  std::ofstream(good) << R"({"steps": [{"say": 5000},
      {"expect": {"log": ["said line 3.", "said line 4999."], "no_log": "never said"}},
      {"say": 10}, {"expect": {"no_log": "said line 4999.", "log": "said line 9."}}]})";
  std::ofstream(bad) << R"({"steps": [{"say": 5000}, {"expect": {"no_log": "said line 7."}}]})";

  std::ostringstream out, err;
  RunOptions o;
  o.assetsDir = NV_SOURCE_DIR "/assets";
  o.dataDir = (dir / "data").string();
  o.scenarioPath = good.string();
  EXPECT_EQ(Runner(o, out, err).Run(), 0) << err.str();
  EXPECT_LE(tailSeen, Runner::kWindowLines);

  std::ostringstream out2, err2;
  o.scenarioPath = bad.string();
  EXPECT_EQ(Runner(o, out2, err2).Run(), 1);
  EXPECT_NE(err2.str().find("unexpected log line \"0.000 info said line 7.\""), std::string::npos) << err2.str();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace norvane::app
