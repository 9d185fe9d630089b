#include "platform/services/device.hpp"

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace platform {
namespace {

using nlohmann::json;

DeviceProfile& CurrentProfile() {
  static DeviceProfile p;
  return p;
}

struct Bad {
  std::string message;
};

int Level(const json& j, const char* key, int max) {
  const json& v = j.at(key);
  if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > max)
    throw Bad{std::string("\"") + key + "\": expected a level from 0 to " + std::to_string(max) + ", found " +
              v.dump()};
  return static_cast<int>(v.get<long long>());
}

std::string Text(const json& j, const char* key) {
  const json& v = j.at(key);
  if (!v.is_string() || v.get<std::string>().empty())
    throw Bad{std::string("\"") + key + "\": expected a non-empty string, found " + v.dump()};
  return v.get<std::string>();
}

}  // namespace

DeviceProfileResult ParseDeviceProfile(std::string_view text, const std::string& sourceName) {
  DeviceProfileResult r;
  json j;
  try {
    j = json::parse(text);
  } catch (const json::exception& e) {
    r.Error = sourceName + ": not valid JSON: " + e.what();
    return r;
  }
  try {
    if (!j.is_object()) throw Bad{"expected an object"};
    static const std::set<std::string> kKnown{
        "model",       "platform", "position_tracking",       "surface_estimation", "image_detection",
        "permissions", "screen",   "enable_full_capabilities"};
    for (const auto& [key, value] : j.items())
      if (!kKnown.count(key)) throw Bad{"\"" + key + "\": unknown key"};
    DeviceProfile& p = r.Profile;
    if (j.contains("model")) p.model = Text(j, "model");
    if (j.contains("platform")) p.platform = Text(j, "platform");
    if (j.contains("position_tracking")) p.position_tracking = Level(j, "position_tracking", 3);
    if (j.contains("surface_estimation")) p.surface_estimation = Level(j, "surface_estimation", 3);
    if (j.contains("image_detection")) p.image_detection = Level(j, "image_detection", 3);
    if (j.contains("permissions")) {
      const json& v = j["permissions"];
      if (!v.is_array()) throw Bad{"\"permissions\": expected an array of permission names"};
      p.permissions.clear();
      for (const json& e : v) {
        if (!e.is_string() || e.get<std::string>().empty())
          throw Bad{"\"permissions\": expected permission names, found " + e.dump()};
        p.permissions.push_back(e.get<std::string>());
      }
    }
    if (j.contains("screen")) {
      const json& v = j["screen"];
      if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() || !v[1].is_number_integer() ||
          v[0].get<long long>() <= 0 || v[1].get<long long>() <= 0 || v[0].get<long long>() > 20000 ||
          v[1].get<long long>() > 20000)
        throw Bad{"\"screen\": expected [width, height] in pixels, found " + v.dump()};
      p.screenWidth = static_cast<int>(v[0].get<long long>());
      p.screenHeight = static_cast<int>(v[1].get<long long>());
    }
    if (j.contains("enable_full_capabilities")) {
      const json& v = j["enable_full_capabilities"];
      if (!v.is_boolean()) throw Bad{"\"enable_full_capabilities\": expected true or false, found " + v.dump()};
      p.enable_full_capabilities = v.get<bool>();
    }
  } catch (const Bad& b) {
    r.Error = sourceName + ": " + b.message;
  }
  return r;
}

DeviceProfileResult LoadDeviceProfile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    DeviceProfileResult r;
    r.Error = path + ": cannot be read";
    return r;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return ParseDeviceProfile(ss.str(), path);
}

const DeviceProfile& Device::Current() {
  return CurrentProfile();
}
void Device::SetCurrent(DeviceProfile p) {
  CurrentProfile() = std::move(p);
}
void Device::ResetToDefault() {
  CurrentProfile() = DeviceProfile{};
}

}  // namespace platform
