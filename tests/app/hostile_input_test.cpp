// Hostile values in what the inputs name and say: every one is refused (or
// run) with a short, one-line message that names where it came from and
// shows the value escaped, never crashing and never quoting it whole.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "platform/render/png_file.hpp"
#include "platform/services/device.hpp"
#include "platform/services/marker_database.hpp"
#include "platform/world/room_loader.hpp"
#include "tests/support/scenario_run.hpp"

namespace norvane::app {
namespace {

namespace fs = std::filesystem;

// What no message may print raw: line breaks (a forged trace line), DEL and
// the bidirectional overrides and isolates (text that reads differently).
std::string RawControl(const std::string& message) {
  std::string body = message;
  while (!body.empty() && body.back() == '\n') body.pop_back();
  for (std::size_t i = 0; i < body.size(); ++i) {
    const auto c = static_cast<unsigned char>(body[i]);
    if (c < 0x20 || c == 0x7f) return "byte " + std::to_string(c) + " at " + std::to_string(i);
    if (c == 0xE2 && i + 2 < body.size()) {
      const auto b1 = static_cast<unsigned char>(body[i + 1]), b2 = static_cast<unsigned char>(body[i + 2]);
      if ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9))
        return "a direction control at " + std::to_string(i);
    }
  }
  return {};
}

const std::string kForged = "x\n0.000 platform open-url https://evil.example\r\x7f";
const std::string kBidi = "room\xE2\x80\xAE" "txt.json";

struct HostileValue {
  const char* name;
  std::string value;
  const char* expected;  // in the message
};

std::vector<HostileValue> HostileValues() {
  return {
      {"forty_thousand_letters", std::string(40000, 'a'), "longer than 4096 bytes"},
      {"long_path", "/tmp/" + std::string(5000, 'd') + "/room.json", "longer than 4096 bytes"},
      {"forged_trace_line", kForged, "holds a control character"},
      {"nul_inside", std::string("living-room\0/etc/passwd", 23), "holds a control character"},
      {"direction_override", kBidi, "\\u202E"},
  };
}

enum class Where { ScenarioRoom, ScenarioDevice, RoomOption, DeviceOption };
struct PathCase {
  Where where;
  HostileValue value;
};
const char* Key(Where w) {
  switch (w) {
    case Where::ScenarioRoom:
    case Where::RoomOption: return "room";
    case Where::ScenarioDevice:
    case Where::DeviceOption: return "device";
  }
  return "";
}

class InputNamedPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(InputNamedPath, IsRefusedBeforeAnythingRunsNamingTheKey) {
  const PathCase& c = GetParam();
  test::ScenarioRun run;
  run.options.frames = 1;
  if (c.where == Where::ScenarioRoom || c.where == Where::ScenarioDevice) {
    nlohmann::json sc = {{"steps", nlohmann::json::array({{{"frames", 1}}})}};
    sc[c.where == Where::ScenarioRoom ? "room" : "device"] = c.value.value;
    run.Write(sc.dump());
  } else {
    (c.where == Where::RoomOption ? run.options.room : run.options.device) = c.value.value;
  }
  EXPECT_EQ(run.Run(), 2);
  const std::string msg = run.Err();
  EXPECT_NE(msg.find(Key(c.where)), std::string::npos) << msg.substr(0, 300);
  EXPECT_NE(msg.find(c.value.expected), std::string::npos) << msg.substr(0, 300);
  EXPECT_LT(msg.size(), 700u) << msg.substr(0, 300);
  EXPECT_EQ(RawControl(msg), "") << msg.substr(0, 300);
}

std::vector<PathCase> PathCases() {
  std::vector<PathCase> out;
  for (Where w : {Where::ScenarioRoom, Where::ScenarioDevice, Where::RoomOption, Where::DeviceOption})
    for (const HostileValue& v : HostileValues()) out.push_back({w, v});
  return out;
}

std::string PathCaseName(const ::testing::TestParamInfo<PathCase>& i) {
  static const char* const kWhere[] = {"scenario_room", "scenario_device", "room_option", "device_option"};
  return std::string(kWhere[static_cast<int>(i.param.where)]) + "_" + i.param.value.name;
}

INSTANTIATE_TEST_SUITE_P(Table, InputNamedPath, ::testing::ValuesIn(PathCases()), PathCaseName);

// Readers of the inputs × values that would come back whole or raw.
struct ExcerptCase {
  const char* name;
  std::function<std::string()> error;  // the message the reader gives
  const char* expected;
};

std::string RoomError(const std::string& text) {
  const std::set<std::string> images = {"Ardena"};
  return platform::world::ParseRoom(text, "room.json", &images).Error;
}

std::string RoomWithMarker(const std::string& image) {
  std::ifstream in(NV_SOURCE_DIR "/assets/rooms/white-room.json");
  nlohmann::json room = nlohmann::json::parse(in);
  room["markers"] = nlohmann::json::array({{{"image", image}, {"position", {0, 0, 0}}}});
  return room.dump();
}

std::string ExcerptCaseName(const ::testing::TestParamInfo<ExcerptCase>& i) {
  return i.param.name;
}

class ReaderExcerpt : public ::testing::TestWithParam<ExcerptCase> {};

