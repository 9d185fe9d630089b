#pragma once
// The device screen in pixels (set from the device profile).

namespace engine {

class Screen {
 public:
  static int Width();
  static int Height();
  static void SetSize(int width, int height);
  // Screen sleep timeout: -1 means never sleep.
  static int SleepTimeout();
  static void SetSleepTimeout(int t);
  static constexpr int kNeverSleep = -1;
};

}  // namespace engine
