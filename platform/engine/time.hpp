#pragma once
// Frame time, game time and time scale, read from the running engine.

namespace engine {

class Time {
 public:
  static float DeltaTime();  // scaled frame time, seconds
  static float UnscaledDeltaTime();
  static double GameTime();  // scaled game time since launch
  static double UnscaledTime();
  static float TimeScale();
  static void SetTimeScale(float s);
  static long long FrameCount();
};

// Milliseconds on the engine's unscaled clock, so headless runs are repeatable.
class Stopwatch {
 public:
  void Start();
  void Stop();
  void Reset();
  void Restart();
  bool IsRunning() const { return running_; }
  long long ElapsedMilliseconds() const;
  double ElapsedSeconds() const;

 private:
  double startedAt_ = 0;
  double accumulated_ = 0;
  bool running_ = false;
};

}  // namespace engine
