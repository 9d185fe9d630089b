// "MarkerlessScene": the TV on the floors and walls the AR kit finds.
//
// The AR camera and the AR kit's controller; the surface object with its
// mesh, the collider the placement aims at (layer "Surface", off until the
// short legend has been shown) and the wireframe; the TV holder
// "TVController", parked far away; the full-screen "TouchArea" under the
// AR canvas; the guidance panels, the far-away tip and the reset button.
#include "ar/tv/ar_reseter.hpp"
#include "ar/tv/tv_scene_controller.hpp"
#include "ar/markerless/ar_tracker_notify.hpp"
#include "ar/markerless/markerless_aim_tip.hpp"
#include "ar/markerless/far_away.hpp"
#include "ar/markerless/markerless_reset_btn.hpp"
#include "ar/markerless/markerless_tips_controller.hpp"
#include "ar/markerless/markerless_top_tip_faraway.hpp"
#include "ar/markerless/markerless_tv_controller_tip.hpp"
#include "ar/placement/mesh_visualizer.hpp"
#include "ar/placement/place_object.hpp"
#include "ar/markerless/plane_visualizer.hpp"
#include "ar/markerless/short_legend_request.hpp"
#include "ar/markerless/tutorial_selector.hpp"
#include "ar/placement/tv_swiper.hpp"
#include "ar/markerless/tv_tap_colliders.hpp"
#include "flow/application_scene_manager.hpp"
#include "platform/engine/layers.hpp"
#include "platform/physics/collider.hpp"
#include "platform/render/camera.hpp"
#include "platform/services/ar_kit.hpp"
#include "scenes/ar_common.hpp"
#include "scenes/capture_ui.hpp"
#include "scenes/scenes.hpp"
#include "scenes/ui_kit.hpp"
#include "ui/search_hint_hider.hpp"

