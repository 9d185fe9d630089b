#pragma once
// The button that saves the printable marker image to the gallery as
// "NorvaneMarker-<yyyy-MM-dd hh_mm_ss>.jpg". It starts hidden (the scene
// shows it while the user looks for a marker); after any image-saved event
// that reports a saved file it greys out with "Маркер сохранен" and stops
// responding. A failed save ("DENIED", "TIMEOUT") says so and leaves the
// button ready, so that the next tap tries again.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/object.hpp"
#include "platform/render/texture.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/selectable.hpp"

namespace norvane {

class DownloadMarkerBtn : public engine::Component {
 public:
  // ---- scene data ----
  std::shared_ptr<const engine::Texture> markerTexture;
  // Reads the marker image when it is first needed, if markerTexture is
  // none (a printable page is large; scenes that never save it never pay).
  std::function<std::shared_ptr<const engine::Texture>()> LoadMarker;
  // The wall clock of the file names; empty: the system clock.
  std::function<std::chrono::system_clock::time_point()> Clock;

  // The button's action.
  void DownloadImage();
  // Handler of the gallery toolkit's image-saved event: the saved file's
  // path, or the failure text.
  void SetMarkerDownloadedText(const std::string& obj);

  bool IsSaved() const { return saved_; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  std::string TypeName() const override { return "DownloadMarkerBtn"; }
  std::string Describe() const override { return saved_ ? "saved" : "ready"; }

 private:
  engine::Ref<engine::Text> text;
  engine::Ref<engine::Button> btn;
  std::string inactiveText = "Маркер сохранен";
  std::string failedText = "Маркер не сохранен";
  // Greyed out, yet readable on the button's dark panel (a dark grey had a
  // contrast of 2 to it).
  engine::Color incativeColor{0.62f, 0.64f, 0.70f, 1.0f};
  bool saved_ = false;
  engine::Connection imageSaved_;
};

// The marker image laid out on an A4 page at 300 dpi (2480 x 3508 pixels,
// white), the image scaled to its printed size (`width` x `height` metres)
// and centred, so that printing the page fit to A4 gives the marker its
// true size. False when the PNG cannot be read.
bool LoadMarkerPage(const std::string& pngPath, float width, float height, engine::Texture2D& page, std::string& error);

}  // namespace norvane
