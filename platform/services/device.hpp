#pragma once
// The device the application runs on: model string, platform, the AR kit's
// capability levels, granted permissions and the screen. Headless runs pick
// a profile (a JSON file); without one the default profile is a capable
// Android phone.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DeviceProfile {
  std::string model = "Google Pixel 7";  // the OS's maker and model string
  std::string platform = "Android";      // "Android", "iOS", "Desktop" or "Web"
  // AR kit capability levels. Surface estimation: 0 unspecified, 1 fixed
  // surfaces, 2 horizontal only, 3 horizontal and vertical.
  int position_tracking = 2;
  int surface_estimation = 3;
  int image_detection = 2;
  std::vector<std::string> permissions;  // already granted
  int screenWidth = 1080;
  int screenHeight = 2400;
  bool enable_full_capabilities = false;
  // The back camera: horizontal field of view (degrees, portrait) and image
  // size in pixels, portrait. The defaults are a common phone's.
  float cameraHfov = 53.1f;
  int cameraWidth = 1440;
  int cameraHeight = 1920;

  bool IsAndroid() const { return platform == "Android"; }
  bool IsIOS() const { return platform == "iOS"; }
  // A browser's page: the page writes the profile from what the browser
  // offers (immersive AR, a camera); image_detection 0 means no camera.
  bool IsWeb() const { return platform == "Web"; }
};

struct DeviceProfileResult {
  DeviceProfile Profile;
  std::string Error;  // empty on success
  explicit operator bool() const { return Error.empty(); }
};

// Parses a profile; absent keys keep the default profile's values, unknown
// keys are refused. `sourceName` names the file in error messages.
DeviceProfileResult ParseDeviceProfile(std::string_view json, const std::string& sourceName);
// Reads a profile file (a small regular file) and parses it.
DeviceProfileResult LoadDeviceProfile(const std::string& path);

// A shipped profile's name: letters, digits, '_' and '-', at most
// kMaxDeviceNameLength characters. Anything else is taken as a file path.
inline constexpr std::size_t kMaxDeviceNameLength = 64;
// The longest side of a camera's picture is at most this many times the
// shortest (phones' sensors are 4:3 or 16:9, a few 1:1 or 21:9).
inline constexpr double kMaxCameraAspect = 3.0;
bool IsDeviceProfileName(std::string_view name);

class Device {
 public:
  // The profile in use: the default one until SetCurrent.
  static const DeviceProfile& Current();
  static void SetCurrent(DeviceProfile p);
  static void ResetToDefault();
};

}  // namespace platform
