/*
 * Turns a JSON device profile into a DeviceProfile and keeps the one profile the process uses.
 * LoadDeviceProfile reads the file and hands its text to ParseDeviceProfile, which overlays the
 * keys present on a default profile. The checking helpers throw Bad at the first wrong value, and
 * the parser turns that into the result's Error, so a caller tests the result instead of catching.
 * Parsing never touches the profile in use: that changes only through Device::SetCurrent and
 * Device::ResetToDefault.
 */
#include "platform/services/device.hpp"

#include <array>
#include <cctype>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/io/input_file.hpp"

namespace platform {
namespace {

using nlohmann::json;

// Built on the first call and shared by the three Device methods.
DeviceProfile& CurrentProfile() {
  static DeviceProfile p;
  return p;
}

// Carries a message without the source name, which the handler in ParseDeviceProfile puts in
// front. It has no std::exception base, so a handler for that type would miss it.
struct Bad {
  std::string message;
};

constexpr std::size_t kMaxTextLength = 200;
// A new name must also go into the error text in ParseDeviceProfile, which spells these four out.
constexpr std::array<const char*, 4> kPlatforms = {"Android", "iOS", "Desktop", "Web"};

// A whole number from `min` to `max`, whatever JSON number type holds it.
bool WholeIn(const json& v, long long min, long long max) {
  // The upper bound is tested first, while the value is still unsigned: 18446744073709551615 would
  // turn into -1 in the signed cast. `max` must not be negative, or its own cast would become a
  // huge limit.
  if (v.is_number_unsigned())
    return v.get<unsigned long long>() <= static_cast<unsigned long long>(max) &&
           static_cast<long long>(v.get<unsigned long long>()) >= min;
  // Negative numbers arrive here. A fraction type is refused even when its value is whole, such as
  // 3.0.
  return v.is_number_integer() && v.get<long long>() >= min && v.get<long long>() <= max;
}

// The key must be present, since at() throws a json exception that ParseDeviceProfile does not
// catch; callers test contains() first.
int Level(const json& j, const char* key, int max) {
  const json& v = j.at(key);
  if (!WholeIn(v, 0, max))
    throw Bad{std::string("\"") + key + "\": expected a level from 0 to " + std::to_string(max) + ", found " +
              Excerpt(v)};
  return static_cast<int>(v.get<long long>());
}

bool HasControlCharacters(const std::string& s) {
  // Unsigned, because the bytes of a UTF-8 letter are 0x80 and up and would be negative in a
  // signed char, passing for control characters.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

std::string Text(const json& j, const char* key) {
  const json& v = j.at(key);
  if (!v.is_string() || v.get_ref<const std::string&>().empty())
    throw Bad{std::string("\"") + key + "\": expected a non-empty string, found " + Excerpt(v)};
  const std::string& s = v.get_ref<const std::string&>();
  // size() counts bytes, so a letter outside ASCII uses up two or more of the 200.
  if (s.size() > kMaxTextLength || HasControlCharacters(s))
    throw Bad{std::string("\"") + key + "\": expected up to " + std::to_string(kMaxTextLength) +
              " characters without control characters, found " + Excerpt(v)};
  return s;
}

}  // namespace

DeviceProfileResult ParseDeviceProfile(std::string_view text, const std::string& sourceName) {
  DeviceProfileResult r;
  try {
    const json j = ParseJsonDocument(text, sourceName);
    if (!j.is_object()) throw Bad{"expected an object"};
    // A new key needs an entry here as well as its own branch below, or the loop refuses it.
    static const std::set<std::string> kKnown{"model",
                                              "platform",
                                              "position_tracking",
                                              "surface_estimation",
                                              "image_detection",
                                              "permissions",
                                              "screen",
                                              "enable_full_capabilities",
                                              "camera"};
    for (const auto& [key, value] : j.items())
      if (!kKnown.count(key)) throw Bad{ExcerptText(key) + ": unknown key"};
    // Values go straight into the result, so after an error Profile may mix keys already read with
    // defaults.
    DeviceProfile& p = r.Profile;
    if (j.contains("model")) p.model = Text(j, "model");
    if (j.contains("platform")) {
      p.platform = Text(j, "platform");
      bool known = false;
      // The match is exact, case included, as in IsAndroid, IsIOS and IsWeb: "android" is refused.
      for (const char* name : kPlatforms) known = known || p.platform == name;
      if (!known)
        throw Bad{"\"platform\": expected \"Android\", \"iOS\", \"Desktop\" or \"Web\", found " + ExcerptText(p.platform)};
    }
    if (j.contains("position_tracking")) p.position_tracking = Level(j, "position_tracking", 3);
    if (j.contains("surface_estimation")) p.surface_estimation = Level(j, "surface_estimation", 3);
    if (j.contains("image_detection")) p.image_detection = Level(j, "image_detection", 3);
    if (j.contains("permissions")) {
      // `j` is const, so [] cannot add a missing key and requires it to exist; the contains() test
      // above ensures that.
      const json& v = j["permissions"];
      if (!v.is_array()) throw Bad{"\"permissions\": expected an array of permission names"};
      p.permissions.clear();
      for (const json& e : v) {
        if (!e.is_string() || e.get_ref<const std::string&>().empty() ||
            e.get_ref<const std::string&>().size() > kMaxTextLength || HasControlCharacters(e.get<std::string>()))
          throw Bad{"\"permissions\": expected permission names, found " + Excerpt(e)};
        p.permissions.push_back(e.get<std::string>());
      }
    }
    if (j.contains("screen")) {
      const json& v = j["screen"];
      // The array and size tests come first, so v[0] and v[1] are only read when both exist.
      if (!v.is_array() || v.size() != 2 || !WholeIn(v[0], 1, 20000) || !WholeIn(v[1], 1, 20000))
        throw Bad{"\"screen\": expected [width, height] in pixels from 1 to 20000, found " + Excerpt(v)};
      p.screenWidth = static_cast<int>(v[0].get<long long>());
      p.screenHeight = static_cast<int>(v[1].get<long long>());
    }
    if (j.contains("enable_full_capabilities")) {
      const json& v = j["enable_full_capabilities"];
      if (!v.is_boolean()) throw Bad{"\"enable_full_capabilities\": expected true or false, found " + Excerpt(v)};
      p.enable_full_capabilities = v.get<bool>();
    }
    if (j.contains("camera")) {
      const json& v = j["camera"];
      if (!v.is_object()) throw Bad{"\"camera\": expected {\"hfov\": degrees, \"resolution\": [width, height]}"};
      for (const auto& [key, value] : v.items())
        if (key != "hfov" && key != "resolution") throw Bad{"camera." + ExcerptText(key) + ": unknown key"};
      if (v.contains("hfov")) {
        const json& f = v["hfov"];
        // Whole and fractional numbers both pass, and the limits 20 and 120 are included.
        if (!f.is_number() || f.get<double>() < 20 || f.get<double>() > 120)
          throw Bad{"\"camera.hfov\": expected degrees from 20 to 120, found " + Excerpt(f)};
        p.cameraHfov = f.get<float>();
      }
      if (v.contains("resolution")) {
        // This `r` hides the function's result of the same name until the block ends.
        const json& r = v["resolution"];
        if (!r.is_array() || r.size() != 2 || !r[0].is_number_integer() || !r[1].is_number_integer() ||
            r[0].get<long long>() < 64 || r[1].get<long long>() < 64 || r[0].get<long long>() > 10000 ||
            r[1].get<long long>() > 10000)
          throw Bad{"\"camera.resolution\": expected [width, height] from 64 to 10000 pixels, found " + Excerpt(r)};
        p.cameraWidth = static_cast<int>(r[0].get<long long>());
        p.cameraHeight = static_cast<int>(r[1].get<long long>());
        // The tracker draws the sensor's picture at a fixed width: a shape no
        // phone's sensor has (720 x 112,500 for 64 x 10000) would be drawn
        // and searched at a size the tag finder cannot take.
        const double aspect = static_cast<double>(p.cameraHeight) / p.cameraWidth;
        // Both directions are tested, and exactly three to one passes: 1000 x 3000 gives 3.0, 3000
        // x 1000 gives a third.
        if (aspect > kMaxCameraAspect || aspect < 1.0 / kMaxCameraAspect)
          throw Bad{"\"camera.resolution\": " + std::to_string(p.cameraWidth) + " x " + std::to_string(p.cameraHeight) +
                    " is not the shape of a phone's camera (one side at most " + std::to_string(int(kMaxCameraAspect)) +
                    " times the other)"};
      }
    }
  } catch (const Bad& b) {
    r.Error = sourceName + ": " + b.message;
  } catch (const InputFileError& e) {
    r.Error = e.what();
  }
  return r;
}

DeviceProfileResult LoadDeviceProfile(const std::string& path) {
  try {
    // The path doubles as the source name in the parser's messages.
    return ParseDeviceProfile(ReadInputFile(path, kSmallFileLimit), path);
  } catch (const InputFileError& e) {
    DeviceProfileResult r;
    r.Error = e.what();
    return r;
  }
}

bool IsDeviceProfileName(std::string_view name) {
  return IsPlainName(name, kMaxDeviceNameLength);
}

const DeviceProfile& Device::Current() {
  return CurrentProfile();
}
// Assigns into the existing object, so references from Current stay valid and show the new values.
// Ranges are not checked here.
void Device::SetCurrent(DeviceProfile p) {
  CurrentProfile() = std::move(p);
}
void Device::ResetToDefault() {
  CurrentProfile() = DeviceProfile{};
}

}  // namespace platform
