// "IncompatibleScene": the notice for Android devices whose AR services are
// missing, with the store link and a way on in Marker mode.
#include "flow/application_scene_manager.hpp"
#include "flow/incompat_link.hpp"
#include "flow/platform_notification.hpp"
#include "platform/services/device.hpp"
#include "scenes/scenes.hpp"
#include "scenes/ui_kit.hpp"

namespace norvane::scenes {

void BuildIncompatibleScene(engine::Scene& s, const SceneData& /*d*/) {
  engine::GameObject& canvas = MakeCanvas(s, "IncompatibleCanvas", 50);
  engine::Transform& area = SafeAreaOf(canvas);
  engine::GameObject& panel = MakePanel(area, "IncompatiblePanel", {0, 0}, {1, 1}, {0, 0});
  panel.AddComponent<engine::Image>().color = engine::Color{0.96f, 0.97f, 1.0f, 1};
  engine::Text& text = MakeText(panel.transform(), "NoticeText", "", {960, 600}, {0, 300}, 42);
  text.color = kInkOnLight;
  auto& notice = panel.AddComponent<PlatformNotification>();
  notice._androidText =
      "Для режимов «В комнате» и «Портал» нужны Сервисы Google Play для AR.\n"
      "Установите их из магазина и вернитесь в приложение.";
  notice._iosText = "Ваше устройство не поддерживает отслеживание поверхностей.";
  notice._text = &text;

  engine::Button& store = MakeButton(panel.transform(), "StoreLink", "Установить", {800, 180}, {0, -150});
  store.gameObject().AddComponent<IncompatLink>();
  engine::Button& marker =
      MakeButton(panel.transform(), "MarkerModeButton", "Продолжить с маркером", {800, 180}, {0, -400});
  marker.onClick.Connect([] {
    if (auto* a = ApplicationSceneManager::Inst()) a->ContinueWithMarker();
  });
  // A page comes here only without a camera: neither a store nor Marker mode helps.
  if (platform::Device::Current().IsWeb()) {
    store.gameObject().SetActive(false);
    marker.gameObject().SetActive(false);
  }
}

}  // namespace norvane::scenes
