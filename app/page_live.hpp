#pragma once
// The live page (the web build without a scenario): the application runs in
// real time, a frame whenever the page asks for one (its animation frame, or
// the AR session's frame while one runs). The page hands over what happened
// since the last frame - touches and clicks on its canvas, the back key,
// the AR session beginning and ending, the session's latest frame - and gets
// a report back: where the controls that enter an AR session are (the page
// must start the session inside the touch's own event), whether the
// application is in an AR mode (leaving it ends the session), and the
// objects a test asked to watch.
#include <nlohmann/json.hpp>
#include <memory>
#include <string>
#include <vector>

#include "app/phone_walk.hpp"

namespace engine {
class Engine;
}
namespace platform::camera {
class CameraSource;
class XrCamera;
}

namespace norvane::app {

class Runner;

// What one page frame does, apart from the transport (portable, so it is
// the same on every build).
class PageDrive {
 public:
  explicit PageDrive(Runner& runner);
  ~PageDrive();
  // The page's input (JSON, see web/page.js): applies the events up to the
  // first release that follows a press (the rest wait for the next frame,
  // so every press lasts a frame), and the AR session's frame.
  void Apply(const nlohmann::json& input);
  // Runs the frames the page's time asks for: real time at the fixed step,
  // at most four a page frame.
  void Run(double pageSeconds);
  // The frame's report; it hands the AR session's anchor requests over
  // once (the page acts on them in its next XR frame).
  nlohmann::json Report();
  bool InXrSession() const { return xr_ != nullptr; }

 private:
  void Event(const nlohmann::json& e);
  void BeginXr(const nlohmann::json& e);
  void EndXr();

  Runner& runner_;
  std::vector<nlohmann::json> pending_;  // events left for the next frame
  std::vector<std::string> watch_;
  WalkKeys walk_;  // the keys held on the page: they walk the simulated phone
  platform::camera::XrCamera* xr_ = nullptr;  // owned by the camera feed
  std::unique_ptr<platform::camera::CameraSource> outside_;  // the camera before the session
  double behind_ = 0;                         // page time not yet run, seconds
  bool badFrameSaid_ = false;
};

// Takes the run over as the page's (web build; elsewhere it returns false
// and does nothing). Does not return: the run ends when the application
// quits, with `finish`'s exit code reported to the page.
bool RunLive(Runner& runner);

}  // namespace norvane::app
