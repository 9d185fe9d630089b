#include "platform/services/ar_kit.hpp"

#include "platform/services/device.hpp"

namespace platform {

DeviceCapabilities ArKit::GetDeviceCapabilities() {
  const DeviceProfile& d = Device::Current();
  DeviceCapabilities c;
  c.positionTracking = d.position_tracking;
  c.surfaceEstimation = static_cast<SurfaceEstimation>(d.surface_estimation);
  c.imageTargetDetection = d.image_detection;
  return c;
}

}  // namespace platform
