#pragma once
// The AR kit (markerless tracking). The capability query reads the current
// device profile.
namespace platform {

enum class SurfaceEstimation : int {
  Unspecified = 0,
  FixedSurfaces = 1,
  HorizontalOnly = 2,
  HorizontalAndVertical = 3,
};

struct DeviceCapabilities {
  int positionTracking = 0;
  SurfaceEstimation surfaceEstimation = SurfaceEstimation::Unspecified;
  int imageTargetDetection = 0;
};

class ArKit {
 public:
  static DeviceCapabilities GetDeviceCapabilities();
};

}  // namespace platform
