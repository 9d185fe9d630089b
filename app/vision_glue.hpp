#pragma once
// The marker tracker that sees, wired to this run: it reads each camera
// frame's picture (the simulated room drawn as the phone's sensor sees it,
// or a recorded frame); the prints are read from the marker database's
// image files.
#include <memory>
#include <string>

#include "platform/camera/marker_tracker.hpp"

namespace norvane::app {

// "vision" or "geometric"; empty: vision whenever the run draws.
inline constexpr const char* kVisionTracker = "vision";
inline constexpr const char* kGeometricTracker = "geometric";

// Needs a backend that draws pixels when frames are tracked; without one
// the tracker sees nothing.
std::unique_ptr<platform::MarkerTracker> MakeVisionTracker();

}  // namespace norvane::app
