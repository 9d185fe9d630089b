#include "capture/download_marker_btn.hpp"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/log.hpp"
#include "platform/services/gallery.hpp"

namespace norvane {

void DownloadMarkerBtn::Awake() {
  text = GetComponent<engine::Text>();
  if (!text) text = gameObject().GetComponentInChildren<engine::Text>(true);
  btn = GetComponent<engine::Button>();
  if (engine::Button* b = btn.Get()) Subscribe(b->onClick, [this] { DownloadImage(); });
  // Hidden until the scene shows the button.
  gameObject().SetActive(false);
}

void DownloadMarkerBtn::OnEnable() {
  imageSaved_ = Subscribe(platform::GalleryToolkit::ImageSaved(),
                          [this](const std::string& s) { SetMarkerDownloadedText(s); });
}

void DownloadMarkerBtn::OnDisable() {
  imageSaved_.Disconnect();
}

void DownloadMarkerBtn::DownloadImage() {
  if (!markerTexture && LoadMarker) markerTexture = LoadMarker();
  if (!markerTexture) {
    engine::Log::Warning("[DownloadMarkerBtn] No marker image to save");
    return;
  }
  const std::string fileName =
      "NorvaneMarker-" + platform::GalleryTimestamp(Clock ? Clock() : std::chrono::system_clock::now());
  platform::GalleryToolkit::SaveImage(*markerTexture, fileName, "jpg");
}

void DownloadMarkerBtn::SetMarkerDownloadedText(const std::string& /*obj*/) {
  if (engine::Text* t = text.Get()) {
    t->SetText(inactiveText);
    t->SetColor(incativeColor);
  }
  if (engine::Button* b = btn.Get()) b->SetInteractable(false);
  saved_ = true;
}

bool LoadMarkerPage(const std::string& pngPath, float width, float height, engine::Texture2D& page,
                    std::string& error) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, pngPath.c_str())) {
    error = pngPath + ": " + img.message;
    return false;
  }
  img.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr)) {
    error = pngPath + ": " + img.message;
    png_image_free(&img);
    return false;
  }
  constexpr int kPageW = 2480, kPageH = 3508;  // A4 at 300 dpi
  constexpr float kPixelsPerMetre = 300.0f / 0.0254f;
  if (page.Width() != kPageW || page.Height() != kPageH) page = engine::Texture2D(kPageW, kPageH);
  const int w = std::min(kPageW, static_cast<int>(std::lround(width * kPixelsPerMetre)));
  const int h = std::min(kPageH, static_cast<int>(std::lround(height * kPixelsPerMetre)));
  const int x0 = (kPageW - w) / 2, y0 = (kPageH - h) / 2;
  std::vector<engine::Color32> px(static_cast<std::size_t>(kPageW) * kPageH, engine::Color32{255, 255, 255, 255});
  const int sw = static_cast<int>(img.width), sh = static_cast<int>(img.height);
  for (int y = 0; y < h; ++y) {
    // Texture rows go bottom-up; the PNG's top-down.
    const int sy = std::min(sh - 1, (h - 1 - y) * sh / h);
    for (int x = 0; x < w; ++x) {
      const int sx = std::min(sw - 1, x * sw / w);
      const unsigned char* s = &rgba[(static_cast<std::size_t>(sy) * sw + sx) * 4];
      px[static_cast<std::size_t>(y0 + y) * kPageW + (x0 + x)] = engine::Color32{s[0], s[1], s[2], 255};
    }
  }
  page.SetPixels32(px);
  page.Apply();
  return true;
}

}  // namespace norvane
