// The device profile parser: no input crashes it or throws past it; an
// accepted profile is one the platform layer can use.
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "platform/services/device.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const platform::DeviceProfileResult r = platform::ParseDeviceProfile(text, "fuzz.json");
  if (!r) {
    NV_FUZZ_CHECK(r.Error.rfind("fuzz.json", 0) == 0);
    NV_FUZZ_CHECK(r.Error.size() < kMaxErrorLength);
    return 0;
  }
  const platform::DeviceProfile& p = r.Profile;
  NV_FUZZ_CHECK(p.IsAndroid() || p.IsIOS() || p.platform == "Desktop" || p.IsWeb());
  NV_FUZZ_CHECK(p.screenWidth > 0 && p.screenHeight > 0);
  NV_FUZZ_CHECK(p.surface_estimation >= 0 && p.surface_estimation <= 3);
  NV_FUZZ_CHECK(!p.model.empty());
  return 0;
}
