// The device profile and the simulated marker engine, as the game state
// manager uses them.
#include <gtest/gtest.h>

#include "core_test_support.hpp"

namespace norvane::testing {
namespace {

// Only some keys are given, so the parsed profile takes its other values from the defaults.
// position_tracking is compared with the default object d, not with a literal, so this check still
// holds if the default level changes.
TEST(DeviceProfile, DefaultIsACapableAndroidPhoneAndAbsentKeysKeepIt) {
  const platform::DeviceProfile d;
  EXPECT_TRUE(d.IsAndroid());
  EXPECT_EQ(d.surface_estimation, 3);
  EXPECT_FALSE(d.enable_full_capabilities);
  const auto r = platform::ParseDeviceProfile(
      R"({"model": "Apple iPad13,4", "platform": "iOS", "surface_estimation": 2,
          "permissions": ["android.permission.CAMERA"], "screen": [2048, 2732]})",
      "ipad.json");
  ASSERT_TRUE(r) << r.Error;
  EXPECT_TRUE(r.Profile.IsIOS());
  EXPECT_EQ(r.Profile.surface_estimation, 2);
  EXPECT_EQ(r.Profile.position_tracking, d.position_tracking);
  EXPECT_EQ(r.Profile.screenWidth, 2048);
  EXPECT_EQ(r.Profile.permissions, std::vector<std::string>{"android.permission.CAMERA"});
}

TEST(DeviceProfile, BadProfilesNameFileAndKey) {
  // Two oversized inputs: 100,000 nested arrays, which have to be refused at the first element of
  // screen, and a model name far beyond the 200 characters allowed.
  const std::string deepScreen = R"({"screen": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
  const std::string longModel = R"({"model": ")" + std::string(100000, 'M') + "\"}";
  // Each pair is an input and the start of the error it must give. An entry that stops at the key
  // leaves the rest of the wording free to change. The two huge numbers take different paths:
  // 1e400 overflows a double and is reported as out of range at screen[1], while
  // 18446744073709551615, the largest unsigned 64-bit value, is a readable number and fails the
  // check on the width and height pair.
  const std::pair<std::string, std::string> cases[] = {
      {"{", "dev.json: not valid JSON"},
      {deepScreen, "dev.json: screen[0]"},
      {longModel, "dev.json: \"model\": expected up to 200 characters"},
      {R"({"platform": "Symbian"})", "dev.json: \"platform\": expected \"Android\", \"iOS\", \"Desktop\" or \"Web\""},
      {R"({"platform": "Android", "platform": "iOS"})", "dev.json: the key \"platform\" appears twice"},
      {R"({"screen": [1080, 1e400]})", "dev.json: screen[1]: number out of range"},
      {R"({"screen": [18446744073709551615, 2400]})", "dev.json: \"screen\": expected [width, height]"},
      {R"({"model": "a\u0000b"})", "dev.json: \"model\""},
      {"[]", "dev.json: expected an object"},
      {R"({"surface_estimation": 4})", "dev.json: \"surface_estimation\": expected a level from 0 to 3"},
      {R"({"platform": ""})", "dev.json: \"platform\""},
      {R"({"screen": [1080]})", "dev.json: \"screen\""},
      {R"({"permissions": "CAMERA"})", "dev.json: \"permissions\""},
      {R"({"enable_full_capabilities": 1})", "dev.json: \"enable_full_capabilities\""},
      {R"({"modle": "x"})", "dev.json: \"modle\": unknown key"},
      // Within the range of each side, but of no phone camera's shape: the
      // sensor's picture would be drawn 720 x 112,500.
      {R"({"camera": {"resolution": [64, 10000]}})", "dev.json: \"camera.resolution\": 64 x 10000 is not the shape"},
      {R"({"camera": {"resolution": [10000, 64]}})", "dev.json: \"camera.resolution\": 10000 x 64 is not the shape"},
  };
  for (const auto& [text, expected] : cases) {
    const auto r = platform::ParseDeviceProfile(text, "dev.json");
    EXPECT_FALSE(r) << text.substr(0, 80);
    // Searching backwards from position 0 can match only at the very start, so this is a
    // starts-with test; any other outcome gives npos. The input and the message are cut short to
    // keep a failure readable.
    EXPECT_EQ(r.Error.rfind(expected, 0), 0u) << text.substr(0, 80) << " -> " << r.Error.substr(0, 300);
    // The message may not echo its input in full, which matters for the two 100,000-character
    // cases.
    EXPECT_LT(r.Error.size(), 600u);
  }
}

TEST_F(CoreTest, MarkerEngineInitialisesAfterItsFramesAndCallsLateHandlersAtOnce) {
  auto& me = platform::MarkerEngine::Instance();
  me.SetInitFrames(3);
  int early = 0, late = 0;
  me.RegisterOnInitialized([&] { ++early; });
  me.Initialize();
  me.Initialize();  // while initialising: nothing more
  // Two of the three configured frames leave the engine still initialising; the single step after
  // this is the third and completes it.
  engine.StepFrames(2);
  EXPECT_EQ(me.State(), platform::MarkerEngine::InitState::Initializing);
  engine.Step();
  EXPECT_TRUE(me.IsInitialized());
  EXPECT_EQ(early, 1);
  // No frame runs between this registration and the check below, so the handler has to be called
  // inside the registration itself.
  me.RegisterOnInitialized([&] { ++late; });
  EXPECT_EQ(late, 1);
  // Further frames must not call either handler again: the sum stays at 1 + 1.
  engine.StepFrames(5);
  EXPECT_EQ(early + late, 2);
}

}  // namespace
}  // namespace norvane::testing