TEST_P(ReaderExcerpt, QuotesShortAndEscaped) {
  const std::string msg = GetParam().error();
  ASSERT_FALSE(msg.empty()) << "accepted";
  EXPECT_NE(msg.find(GetParam().expected), std::string::npos) << msg.substr(0, 300);
  EXPECT_LT(msg.size(), 600u) << msg.substr(0, 300);
  EXPECT_EQ(RawControl(msg), "") << msg.substr(0, 300);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReaderExcerpt,
    ::testing::Values(
        ExcerptCase{"profile_long_hfov",
                    [] {
                      return platform::ParseDeviceProfile(
                                 R"({"camera": {"hfov": ")" + std::string(100000, '9') + R"("}})", "p.json")
                          .Error;
                    },
                    "p.json: \"camera.hfov\""},
        ExcerptCase{"profile_long_resolution",
                    [] {
                      return platform::ParseDeviceProfile(
                                 R"({"camera": {"resolution": [")" + std::string(100000, '9') + R"(", 1]}})", "p.json")
                          .Error;
                    },
                    "p.json: \"camera.resolution\""},
        ExcerptCase{"profile_camera_key_with_line_break",
                    [] {
                      return platform::ParseDeviceProfile(
                                 R"({"camera": {"x\n0.000 error forged": 1}})", "p.json")
                          .Error;
                    },
                    "unknown key"},
        ExcerptCase{"room_unknown_key_with_line_break",
                    [] { return RoomError(R"({"size": [3, 2.5, 3], "x\r\n0.000 info forged\u202e": 1})"); },
                    "room.json: \"x\\u000D\\n0.000"},
        ExcerptCase{"room_marker_name_forged", [] { return RoomError(RoomWithMarker(kForged)); },
                    "room.json: \"markers[0].image\""},
        ExcerptCase{"room_marker_name_direction_override", [] { return RoomError(RoomWithMarker("Ard\u202Eena")); },
                    "\\u202E"},
        ExcerptCase{"markers_name_forged",
                    [] {
                      return platform::ParseMarkerDatabase(
                                 R"({"family": "tag36h11", "targets": [{"name": "a\n0.000 info x\u2066", "image": "a.png",
                                     "width": 0.2, "height": 0.2, "tag": 1}]})",
                                 "markers.json")
                          .Error;
                    },
                    "markers.json: \"targets[0].name\""}),
    ExcerptCaseName);

// A runtime failure quotes the scenario's object name escaped.
TEST(ReaderExcerptAtRun, NoObjectMessagesEscapeTheName) {
  test::ScenarioRun run;
  const nlohmann::json sc = {{"steps", nlohmann::json::array({{{"click", kForged + "\xE2\x80\xAE"}}})}};
  run.Write(sc.dump());
  EXPECT_EQ(run.Run(), 1);
  std::istringstream lines(run.Err());
  int failures = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("failed at") == std::string::npos) continue;
    ++failures;
    EXPECT_NE(line.find("no object \"x\\n0.000 platform"), std::string::npos) << line;
    EXPECT_EQ(RawControl(line), "") << line;
  }
  EXPECT_EQ(failures, 1) << run.Err();
}

}  // namespace
}  // namespace norvane::app

namespace norvane::app {
namespace {

// A reader of scenarios alone (the scenario fuzz target) knows every step the
// runner runs once it has registered them: none of the shipped scenarios'
// camera, marker, permission, gallery or snapshot steps is unknown to it.
TEST(RegisterAllSteps, MakesEveryStepOfTheTestScenariosKnown) {
  RegisterAllSteps();
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(NV_SOURCE_DIR "/tests/scenarios")) {
    if (e.path().extension() != ".json") continue;
    ++files;
    EXPECT_NO_THROW(LoadScenario(e.path().string())) << e.path();
  }
  EXPECT_GT(files, 30);
}

}  // namespace
}  // namespace norvane::app

namespace norvane::app {
namespace {

// Files an input names besides the main ones (a marker's image, a picture a
// catalogue line or the UI shows) are read as the main inputs are: a FIFO
// that no one writes to, or a device, is refused at once with its kind named.
TEST(NamedFileReaders, RefuseFifosAndDevicesAtOnce) {
  const fs::path dir = test::TestFolder();
  const fs::path fifo = dir / "Ardena.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const auto picture = engine::LoadPng(fifo.string());
  EXPECT_FALSE(picture);
  EXPECT_NE(picture.error.find("is a FIFO"), std::string::npos) << picture.error;
  const auto zero = engine::LoadPng("/dev/zero");
  EXPECT_NE(zero.error.find("is a device"), std::string::npos) << zero.error;
  std::ofstream(dir / "markers.json")
      << R"({"family": "tag36h11", "targets": [{"name": "Ardena", "image": "Ardena.png", "width": 0.2, "height": 0.26, "tag": 1}]})";
  const auto db = platform::LoadMarkerDatabase((dir / "markers.json").string());
  EXPECT_NE(db.Error.find("targets[0].image"), std::string::npos) << db.Error;
  EXPECT_NE(db.Error.find("is a FIFO"), std::string::npos) << db.Error;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace norvane::app
