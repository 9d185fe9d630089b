#include "app/vision_glue.hpp"

#include "platform/render/graphics.hpp"
#include "platform/render/png_file.hpp"
#include "platform/render/room_image.hpp"
#include "platform/vision/vision_marker_tracker.hpp"

namespace norvane::app {

namespace {

// Textures keep the bottom row first; images for tracking the top row.
void ToGrey(const engine::Texture& t, vision::GrayImage& out) {
  const auto& px = t.Pixels32();
  out = vision::GrayImage(t.Width(), t.Height());
  for (int y = 0; y < t.Height(); ++y) {
    const engine::Color32* row = px.data() + std::size_t(t.Height() - 1 - y) * t.Width();
    for (int x = 0; x < t.Width(); ++x)
      out.At(x, y) = std::uint8_t((row[x].r * 77 + row[x].g * 150 + row[x].b * 29) >> 8);
  }
}

struct Sensor {
  engine::RoomCameraImage room;
  std::unique_ptr<engine::RenderTexture> target;
};

}  // namespace

std::unique_ptr<platform::MarkerTracker> MakeVisionTracker() {
  auto sensor = std::make_shared<Sensor>();
  auto source = [sensor](const platform::CameraFrame& frame, int width, int height, vision::GrayImage& out) {
    engine::RenderBackend& backend = engine::Graphics::Backend();
    if (!backend.DrawsPixels()) return false;
    if (!sensor->target || sensor->target->Width() != width || sensor->target->Height() != height) {
      sensor->target = std::make_unique<engine::RenderTexture>(width, height, 24);
      sensor->target->SetName("SensorImage");
    }
    sensor->room.DrawSensor(backend, *sensor->target, frame.lens.hfov);
    ToGrey(*sensor->target, out);
    return true;
  };
  auto loader = [](const std::string& path, vision::GrayImage& out) {
    const engine::PngLoadResult png = engine::LoadPng(path);
    if (!png) return false;
    ToGrey(*png.texture, out);
    return true;
  };
  return std::make_unique<platform::VisionMarkerTracker>(std::move(source), std::move(loader));
}

}  // namespace norvane::app
