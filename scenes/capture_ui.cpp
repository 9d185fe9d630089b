#include "scenes/capture_ui.hpp"

#include "capture/capture_camera_rig.hpp"
#include "capture/download_marker_btn.hpp"
#include "capture/take_screenshot.hpp"
#include "platform/engine/log.hpp"
#include "platform/render/camera.hpp"
#include "platform/services/marker_engine.hpp"
#include "scenes/ui_kit.hpp"
#include "ui/hint_card.hpp"
#include "ui/screen_hider.hpp"

namespace norvane::scenes {

namespace {

// Keeps Target's object active exactly while Watched's is active in the
// hierarchy, from the first frame on (after Target's own first wake-up).
class ShowWhileShown : public engine::Component {
 public:
  engine::Ref<engine::GameObject> Watched, Target;
  void LateUpdate() override {
    engine::GameObject* w = Watched.Get();
    engine::GameObject* t = Target.Get();
    if (w && t && t->ActiveSelf() != w->ActiveInHierarchy()) t->SetActive(w->ActiveInHierarchy());
  }
  std::string TypeName() const override { return "ShowWhileShown"; }
};

}  // namespace

engine::GameObject& AddScreenshotUi(engine::GameObject& canvas) {
  engine::Transform& area = SafeAreaOf(canvas);

  engine::GameObject& camGo = engine::GameObject::Create("CaptureCamera", &canvas.transform());
  engine::Camera& cam = camGo.AddComponent<engine::Camera>();
  camGo.AddComponent<CaptureCameraRig>().Capture = cam;

  // In the hints' column: on a tablet the catalogue switch at the right edge
  // stands at the screen's middle height, where it covered the popup's text.
  engine::GameObject& popup =
      MakePanel(area, "ScreenshotPopup", {0.5f, 0.5f}, {0.5f, 0.5f}, {kHintColumnWidth, 160}, {kHintColumnOffset, 0});
  popup.AddComponent<engine::Image>().color = engine::Color{0.05f, 0.07f, 0.12f, 0.85f};
  auto& group = popup.AddComponent<engine::CanvasGroup>();
  auto& hider = popup.AddComponent<ScreenHider>();
  hider.Method = HideMethod::Fade;
  hider.Group = &group;
  hider.AnimTime = 0.3f;
  engine::Text& label = MakeText(popup.transform(), "Label", "Снимок сохранён в галерею", {kHintColumnWidth - 20, 140}, {0, 0}, 40);
  popup.SetActive(false);

  engine::Button& button = MakeButton(area, "ScreenshotButton", "◉", {140, 140}, {0, 0});
  // In the top-right corner beside the home button, right of the model
  // panel's diagonal row (at most four toggles): the middle of the screen is
  // the view, and the scenes' tips and bottom buttons take its lower part.
  button.transform().SetAnchors({1, 1}, {1, 1});
  button.transform().SetAnchoredPosition({-270, -80});
  auto& shot = button.gameObject().AddComponent<TakeScreenshot>();
  shot.BlitCamera = cam;
  shot.Popup = hider;
  shot.PopupText = label;
  button.onClick.Connect([&shot] { shot.MakeAShoot(); }, shot.LifeToken());
  return button.gameObject();
}

engine::GameObject& AddMarkerDownloadUi(engine::GameObject& canvas) {
  engine::Transform& area = SafeAreaOf(canvas);
  engine::Button& button = MakeButton(area, "DownloadMarkerButton", "Скачать маркер", {520, 120}, {0, 0});
  button.transform().SetAnchors({0.5f, 0}, {0.5f, 0});
  button.transform().SetAnchoredPosition({0, 200});
  auto& download = button.gameObject().AddComponent<DownloadMarkerBtn>();
  // The first launch partner's marker, as the target database has it, read
  // at the first tap.
  download.LoadMarker = []() -> std::shared_ptr<const engine::Texture> {
    const auto& db = platform::MarkerEngine::Instance().Database();
    if (db.targets.empty()) return nullptr;
    const platform::MarkerTarget& t = db.targets.front();
    auto page = std::make_shared<engine::Texture2D>(1, 1);
    std::string error;
    if (!LoadMarkerPage(t.imagePath, t.width, t.height, *page, error)) {
      engine::Log::Warning("[DownloadMarkerBtn] Marker image not loaded: " + error);
      return nullptr;
    }
    page->SetName(t.name);
    return page;
  };
  // Shown while the hint to look for a marker is.
  if (engine::Transform* hint = area.Find("ARSearch")) {
    auto& follow =
        engine::GameObject::Create("DownloadMarkerShown", &canvas.transform()).AddComponent<ShowWhileShown>();
    follow.Watched = hint->gameObject();
    follow.Target = button.gameObject();
  }
  return button.gameObject();
}

}  // namespace norvane::scenes
