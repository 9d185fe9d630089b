// The UI expectations that look at the screen as a user would ("tappable",
// "readable") are checked with the rest of the scenario before anything
// runs; what they find is shown by tests/scenarios/layout_controls_reachable.
#include "app/ui_steps.hpp"

#include <gtest/gtest.h>

#include "app/scenario.hpp"

using namespace norvane::app;

TEST(UiSteps, BadScreenExpectationsAreRefusedNamingTheKey) {
  RegisterUiSteps();
  const std::pair<const char*, const char*> cases[] = {
      {R"({"expect": {"tappable": "HomeButton"}})", "\"tappable\" must be a non-empty array of object names"},
      {R"({"expect": {"tappable": []}})", "\"tappable\" must be a non-empty array of object names"},
      {R"({"expect": {"readable": ["UICanvas", 3]}})", "\"readable\" must be a non-empty array of object names"},
  };
  for (const auto& [step, expected] : cases) {
    try {
      ParseScenario(std::string(R"({"steps": [)") + step + "]}", "u.json");
      ADD_FAILURE() << "accepted: " << step;
    } catch (const ScenarioError& e) {
      EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
    }
  }
  EXPECT_NO_THROW(ParseScenario(
      R"({"steps": [{"expect": {"tappable": ["HomeButton", "43\""], "readable": ["StartMenuCanvas"]}}]})", "u.json"));
}
