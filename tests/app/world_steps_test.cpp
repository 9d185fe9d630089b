// The world's scenario steps and expectations are checked with the rest of
// the scenario before anything runs; each error names the step and the field.
#include "app/world_steps.hpp"

#include <gtest/gtest.h>

#include "app/scenario.hpp"

using namespace norvane::app;

// Feeds one bad step at a time to ParseScenario and requires a ScenarioError whose text contains
// the case's fragment, then parses a scenario of valid steps that must not throw. Nothing is
// executed, so no room, camera or marker has to exist. RegisterWorldSteps comes first so that the
// parser knows these steps.
TEST(WorldSteps, BadCameraMarkerAndWorldExpectationsAreRefusedNamingTheField) {
  RegisterWorldSteps();
  struct Case {
    const char* step;
    const char* expected;
  };
  // Each entry breaks one rule. The up vector [0, 3, 0] is three times the normal [0, 1, 0], so
  // the two are parallel and give the image no orientation, whatever their lengths. A removal
  // takes no position, which is why that key is reported as unknown there. Where only the key is
  // listed, the rest of the message is left open.
  const Case cases[] = {
      {R"({"camera": {"position": [0, 1, 0]}})", "step 0 (camera): \"camera.look_at\": give both"},
      {R"({"camera": {"position": [0, 1, 0], "look_at": [0, 1, "x"]}})", "\"camera.look_at\": expected 3 numbers"},
      {R"({"camera": {"tremor": 0.5}})", "\"camera.tremor\": expected a number from 0 to 0.05"},
      {R"({"camera": {"position": [0, 1, 0], "look_at": [0, 0, 1], "over": -1}})", "\"camera.over\""},
      {R"({"camera": {"aim": [0, 0, 1]}})", "\"camera.aim\": unknown key"},
      {R"({"marker": {"image": "Ardena", "position": [0, 0, 0], "normal": [0, 1, 0], "up": [0, 3, 0]}})",
       "\"marker.up\": the image's up direction must not run along its normal"},
      {R"({"marker": {"image": "../Ardena", "remove": true}})", "\"marker.image\""},
      {R"({"marker": {"image": "Ardena", "remove": true, "position": [0, 0, 0]}})", "\"marker.position\": unknown key"},
      {R"({"expect": {"pose": {"TV": {"tolerance": 0.1}}}})", "\"pose.TV\": expected \"position\" or \"rotation\""},
      {R"({"expect": {"pose": {"TV": {"position": [0, 0]}}}})", "\"pose.TV.position\": expected 3 numbers"},
      {R"({"expect": {"marker_status": {"Ardena": 7}}})", "\"marker_status\": \"Ardena\" must be a status from 0 to 4"},
      {R"({"expect": {"surfaces": {"vertical": [3, 1]}}})", "\"surfaces\": \"vertical\" must be a count or [min, max]"},
      {R"({"expect": {"surfaces": {"walls": 1}}})", "\"surfaces\": unknown key \"walls\""},
  };
  for (const Case& c : cases) {
    // The step under test is the only one in its scenario, so its index in the message is 0, as
    // the first case spells out.
    const std::string text = std::string(R"({"steps": [)") + c.step + "]}";
    try {
      ParseScenario(text, "w.json");
      ADD_FAILURE() << "accepted: " << c.step;
    } catch (const ScenarioError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
  // The good forms pass.
  EXPECT_NO_THROW(ParseScenario(R"({"room": "white-room", "steps": [
      {"camera": {"position": [0, 1.4, -1], "look_at": [0, 0.5, 1], "over": 1.5, "tremor": 0.002}},
      {"marker": {"image": "Ardena", "position": [0, 0.42, 0]}},
      {"marker": {"image": "Ardena", "remove": true}},
      {"expect": {"pose": {"TV": {"position": [0, 0, 0], "rotation": [0, 90, 0]}}, "marker_status": {"Ardena": 4},
                  "surfaces": {"count": 2, "vertical": [1, 3]}}}]})",
                                "w.json"));
}