namespace norvane::scenes {

namespace {

// The wireframe's colour while the finger is down: the placement colour.
constexpr engine::Color kPlacingColor{0.25f, 0.85f, 1.0f, 0.9f};

// Whether this phone finds walls as well as floors: a device given every
// mode by its full-capabilities switch may still find horizontal surfaces
// only, and is then told about floors alone.
bool FindsWalls() {
  ApplicationSceneManager* m = ApplicationSceneManager::Inst();
  return m && m->IsImprovedTrackingAvaliable() &&
         platform::ArKit::GetDeviceCapabilities().surfaceEstimation == platform::SurfaceEstimation::HorizontalAndVertical;
}

}  // namespace

void BuildMarkerlessScene(engine::Scene& s, const SceneData& /*d*/) {
  engine::GameObject& canvas =
      BuildARCanvas(s, ARMode::Markerless,
                    FindsWalls() ? "Медленно поводите телефоном, чтобы найти пол или стену"
                                 : "Медленно поводите телефоном, чтобы найти пол");
  AddScreenshotUi(canvas);
  AddCommon(s, ARRuntime::ARKit);

  // ---- the AR kit ----
  engine::GameObject& cameraGo = platform::CreateArCamera(s);
  auto* camera = cameraGo.GetComponent<engine::Camera>();
  engine::GameObject& kit = engine::GameObject::CreateIn(s, "ARKit");
  auto& controller = kit.AddComponent<platform::ArKitController>();

  engine::GameObject& surface = engine::GameObject::CreateIn(s, "Surface");
  surface.SetLayer(engine::Layers::NameToLayer("Surface"));
  auto& arSurface = surface.AddComponent<platform::ArKitSurface>();
  auto& filter = surface.AddComponent<engine::MeshFilter>();
  filter.sharedMesh = std::make_shared<engine::Mesh>("ARSurface");
  auto& collider = surface.AddComponent<engine::MeshCollider>();
  collider.sharedMesh = filter.sharedMesh;
  collider.SetEnabled(false);  // until the short legend has been shown
  auto& wireframe = surface.AddComponent<MeshVisualizer>();
  surface.AddComponent<ARTrackerNotify>().SurfController = arSurface;
  canvas.GetComponent<SearchHintHider>()->Surface = arSurface;
  auto& planes = surface.AddComponent<PlaneVisualizer>();
  planes.SurfController = arSurface;
  planes.Controller = controller;

  // ---- the TV holder, parked until it is placed ----
  engine::GameObject& holder = engine::GameObject::CreateIn(s, "TVController");
  holder.transform().SetPosition(kFarFarAway);
  holder.AddComponent<TVSceneController>();
  holder.AddComponent<TVTapColliders>();
  auto& park = holder.AddComponent<MarkerlessTVControllerTip>();

  // ---- the touch area, under everything else on screen ----
  engine::GameObject& touchCanvas = MakeCanvas(s, "TouchCanvas", -10);
  engine::GameObject& area = MakePanel(SafeAreaOf(touchCanvas), "TouchArea", {0, 0}, {1, 1}, {0, 0});
  area.AddComponent<engine::Image>().color = engine::Color{0, 0, 0, 0};
  // Placement first: its pointer up reads whether the swiper was dragging.
  auto& place = area.AddComponent<PlaceObject>();
  auto& swiper = area.AddComponent<TVSwiper>();
  auto& request = area.AddComponent<ShortLegendRequest>();
  place.TVController = holder.transform();
  place.RaycastCam = camera;
  place.MeshVis = wireframe;
  place.MeshVisColor = kPlacingColor;
  swiper.rotateObjects = {holder.transform()};

  // ---- guidance ----
  engine::Transform& ui = SafeAreaOf(canvas);
  engine::GameObject& tips = MakePanel(ui, "MarkerlessTips", {0, 0}, {1, 1}, {0, 0});
  engine::GameObject& topTip = MakePanel(tips.transform(), "TopTip", {0.5f, 1}, {0.5f, 1}, {900, 160}, {0, -480});
  AddHintCard(topTip);  // the press that places the TV goes through
  MakeText(topTip.transform(), "Text", "Зажмите палец на экране, чтобы поставить телевизор", {900, 160}, {0, 0}, 36)
      .color = engine::Color{1, 1, 1, 1};
  topTip.SetActive(false);

  ScreenHider& tutorial = MakeFadingPanel(tips.transform(), "PhoneMovingTutorial", "", {640, 260}, {-60, 680});
  // Two variants of the tutorial: floors and walls on phones with improved
  // tracking, floors only elsewhere.
  engine::GameObject& full =
      MakePanel(tutorial.transform(), "TutorialFloorsAndWalls", {0.5f, 0.5f}, {0.5f, 0.5f}, {600, 200}, {0, 0});
  MakeText(full.transform(), "Text", "Поводите телефоном из стороны в сторону: так он найдёт пол и стены", {600, 200},
           {0, 0}, 34)
      .color = engine::Color{1, 1, 1, 1};
  full.AddComponent<PartTutorSelector>().improvedTracking = FindsWalls;
  engine::GameObject& part =
      MakePanel(tutorial.transform(), "TutorialFloor", {0.5f, 0.5f}, {0.5f, 0.5f}, {600, 200}, {0, 0});
  MakeText(part.transform(), "Text", "Поводите телефоном из стороны в сторону: так он найдёт пол", {600, 200}, {0, 0},
           34)
      .color = engine::Color{1, 1, 1, 1};
  part.AddComponent<TutorialSelector>().improvedTracking = FindsWalls;

  ScreenHider& legend = MakeFadingPanel(tips.transform(), "ShortLegend",
                                        "Удерживайте палец — телевизор следует за центром экрана. Проведите пальцем, "
                                        "чтобы повернуть его",
                                        {640, 300}, {-60, 680});

  auto& tipsController = tips.AddComponent<MarkerlessTipsController>();
  tipsController.topTip = topTip;
  tipsController.shortLegend = legend;
  tipsController.phoneMovingTutorial = tutorial;
  tipsController.meshVisualizer = wireframe;
  tipsController.meshCollider = collider;
  park.tipsController = tipsController;
  request.tipsController = tipsController;
  request.surface = arSurface;

  // The far-away tip: shown while the TV is parked.
  // Left of the reset button's column: saying where to aim, it is shown
  // while that button is.
  engine::GameObject& farTip = MakePanel(tips.transform(), "FarAwayTip", {0.5f, 0}, {0.5f, 0}, {780, 140}, {-80, 420});
  engine::Image& farImage = AddHintCard(farTip);
  engine::Text& farText =
      MakeText(farTip.transform(), "Text", "Телевизор далеко. Наведите центр экрана на пол", {740, 140}, {0, 0}, 34);
  auto& faraway = tips.AddComponent<MarkerlessTopTipFaraway>();
  faraway.currentTv = holder;
  faraway.btn = farImage;
  faraway.btnParent = farTip;
  // The TV hidden because the view's centre meets no surface: the same card
  // says where to aim.
  auto& aim = tips.AddComponent<MarkerlessAimTip>();
  aim.placer = place;
  aim.tv = holder;
  aim.card = faraway;
  aim.label = farText;
  if (!FindsWalls()) aim.AimText = "Наведите центр экрана на пол";

  // The reset button: shown while the TV is placed; parks it again.
  engine::Button& reset = MakeButton(ui, "ResetButton", "", {140, 140}, {-100, 340});
  reset.transform().SetAnchors({1, 0}, {1, 0});
  auto* resetImage = reset.gameObject().GetComponent<engine::Image>();
  resetImage->color = engine::Color{1, 1, 1, 1};
  resetImage->sprite = engine::Sprite{"reset", 96, 96, std::string("ui/reset.png")};
  reset.gameObject().AddComponent<MarkerlessResetBtn>().currentTv = holder;
  auto& reseter = reset.gameObject().AddComponent<ARReseter>();
  reseter.tvObject = holder;
  reset.onClick.Connect([&reseter] { reseter.ResetTracking(); }, reseter.LifeToken());
}

}  // namespace norvane::scenes
