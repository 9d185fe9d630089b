#pragma once
// The page's camera (web/camera.js: getUserMedia) as the camera feed's
// source. Each tick the application's thread asks the page for the video's
// picture; the page copies a newly shown one into the application's memory.
#include <memory>

#include "platform/camera/video_camera.hpp"

namespace platform::web {

// `shortSideFov`: the device's camera field of view across the picture's
// short side (degrees); `before`: the lens until the first picture.
std::unique_ptr<camera::CameraSource> MakeBrowserCamera(float shortSideFov, world::Lens before);

}  // namespace platform::web
