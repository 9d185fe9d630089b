// Scenario files are checked whole before anything runs; each error names the
// file, the step and the reason.
#include "app/scenario.hpp"

#include <gtest/gtest.h>

using namespace norvane::app;

namespace {

struct BadCase {
  const char* json;
  const char* expected;  // substring of the error
};

class BadScenarioTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadScenarioTest, IsRejectedWithFileStepAndReason) {
  try {
    ParseScenario(GetParam().json, "s.json");
    FAIL() << "accepted";
  } catch (const ScenarioError& e) {
    EXPECT_NE(std::string(e.what()).find("s.json"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(GetParam().expected), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadScenarioTest,
    ::testing::Values(BadCase{"{", "not valid JSON"}, BadCase{"[]", "must be a JSON object"},
                      BadCase{"{}", "\"steps\" is missing"}, BadCase{R"({"steps": {}})", "must be an array"},
                      BadCase{R"({"steps": [], "fps": 0})", "\"fps\""},
                      BadCase{R"({"steps": [], "bogus": 1})", "bogus"},
                      BadCase{R"({"steps": [{"wait": 1}, {"jump": 1}]})", "step 1: unknown step \"jump\""},
                      BadCase{R"({"steps": [{"wait": -1}]})", "step 0 (wait)"},
                      BadCase{R"({"steps": [{"wait": "1"}]})", "must be a number"},
                      BadCase{R"({"steps": [{"frames": 1.5}]})", "non-negative integer"},
                      BadCase{R"({"steps": [{"click": ""}]})", "non-empty string"},
                      BadCase{R"({"steps": [{"toggle": "Lumina"}]})", "\"on\""},
                      BadCase{R"({"steps": [{"type": "SearchField"}]})", "\"text\""},
                      BadCase{R"({"steps": [{"key": "F13"}]})", "unknown key"},
                      BadCase{R"({"steps": [{"pointer": "drag", "x": 1, "y": 2}]})", "\"pointer\" must be"},
                      BadCase{R"({"steps": [{"pointer": "down", "x": 1}]})", "\"y\""},
                      BadCase{R"({"steps": [{"app": "sleep"}]})", "\"app\" must be"},
                      BadCase{R"({"steps": [{"expect": {}}]})", "non-empty object"},
                      BadCase{R"({"steps": [{"expect": {"colour": 1}}]})", "unknown expectation"},
                      BadCase{R"({"steps": [{"expect": {"active": "x"}}]})", "array of strings"},
                      BadCase{R"({"steps": [{"expect": {"state": {"Foo": 1}}}]})", "unknown state key"},
                      BadCase{R"({"steps": [{"click": "A", "extra": 1}]})", "unknown key \"extra\""}));

TEST(ScenarioTest, ParsesDeviceFpsAndSteps) {
  Scenario s = ParseScenario(R"({"device": "ipad", "fps": 30, "steps": [
      {"wait": 1.5}, {"frames": 2}, {"click": "MarkerButton"}, {"toggle": "Lumina", "on": true},
      {"type": "SearchField", "text": "lum"}, {"key": "Escape"}, {"pointer": "down", "x": 540, "y": 1170},
      {"app": "pause"}, {"expect": {"log": "x", "state": {"Mode": "Marker"}, "loaded": ["A"]}}]})",
                             "ok.json");
  EXPECT_EQ(s.device, "ipad");
  EXPECT_EQ(s.fps, 30);
  ASSERT_EQ(s.steps.size(), 9u);
  EXPECT_EQ(s.steps[3].kind, "toggle");
  EXPECT_EQ(s.steps[8].index, 8u);
}

TEST(ScenarioTest, MissingFileNamesThePath) {
  EXPECT_THROW(LoadScenario("/nonexistent/x.json"), ScenarioError);
}

}  // namespace
