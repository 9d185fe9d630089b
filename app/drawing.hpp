#pragma once
// What the runner draws and where the pictures go: the backend for the run
// (none, headless GL or a window), the "snapshot" step, and recording every
// Nth frame.
#include <memory>
#include <string>

namespace engine {
class Engine;
}

namespace norvane::app {

struct DrawingOptions {
  std::string framesOut;  // folder for {"snapshot": name} pictures
  std::string recordDir;  // folder for every Nth frame
  int every = 1;
  bool window = false;  // draw into a window (SDL) instead of headless
  bool draw = false;    // draw headless even with no pictures asked for
  // A person watches every frame as it is drawn (the live page); otherwise,
  // without a window, only the run's last frame is presented.
  bool watched = false;
  // GL for work on pixels other than the screen's (the camera's image for
  // the marker tracker): the screen is then drawn only for snapshots.
  bool pixels = false;
  // A run draws (GL) when any of these asks for pictures or pixels.
  bool Wanted() const { return draw || pixels || window || !framesOut.empty() || !recordDir.empty(); }
};

class Drawing {
 public:
  // Picks and installs the engine's backend and the UI pass. Throws
  // std::runtime_error (naming the folder or what failed) when a folder
  // cannot be made or no GL context can be made.
  Drawing(engine::Engine& engine, DrawingOptions opts);
  ~Drawing();
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;

  // Draws the screen now, as the last frame left it, when this run draws
  // (the live page draws once for each frame the page shows).
  void DrawNow();
  // From now on every frame is drawn, as with --draw (a run that drew
  // only its snapshots so far).
  void DrawEveryFrame(engine::Engine& engine);
  // At the run's end: presents its last frame where the frames were not
  // presented as they came (the page's canvas then shows it).
  void PresentLast();
  // Writes the screen as it was last drawn to <framesOut>/<name>.png.
  // Returns the path, or an error text starting with "error: ".
  std::string Snapshot(const std::string& name);
  const DrawingOptions& Options() const { return opts_; }
  bool Draws() const { return opts_.Wanted(); }
  // Why a recorded frame could not be written (the recording then asked the
  // application to quit); empty while all were.
  const std::string& Failure() const;

  // With a window: lets a person drive until the window closes or the
  // application quits. The mouse is the finger (press, drag, release);
  // W/S/A/D move the phone, R/F raise and lower it, the arrow keys turn it;
  // Escape is the back key. Returns after the last frame.
  void Drive(engine::Engine& engine);

  // Registers the "snapshot" step kind with the scenario reader and runner.
  static void RegisterSteps();

 private:
  struct Impl;
  DrawingOptions opts_;
  std::unique_ptr<Impl> impl_;
  bool driving_ = false;
};

}  // namespace norvane::app
