// "PortalMarkerlessScene": a portal on the floor with the TV inside.
//
// Guidance starts when the user has chosen a TV: the top tip and the
// moving-phone tutorial, then the short legend, after which the detected
// floor can be hit. A press then places the portal where the centre of the
// view meets the floor; taps on the TV (its own touch area, drawn over the
// full-screen one and kept over the TV) switch it between standing and
// hanging, and a press anywhere else moves the portal.
#include "ar/tv/tv_resetter.hpp"
#include "ar/placement/mesh_visualizer.hpp"
#include "ar/portal/markerless_portal_tips_controller.hpp"
#include "ar/portal/portal_mesh_vizualizer_controller.hpp"
#include "ar/portal/portal_model.hpp"
#include "ar/portal/portal_spawner.hpp"
#include "ar/portal/portal_tv_controller.hpp"
#include "ar/portal/tips_legend_helper.hpp"
#include "ar/portal/tv_touch_area.hpp"
#include "core/game_state_manager.hpp"
#include "flow/navigation.hpp"
#include "platform/physics/collider.hpp"
#include "platform/render/camera.hpp"
#include "platform/services/ar_kit.hpp"
#include "scenes/ar_common.hpp"
#include "scenes/capture_ui.hpp"
#include "scenes/scenes.hpp"
#include "scenes/ui_kit.hpp"
#include "ui/screen_hider.hpp"
#include "ui/search_hint_hider.hpp"

