// The lines an expect looks at are kept in bounded memory however long the
// stretch since the previous expect, without missing any.
#include <gtest/gtest.h>

#include "platform/engine/log.hpp"
#include "tests/support/scenario_run.hpp"

namespace norvane::app {
namespace {

TEST(RunnerWindow, LongStretchesKeepABoundedTailAndStillSeeEveryLine) {
  // A test-only step that logs many lines in one frame.
  std::size_t tailSeen = 0;
  test::AddTestStep("say", [&](Runner& r, const Step& s) {
    for (int i = 0; i < s.body["say"].get<int>(); ++i) engine::Log::Info("said line " + std::to_string(i) + ".");
    r.StepFrame();
    tailSeen = r.LogWindow().size();
    return true;
  });
  test::ScenarioRun run;
  run.WriteSteps(R"({"say": 5000},
      {"expect": {"log": ["said line 3.", "said line 4999."], "no_log": "never said"}},
      {"say": 10}, {"expect": {"no_log": "said line 4999.", "log": "said line 9."}})",
                 "good.json");
  EXPECT_EQ(run.Run(), 0) << run.Err();
  EXPECT_LE(tailSeen, Runner::kWindowLines);

  run.WriteSteps(R"({"say": 5000}, {"expect": {"no_log": "said line 7."}})", "bad.json");
  EXPECT_EQ(run.Run(), 1);
  EXPECT_NE(run.Err().find("unexpected log line \"0.000 info said line 7.\""), std::string::npos) << run.Err();
}

}  // namespace
}  // namespace norvane::app
