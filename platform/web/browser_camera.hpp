#pragma once
// The page's camera (web/camera.js: getUserMedia) as the camera feed's
// source. The page copies each picture the video shows as it comes; each
// tick the application's thread asks for the latest one, which the page
// copies into the application's memory once, in the camera's own layout.
#include <memory>

#include "platform/camera/video_camera.hpp"

namespace platform::web {

// `shortSideFov`: the device's camera field of view across the picture's
// short side (degrees); `before`: the lens until the first picture.
std::unique_ptr<camera::CameraSource> MakeBrowserCamera(float shortSideFov, world::Lens before);

}  // namespace platform::web
