#include "capture/take_screenshot.hpp"

#include "core/analytics.hpp"
#include "core/game_state_manager.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/screen.hpp"
#include "platform/services/gallery.hpp"

namespace norvane {

void TakeScreenshot::Awake() {}

void TakeScreenshot::MakeBuffers() {
  // Made at the first capture, not when the scene loads: most visits to an
  // AR scene take no picture. Sized from the screen; made again if it has
  // changed size since.
  const int w = engine::Screen::Width(), h = engine::Screen::Height();
  if (frame && frame->Width() == w && frame->Height() == h) return;
  frame = std::make_shared<engine::RenderTexture>(w, h, 32);
  picBuffer = std::make_shared<engine::Texture2D>(w, h, engine::TextureFormat::RGB24, false);
}

void TakeScreenshot::OnEnable() {
  imageSaved_ = Subscribe(platform::GalleryToolkit::ImageSaved(), [this](const std::string& s) { OnImageSaved(s); });
}

void TakeScreenshot::OnDisable() {
  imageSaved_.Disconnect();
}

std::string TakeScreenshot::FileNameFor(std::chrono::system_clock::time_point when) const {
  const GameStateManager& gsm = GameStateManager::Instance();
  const TVDescription* line = gsm.CurrentTvDescription();
  const TVModel* model = gsm.SelectedModel();
  const std::string name = line ? Analytics::VerificateTVName(line->Name) : "unknown";
  const int diagonal = model ? model->Diagonal : 0;
  return "NorvaneAR-" + platform::Gallery::SafeNamePart(name) + "-" + std::to_string(diagonal) + "inches-" +
         platform::GalleryTimestamp(when);
}

void TakeScreenshot::MakeAShoot() {
  screenshotBtnPressed = true;
  engine::Log::Info("Screenshot tap is registered!");
  if (IsPopupShown) return;
  IsPopupShown = true;
  saveFailed_ = false;
  const std::string fileName = FileNameFor(Clock ? Clock() : std::chrono::system_clock::now());
  MakeBuffers();

  if (engine::Camera* cam = BlitCamera.Get()) {
    cam->targetTexture = frame;
    cam->Render();
    cam->targetTexture = nullptr;
  } else {
    engine::Log::Warning("[TakeScreenshot] No capture camera: the picture is blank");
  }
  engine::RenderTexture::SetActive(frame.get());
  picBuffer->ReadPixels(
      engine::Rect{0, 0, static_cast<float>(engine::Screen::Width()), static_cast<float>(engine::Screen::Height())}, 0,
      0, false);
  engine::RenderTexture::SetActive(nullptr);

  // A refused permission ends the cycle here, so that the next tap asks
  // again rather than finding the button dead.
  if (!platform::GallerySaver::RequestPermission()) {
    engine::Log::Warning("[TakeScreenshot] Storage permission refused: the screenshot was not saved");
    IsPopupShown = false;
    screenshotBtnPressed = false;
    return;
  }
  engine::Ref<TakeScreenshot> self(this);
  platform::GallerySaver::SaveImageToGallery(*picBuffer, kAlbum, fileName + ".jpeg", [self](const std::string& e) {
    TakeScreenshot* t = self.Get();
    if (!t) return;
    // A failed save must not be confirmed as saved; the gallery has logged
    // why.
    t->saveFailed_ = !e.empty();
    t->OnImageSaved(e);
  });
}

void TakeScreenshot::OnImageSaved(const std::string& /*obj*/) {
  if (!screenshotBtnPressed) return;
  if (engine::Text* label = PopupText.Get()) label->SetText(saveFailed_ ? FailedText : SavedText);
  if (ScreenHider* p = Popup.Get()) p->Show();
  // One hide routine per popup: an image-saved event of another save (the
  // marker page) during the cycle restarts it, so the popup stays up for
  // PopupDelay after its latest showing and the cycle ends once.
  StopCoroutine(hide_);
  StopCoroutine(reEnable_);
  hide_ = StartCoroutine(Hide());
}

engine::Routine TakeScreenshot::Hide() {
  co_await engine::WaitForSeconds{PopupDelay};
  if (ScreenHider* p = Popup.Get()) p->Hide();
  reEnable_ = StartCoroutine(ReEnable());
}

engine::Routine TakeScreenshot::ReEnable() {
  co_await engine::WaitForSeconds{0.5f};
  IsPopupShown = false;
  screenshotBtnPressed = false;
}

std::string TakeScreenshot::Describe() const {
  return std::string(IsPopupShown ? "capturing" : "idle") + (screenshotBtnPressed ? " pressed" : "");
}

}  // namespace norvane