namespace norvane::scenes {
namespace {

// A full-screen touch area: a transparent image that takes the press.
engine::GameObject& TouchLayer(engine::Transform& parent, const char* name) {
  engine::GameObject& g = MakePanel(parent, name, {0, 0}, {1, 1}, {0, 0});
  g.AddComponent<engine::Image>().color = engine::Color{1, 1, 1, 0};
  return g;
}

// Keeps Target hidden whenever Watched is active (checked after the
// frame's updates, so a tip switched on in the same frame is caught).
class HideOnceShown : public engine::Component {
 public:
  engine::Ref<engine::GameObject> Watched, Target;
  void LateUpdate() override {
    const engine::GameObject* w = Watched.Get();
    engine::GameObject* t = Target.Get();
    if (w && t && w->ActiveSelf() && t->ActiveSelf()) t->SetActive(false);
  }
  std::string TypeName() const override { return "HideOnceShown"; }
};

}  // namespace

void BuildPortalScene(engine::Scene& s, const SceneData& /*d*/) {
  engine::GameObject& canvas = BuildARCanvas(s, ARMode::Portal, "Медленно поводите телефоном, чтобы найти пол");
  AddScreenshotUi(canvas);
  AddCommon(s, ARRuntime::ARKit);
  engine::GameObject& activator = engine::GameObject::CreateIn(s, "PortalSceneActivator");
  auto& a = activator.AddComponent<PortatlSceneActivator>();
  activator.AddComponent<StartBinding>().action = [&a] { a.ActivateScene(); };
  // Every visit starts without a chosen TV, so choosing one announces it.
  engine::GameObject::CreateIn(s, "TVResetter").AddComponent<TVResetter>();
  engine::GameObject::CreateIn(s, "Statistics").AddComponent<PortalMarkerlessStatistics>();

  // ---- The AR kit: camera, detection, the floor with its display ----
  engine::GameObject& cameraObject = platform::CreateArCamera(s);
  engine::Camera* camera = cameraObject.GetComponent<engine::Camera>();
  engine::GameObject::CreateIn(s, "ARKit").AddComponent<platform::ArKitController>();
  engine::GameObject& surface = engine::GameObject::CreateIn(s, "Surface");
  surface.AddComponent<platform::ArKitSurface>();
  surface.AddComponent<engine::MeshFilter>();
  auto& surfaceCollider = surface.AddComponent<engine::MeshCollider>();
  surfaceCollider.SetEnabled(false);  // on once the legend has been shown
  auto& display = surface.AddComponent<MeshVisualizer>();
  auto& kitSurface = *surface.GetComponent<platform::ArKitSurface>();
  canvas.GetComponent<SearchHintHider>()->Surface = kitSurface;
  engine::GameObject& look = engine::GameObject::CreateIn(s, "SurfaceLook");
  auto& plane = look.AddComponent<PortalMeshVIzualizerController>();
  plane.meshVisualizer = &display;

  // ---- The portal, inactive until placed ----
  const PortalObjects portal = BuildPortal("Portal");
  canvas.GetComponent<SearchHintHider>()->Placed = portal.root;

  // ---- Touch areas, under every other control; the TV's over the full one ----
  engine::GameObject& touch = MakeCanvas(s, "TouchCanvas", -1);
  engine::GameObject& area = TouchLayer(touch.transform(), "TouchArea");
  auto& spawner = area.AddComponent<PortalSpawner>();
  engine::GameObject& tvArea = TouchLayer(touch.transform(), "PortalTouchArea");
  tvArea.GetComponent<engine::Image>()->SetEnabled(false);  // until the portal stands
  auto& tv = tvArea.AddComponent<PortalTVController>();
  tv.standingPivot = portal.standingPivot;
  tv.hangingPivot = portal.hangingPivot;
  auto& follow = tvArea.AddComponent<TVTouchArea>();
  follow.controller = &tv;
  follow.camera = camera;
  spawner.portal = portal.root;
  spawner.portalTV = &tv;
  spawner.portalController = &plane;
  spawner.raycastCamera = camera;
  engine::GameObject::CreateIn(s, "PortalTVResetter").AddComponent<PortalTVResetter>().portalTVController = &tv;

  // ---- Guidance ----
  engine::Transform& safe = SafeAreaOf(canvas);
  engine::GameObject& topTip = MakePanel(safe, "TopTip", {0.5f, 1}, {0.5f, 1}, {1000, 150}, {0, -480});
  topTip.AddComponent<engine::Image>().color = engine::Color{0.05f, 0.07f, 0.12f, 0.7f};
  MakeText(topTip.transform(), "Text", "Наведите центр экрана на пол и нажмите, чтобы открыть портал", {820, 130},
           {-70, 0}, 36);
  engine::Button& legendButton = MakeButton(topTip.transform(), "ShowLegendButton", "?", {110, 110}, {430, 0});
  topTip.SetActive(false);

  // Off the screen's centre, which the user aims at the floor, held to the
  // bottom edge above the bottom row and in the hints' column, clear of the
  // catalogue switch at the right.
  // Taps on them do not reach the floor: the portal is placed once they end.
  const FadingPanelStyle tipStyle{.margins = {60, 40}, .passesTaps = false};
  ScreenHider& phone =
      MakeFadingPanel(safe, "PhoneMovingTutorial", "Медленно поводите телефоном из стороны в сторону, чтобы найти пол",
                      {kHintColumnWidth, 220}, {kHintColumnOffset, 650}, tipStyle);
  phone.gameObject().AddComponent<PortalMarkerlessShowMovingPhone>();
  ScreenHider& legend = MakeFadingPanel(safe, "ShortLegend",
                                        "Нажмите на экран — портал встанет там, куда смотрит центр камеры.\n"
                                        "Нажмите на телевизор — он повиснет на стене или встанет на тумбу.",
                                        {kHintColumnWidth, 330}, {kHintColumnOffset, 645}, tipStyle);

  // Where the tutorial was: the place button found no floor yet.
  ScreenHider& waiting = MakeFadingPanel(safe, "WaitingForFloor",
                                         "Пол ещё не найден. Поводите телефоном: портал встанет на пол, как только он найдётся",
                                         {kHintColumnWidth, 220}, {kHintColumnOffset, 650}, tipStyle);

  engine::GameObject& stash = MakePanel(safe, "BottomStash", {0.5f, 0}, {0.5f, 0}, {1040, 200}, {0, 360});
  // Its background takes the presses between its buttons: they are meant
  // for the panel, not for the floor behind it (where they moved the portal).
  stash.AddComponent<engine::Image>().color = engine::Color{0, 0, 0, 0};
  engine::Button& place = MakeButton(stash.transform(), "PlacePortalButton", "Портал сюда", {480, 150}, {-260, 0});
  engine::Button& sw = MakeButton(stash.transform(), "SwitchPositionButton", "Стена / тумба", {480, 150}, {260, 0});
  stash.SetActive(false);

  engine::GameObject& tipsObject = engine::GameObject::CreateIn(s, "PortalTips");
  auto& tips = tipsObject.AddComponent<MarkerlessPortalTipsController>();
  tips.topTip = &topTip;
  tips.shortLegend = &legend;
  tips.phoneMovingTutorial = &phone;
  tips.meshVisualizer = &display;
  tips.meshCollider = &surfaceCollider;
  tips.bottomStash = &stash;
  auto& helper = tipsObject.AddComponent<TipsLegendHelper>();
  helper.portalSpawner = &spawner;
  helper.portalTVController = &tv;
  helper.tipsController = &tips;
  helper.waitingForFloor = &waiting;
  place.onClick.Connect([&helper] { helper.SpawnPortal(); }, helper.LifeToken());
  sw.onClick.Connect([&helper] { helper.SwitchPosition(); }, helper.LifeToken());
  legendButton.onClick.Connect([&helper] { helper.ShowShortLegend(); }, helper.LifeToken());

  // The top tip asks for the portal to be placed: once it stands, it goes,
  // leaving the view to the portal.
  auto& done = tipsObject.AddComponent<HideOnceShown>();
  done.Watched = portal.root;
  done.Target = &topTip;

  // The fit panel, over the floor the presses place the portal on, keeps
  // them.
  if (engine::Transform* fit = SafeAreaOf(canvas).Find("FitPanel/FitContent"))
    if (auto* back = fit->gameObject().GetComponent<engine::Image>()) back->raycastTarget = true;

  // The first TV chosen starts the tips, and the legend after them.
  tipsObject.AddComponent<StartBinding>().action = [&tips] {
    tips.Subscribe(GameStateManager::Instance().TVModelChanged, [&tips](const TVModel* m) {
      if (!m) return;
      tips.ShowTip();
      tips.ShowTutorialForUnityButton();
    });
  };
}

}  // namespace norvane::scenes
