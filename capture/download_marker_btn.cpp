/*
 * Saves the marker image to the gallery on a tap and shows the outcome on the button's label.
 * DownloadImage only asks for the save; the outcome comes back through the gallery's shared
 * image-saved event, which SetMarkerDownloadedText hears between OnEnable and OnDisable.
 * LoadMarkerPage is a free function that lays out a print page and touches no button state.
 */
#include "capture/download_marker_btn.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/log.hpp"
#include "platform/render/png_file.hpp"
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
  imageSaved_ =
      Subscribe(platform::GalleryToolkit::ImageSaved(), [this](const std::string& s) { SetMarkerDownloadedText(s); });
}

void DownloadMarkerBtn::OnDisable() {
  imageSaved_.Disconnect();
}

void DownloadMarkerBtn::DownloadImage() {
  // A loader that returns null leaves markerTexture empty, so the next tap calls it again; once
  // loaded, the image is kept for later taps.
  if (!markerTexture && LoadMarker) markerTexture = LoadMarker();
  if (!markerTexture) {
    engine::Log::Warning("[DownloadMarkerBtn] No marker image to save");
    return;
  }
  const std::string fileName =
      "NorvaneMarker-" + platform::GalleryTimestamp(Clock ? Clock() : std::chrono::system_clock::now());
  platform::GalleryToolkit::SaveImage(*markerTexture, fileName, "jpg");
}

void DownloadMarkerBtn::SetMarkerDownloadedText(const std::string& obj) {
  if (obj == platform::GalleryToolkit::kDenied || obj == platform::GalleryToolkit::kTimeout) {
    // Not saved: telling the user it was, and disabling the button, would
    // leave them without the marker and without a way to try again.
    if (saved_) return;
    engine::Log::Warning("[DownloadMarkerBtn] The marker image was not saved (" + obj + "); the button stays ready");
    if (engine::Text* t = text.Get()) t->SetText(failedText);
    return;
  }
  if (engine::Text* t = text.Get()) {
    t->SetText(inactiveText);
    t->SetColor(incativeColor);
  }
  if (engine::Button* b = btn.Get()) b->SetInteractable(false);
  // From here on a failure text returns early above, so the failed save of another image cannot
  // bring back the "not saved" label.
  saved_ = true;
}

bool LoadMarkerPage(const std::string& pngPath, float width, float height, engine::Texture2D& page,
                    std::string& error) {
  // A PNG that cannot be read leaves the page as it was and sets only error.
  engine::PngLoadResult png = engine::LoadPng(pngPath);
  if (!png) {
    error = png.error;
    return false;
  }
  const engine::Texture2D& src = *png.texture;
  constexpr int kPageW = 2480, kPageH = 3508;  // A4 at 300 dpi
  constexpr float kPixelsPerMetre = 300.0f / 0.0254f;
  if (page.Width() != kPageW || page.Height() != kPageH) page = engine::Texture2D(kPageW, kPageH);
  // A width of 0.2 m gives 0.2 * 11811 = 2362 pixels and a left margin x0 of (2480 - 2362) / 2 =
  // 59. The cap at the page size keeps x0 and y0 from going negative, which would put writes
  // outside px.
  const int w = std::min(kPageW, static_cast<int>(std::lround(width * kPixelsPerMetre)));
  const int h = std::min(kPageH, static_cast<int>(std::lround(height * kPixelsPerMetre)));
  const int x0 = (kPageW - w) / 2, y0 = (kPageH - h) / 2;
  std::vector<engine::Color32> px(static_cast<std::size_t>(kPageW) * kPageH, engine::Color32{255, 255, 255, 255});
  const int sw = src.Width(), sh = src.Height();
  const std::vector<engine::Color32>& sp = src.Pixels32();
  // Nearest sample: the print keeps the marker's hard edges.
  for (int y = 0; y < h; ++y) {
    const int sy = std::min(sh - 1, y * sh / h);
    for (int x = 0; x < w; ++x) {
      const int sx = std::min(sw - 1, x * sw / w);
      engine::Color32 c = sp[static_cast<std::size_t>(sy) * sw + sx];
      // Transparent source pixels keep their colour and become opaque; they are not blended with
      // the white page.
      c.a = 255;
      px[static_cast<std::size_t>(y0 + y) * kPageW + (x0 + x)] = c;
    }
  }
  page.SetPixels32(px);
  page.Apply();
  return true;
}

}  // namespace norvane
