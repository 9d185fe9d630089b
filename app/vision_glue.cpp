/*
 * Builds the vision tracker around a loader that reads a PNG file and turns its picture into a
 * grey image.
 */
#include "app/vision_glue.hpp"

#include "platform/render/png_file.hpp"
#include "platform/vision/vision_marker_tracker.hpp"

namespace norvane::app {

std::unique_ptr<platform::MarkerTracker> MakeVisionTracker() {
  auto loader = [](const std::string& path, vision::GrayImage& out) {
    const engine::PngLoadResult png = engine::LoadPng(path);
    // A failed load leaves out untouched.
    if (!png) return false;
    platform::ToGrey(*png.texture, out);
    return true;
  };
  return std::make_unique<platform::VisionMarkerTracker>(std::move(loader));
}

}  // namespace norvane::app
