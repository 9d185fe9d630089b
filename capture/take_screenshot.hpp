#pragma once
// The screenshot button's component: renders the capture camera once into
// an off-screen target, reads the frame back into a screen-sized RGB
// picture, saves it to the gallery album "ScreenShot" as
// "NorvaneAR-<line>-<diagonal>inches-<yyyy-MM-dd hh_mm_ss>.jpeg", and shows
// a popup for PopupDelay seconds: that it was saved, or that it could not be
// (a full or read-only gallery). Taps during a capture cycle (from the tap
// until PopupDelay + 0.5 s after the save completed) only log.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/object.hpp"
#include "platform/engine/routine.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/texture.hpp"
#include "platform/ui/graphic.hpp"
#include "ui/screen_hider.hpp"

namespace norvane {

class TakeScreenshot : public engine::Component {
 public:
  static constexpr const char* kAlbum = "ScreenShot";

  // ---- scene data ----
  engine::Ref<engine::Camera> BlitCamera;
  float PopupDelay = 4.0f;
  engine::Ref<ScreenHider> Popup;
  // The popup's label, and what it says after a save and after a failed one.
  engine::Ref<engine::Text> PopupText;
  std::string SavedText = "Снимок сохранён в галерею";
  std::string FailedText = "Не удалось сохранить снимок";
  // The wall clock of the file names; empty: the system clock.
  std::function<std::chrono::system_clock::time_point()> Clock;

  // The screenshot button's action.
  void MakeAShoot();
  // Handler of the gallery toolkit's image-saved event, and what the gallery
  // saver's completion ends in; the argument is not used. During a capture
  // cycle it shows the popup with the outcome of this cycle's save.
  void OnImageSaved(const std::string& obj);

  // "NorvaneAR-<name>-<diagonal>inches-<timestamp>" for the current choice
  // ("unknown" and 0 without one). Characters that could make the name
  // leave the album are replaced.
  std::string FileNameFor(std::chrono::system_clock::time_point when) const;

  bool IsCapturing() const { return IsPopupShown; }
  // The capture's target and picture; none before the first capture.
  const engine::RenderTexture* Frame() const { return frame.get(); }
  const engine::Texture2D* Picture() const { return picBuffer.get(); }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  std::string TypeName() const override { return "TakeScreenshot"; }
  std::string Describe() const override;

 private:
  engine::Routine Hide();
  engine::Routine ReEnable();
  void MakeBuffers();

  std::shared_ptr<engine::RenderTexture> frame;
  std::shared_ptr<engine::Texture2D> picBuffer;
  bool screenshotBtnPressed = false;
  bool IsPopupShown = false;
  bool saveFailed_ = false;
  engine::RoutineHandle hide_;
  engine::RoutineHandle reEnable_;
  engine::Connection imageSaved_;
};

}  // namespace norvane
