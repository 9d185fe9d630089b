#pragma once
// The capture controls an AR scene adds to its canvas: the screenshot
// button with its capture camera and popup, and (Marker mode) the button
// that saves the printable marker.
#include "platform/engine/object.hpp"

namespace norvane::scenes {

// "ScreenshotButton" (takes the screenshot), "ScreenshotPopup" (confirms
// the save) and "CaptureCamera" under `canvas`; returns the button.
engine::GameObject& AddScreenshotUi(engine::GameObject& canvas);

// "DownloadMarkerButton" under `canvas`, carrying the marker of the first
// launch partner on an A4 page. It hides itself when it first wakes; the
// scene shows it (SetActive(true)) while the user looks for a marker.
engine::GameObject& AddMarkerDownloadUi(engine::GameObject& canvas);

}  // namespace norvane::scenes
