// Scenario files are checked whole before anything runs; each error names the
// file, the step and the reason.
#include "app/scenario.hpp"

#include <gtest/gtest.h>

using namespace norvane::app;

namespace {

// Feeds scenario texts to ParseScenario, and paths to LoadScenario, and checks both outcomes: bad
// input must end in a ScenarioError whose message holds the expected piece, good input must come
// back as a Scenario with its device, rate and steps. Short bad texts are rows of a table, run as
// separate tests through BadScenarioTest; oversized ones are built in a loop that also limits the
// length of the message. Expected texts are matched as substrings, so a change of wording in the
// parser breaks a test only where it touches the quoted piece.
struct BadCase {
  const char* name;
  // Rows are made from string literals, so these pointers stay valid however often gtest copies a
  // row.
  const char* json;
  const char* expected;  // substring of the error
};

class BadScenarioTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadScenarioTest, IsRejectedWithFileStepAndReason) {
  try {
    ParseScenario(GetParam().json, "s.json");
    // Reached only when ParseScenario returned without throwing. An exception of another type is
    // not caught here, and gtest reports it as a failure too.
    FAIL() << "accepted";
  } catch (const ScenarioError& e) {
    // File and reason are looked for separately, so their order in the message is free. A row that
    // must fix the order puts the file into its own expected text, as WaitOutOfRange does.
    EXPECT_NE(std::string(e.what()).find("s.json"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(GetParam().expected), std::string::npos) << e.what();
  }
}

// The lambda at the end turns a row's name into the test's suffix, so names must be unique and
// hold only letters, digits and underscores. Steps count from 0: in UnknownStep the valid wait is
// step 0 and the error names step 1. The large numbers sit just past what a type can hold:
// 4294967297 is 2^32 + 1 and would pass as 1 if cut to 32 bits, and 1e400 does not fit a double.
INSTANTIATE_TEST_SUITE_P(
    Table, BadScenarioTest,
    ::testing::Values(
        BadCase{"NotJson", "{", "not valid JSON"}, BadCase{"NotAnObject", "[]", "must be a JSON object"},
        BadCase{"NoSteps", "{}", "\"steps\" is missing"},
        BadCase{"StepsNotAnArray", R"({"steps": {}})", "must be an array"},
        BadCase{"FpsZero", R"({"steps": [], "fps": 0})", "\"fps\""},
        BadCase{"UnknownTopLevelKey", R"({"steps": [], "bogus": 1})", "bogus"},
        BadCase{"UnknownStep", R"({"steps": [{"wait": 1}, {"jump": 1}]})", "step 1: unknown step \"jump\""},
        BadCase{"NegativeWait", R"({"steps": [{"wait": -1}]})", "step 0 (wait)"},
        BadCase{"WaitNotANumber", R"({"steps": [{"wait": "1"}]})", "must be a number"},
        BadCase{"FractionalFrames", R"({"steps": [{"frames": 1.5}]})", "non-negative integer"},
        BadCase{"EmptyClick", R"({"steps": [{"click": ""}]})", "non-empty string"},
        BadCase{"ToggleWithoutOn", R"({"steps": [{"toggle": "Lumina"}]})", "\"on\""},
        BadCase{"TypeWithoutText", R"({"steps": [{"type": "SearchField"}]})", "\"text\""},
        BadCase{"UnknownKey", R"({"steps": [{"key": "F13"}]})", "unknown key"},
        BadCase{"UnknownPointerAction", R"({"steps": [{"pointer": "drag", "x": 1, "y": 2}]})", "\"pointer\" must be"},
        BadCase{"PointerWithoutY", R"({"steps": [{"pointer": "down", "x": 1}]})", "\"y\""},
        BadCase{"UnknownAppAction", R"({"steps": [{"app": "sleep"}]})", "\"app\" must be"},
        BadCase{"EmptyExpectation", R"({"steps": [{"expect": {}}]})", "non-empty object"},
        BadCase{"UnknownExpectation", R"({"steps": [{"expect": {"colour": 1}}]})", "unknown expectation"},
        BadCase{"ActiveNotStrings", R"({"steps": [{"expect": {"active": "x"}}]})", "array of strings"},
        BadCase{"UnknownStateKey", R"({"steps": [{"expect": {"state": {"Foo": 1}}}]})", "unknown state key"},
        BadCase{"UnknownStepKey", R"({"steps": [{"click": "A", "extra": 1}]})", "unknown key \"extra\""},
        // Values out of range get the file and the field, never a bare library message.
        BadCase{"WaitOutOfRange", R"({"steps": [{"wait": 1}, {"wait": 1e400}]})",
                "s.json: steps[1].wait: number out of range"},
        BadCase{"WaitTooLong", R"({"steps": [{"wait": 1e7}]})", "\"wait\" must be at most 3600"},
        BadCase{"FramesAbove32Bits", R"({"steps": [{"frames": 4294967297}]})", "up to 1000000, found 4294967297"},
        BadCase{"FramesMaxUint64", R"({"steps": [{"frames": 18446744073709551615}]})", "step 0 (frames)"},
        BadCase{"FramesHugeInteger", R"({"steps": [{"frames": 1234567890123456789012345678901234567890}]})",
                "step 0 (frames)"},
        BadCase{"PointerXTooLarge", R"({"steps": [{"pointer": "down", "x": 1e300, "y": 2}]})", "\"x\" must be at most"},
        BadCase{"DuplicateStepKey", R"({"steps": [{"wait": 1, "wait": 2}]})",
                "s.json: steps[0]: the key \"wait\" appears twice"},
        BadCase{"DuplicateSteps", R"({"steps": [], "steps": []})", "the key \"steps\" appears twice"},
        BadCase{"FpsOutOfRange", R"({"fps": 1e400, "steps": []})", "s.json: fps: number out of range"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScenarioTest, HostileStepsGiveShortErrors) {
  // These texts are assembled at run time, so the pairs hold std::string instead of the table's
  // literals.
  const std::pair<std::string, std::string> cases[] = {
      // An expectation holding 100,000 nested arrays.
      {R"({"steps": [{"expect": {"log": )" + std::string(100000, '[') + std::string(100000, ']') + "}}]}",
       "nested deeper than"},
      // A step named by a huge key.
      {R"({"steps": [{")" + std::string(100000, 'k') + R"(": 1}]})", "step 0: unknown step \"kkk"},
      {R"({"steps": [{"click": "A", ")" + std::string(100000, 'k') + R"(": 1}]})", "unknown key \"kkk"},
      // Names and texts that would come back whole in every message.
      {R"({"steps": [{"click": ")" + std::string(100000, 'n') + R"("}]})", "\"click\" is longer than 4096 bytes"},
      {R"({"steps": [{"expect": {"log": ")" + std::string(5000, 'x') + R"("}}]})", "\"log\" is longer than 4096"},
  };
  for (const auto& [text, expected] : cases) {
    try {
      ParseScenario(text, "s.json");
      // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the test at
      // the first accepted text.
      ADD_FAILURE() << "accepted";
    } catch (const ScenarioError& e) {
      // The printed message is cut to 300 characters, so an error that did repeat a huge input
      // would not flood the test log.
      EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << std::string(e.what()).substr(0, 300);
      // A 100,000-letter key cannot fit into 600 characters, so this fails if the parser quotes
      // its input whole. The expected pieces hold just the first letters of the key for the same
      // reason.
      EXPECT_LT(std::string(e.what()).size(), 600u);
    }
  }
}

TEST(ScenarioTest, TenThousandStepsTakeAboutTheirSize) {
  std::string text = R"({"steps": [)";
  // Kinds repeat in threes: wait, click, expect. Three steps take 14 + 30 + 56 = 100 characters of
  // text, commas included.
  for (int i = 0; i < 10000; ++i)
    text += i % 3 == 0   ? R"({"wait": 0.5},)"
            : i % 3 == 1 ? R"({"click": "MarkerlessButton"},)"
                         : R"({"expect": {"log": "x", "loaded": ["MarkerlessScene"]}},)";
  // Closes the list after the loop's trailing comma, which JSON would not allow before the
  // bracket, and makes the count 10001.
  text += R"({"frames": 1}]})";
  const Scenario s = ParseScenario(text, "long.json");
  ASSERT_EQ(s.steps.size(), 10001u);
  // The text is 333,340 characters long, so the limit is 500,010 bytes, about 50 for each step.
  EXPECT_LE(s.steps.MemoryBytes(), text.size() * 3 / 2) << "text " << text.size();
  // Steps come back as they were written.
  EXPECT_EQ(s.steps[9998].kind, "expect");
  // 9998 leaves 2 when divided by 3, so this is an expect step. The body is the whole step object,
  // with the key that names the kind still in it.
  EXPECT_EQ(s.steps[9998].body, nlohmann::json::parse(R"({"expect": {"log": "x", "loaded": ["MarkerlessScene"]}})"));
  EXPECT_EQ(s.steps[10000].body["frames"].get<int>(), 1);
  // Read after the last step, so this also covers going back to an earlier one.
  EXPECT_EQ(s.steps[0].body["wait"].get<double>(), 0.5);
}

TEST(ScenarioTest, ParsesDeviceFpsAndSteps) {
  Scenario s = ParseScenario(R"({"device": "ipad", "fps": 30, "steps": [
      {"wait": 1.5}, {"frames": 2}, {"click": "MarkerButton"}, {"toggle": "Lumina", "on": true},
      {"type": "SearchField", "text": "lum"}, {"key": "Escape"}, {"pointer": "down", "x": 540, "y": 1170},
      {"app": "pause"}, {"expect": {"log": "x", "state": {"Mode": "Marker"}, "loaded": ["A"]}}]})",
                             "ok.json");
  EXPECT_EQ(s.device, "ipad");
  EXPECT_EQ(s.fps, 30);
  ASSERT_EQ(s.steps.size(), 9u);
  // This step has two keys, and "on" sorts before "toggle"; the kind must be the key that names
  // the step, not simply the first in sorted order.
  EXPECT_EQ(s.steps[3].kind, "toggle");
  // The index is the step's place counted from 0, so the ninth step has 8.
  EXPECT_EQ(s.steps[8].index, 8u);
}

TEST(ScenarioTest, OnlyASmallRegularFileIsReadAndTheErrorNamesIt) {
  // /dev/zero never reaches an end, so it has to be refused for what it is and not after reading
  // it. The empty path has no name to repeat, hence a message of its own.
  const std::pair<std::string, std::string> cases[] = {
      {"/nonexistent/x.json", "/nonexistent/x.json: is missing"},
      {"/dev/zero", "/dev/zero: is a device"},
      {"/tmp", "/tmp: is a directory"},
      {"", "an empty file name"},
  };
  for (const auto& [path, expected] : cases) {
    try {
      LoadScenario(path);
      ADD_FAILURE() << path;
    } catch (const ScenarioError& e) {
      EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
    }
  }
}

}  // namespace
