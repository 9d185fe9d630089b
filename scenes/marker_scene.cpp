// "MarkerScene": the TV on a printed marker.
//
// The AR camera and the marker engine; one image target per partner marker,
// named after the partner, each with its tracker (NotifyTrack) and its UI
// reactions (TrackingController), a turntable that stands the TV up from a
// print lying flat or lays it on a print on the wall (and that a drag turns
// about the print's normal), the TV holder the tracker shows while the
// marker is tracked, and the sale-point labels beside it. Over the camera:
// the "find the marker" guide, the short legend, the tip while the marker is
// lost, the reset-tracking button and the sale-point switch; under
// everything, the full-screen touch area (a tap stands or hangs the TV).
#include <array>

#include "ar/tv/ar_reseter.hpp"
#include "ar/marker/marker_turntable.hpp"
#include "ar/marker/notify_track.hpp"
#include "ar/marker/point_controller.hpp"
#include "ar/marker/reset_tracking_btn_controller.hpp"
#include "ar/marker/sale_point_button.hpp"
#include "ar/marker/sale_point_spawner.hpp"
#include "ar/marker/tracker_founded.hpp"
#include "ar/marker/tracking_controller.hpp"
#include "ar/marker/tv_controller_container.hpp"
#include "ar/tv/tv_resetter.hpp"
#include "ar/marker/tv_sale_points.hpp"
#include "ar/tv/tv_scene_controller.hpp"
#include "ar/placement/place_object.hpp"
#include "ar/placement/tv_swiper.hpp"
#include "core/game_state_manager.hpp"
#include "core/tv_template.hpp"
#include "flow/marker_engine_glue.hpp"
#include "platform/render/renderer.hpp"
#include "platform/services/ar_kit.hpp"
#include "platform/services/marker_engine.hpp"
#include "scenes/ar_common.hpp"
#include "scenes/capture_ui.hpp"
#include "scenes/scenes.hpp"
#include "scenes/ui_kit.hpp"
#include "ui/clever_toggle.hpp"

namespace norvane::scenes {

namespace {

// Image target names: the partners' names, "NorvaneAR" for the maker's own.
struct MarkerOf {
  const char* target;
  PartnerID partner;
};
constexpr std::array<MarkerOf, 6> kMarkers = {{{"NorvaneAR", PartnerID::NorvaneAR_Marker},
                                               {"Ardena", PartnerID::Ardena},
                                               {"Belmira", PartnerID::Belmira},
                                               {"Corvina", PartnerID::Corvina},
                                               {"Delvara", PartnerID::Delvara},
                                               {"Estrona", PartnerID::Estrona}}};

// Leader lines a finger thick would hide the TV: thin bars.
constexpr float kLeaderThickness = 0.006f;

// Sale-point labels stand in the room: a UI unit is a millimetre, so text
// of size 28 has letters about 2 cm tall, read from a metre or two as an AR
// label is.
constexpr float kLabelMetresPerUnit = 0.001f;
// The translucent card behind the text reaches this far beyond it (units).
constexpr float kLabelPadding = 10.0f;
constexpr engine::Color kLabelBack{0.05f, 0.07f, 0.12f, 0.8f};
constexpr float kLabelLift = 0.01f;

// The find-the-marker guide gives way to the search hint, which says the
// same once a TV is chosen: one card, not two alike stacked.
class GuideGivesWay : public engine::Component {
 public:
  engine::Ref<engine::GameObject> Hint;
  engine::Ref<ScreenHider> Guide;
  void LateUpdate() override {
    const engine::GameObject* hint = Hint.Get();
    ScreenHider* guide = Guide.Get();
    if (done_ || !hint || !guide || !hint->ActiveInHierarchy()) return;
    done_ = true;
    if (guide->gameObject().ActiveSelf()) guide->Hide();
  }
  std::string TypeName() const override { return "GuideGivesWay"; }

 private:
  bool done_ = false;
};

// One label: the leader line (a unit bar along z), and at its end the text
// on its card, turned to the camera every frame. "End" faces the camera; the
// rectangle under it is turned half round so that its x runs to the
// viewer's right and the text reads the right way.
engine::ObjectTemplate SalePointLabel() {
  return engine::ObjectTemplate("SalePoint", [](engine::GameObject& root) {
    auto& pc = root.AddComponent<PointController>();
    engine::GameObject& start = engine::GameObject::Create("Start", &root.transform());
    engine::GameObject& end = engine::GameObject::Create("End", &root.transform());
    engine::GameObject& line = engine::GameObject::Create("Line", &root.transform());
    line.AddComponent<engine::MeshFilter>().sharedMesh = BoxMesh({1, 1, 1});
    auto material = std::make_shared<engine::Material>("Unlit/Color");
    material->SetColor({1, 1, 1, 0.9f});
    line.AddComponent<engine::MeshRenderer>().SetSharedMaterial(material);
    engine::GameObject& rect = engine::GameObject::CreateUI("LabelRect", &end.transform());
    rect.transform().SetLocalEulerAngles({0, 180, 0});
    // A little towards the camera, so the leader line ends behind the card.
    rect.transform().SetLocalPosition({0, 0, kLabelLift});
    rect.transform().SetLocalScale(engine::Vec3(kLabelMetresPerUnit));
    // The card and the text both follow the rectangle, which follows the text.
    engine::GameObject& card =
        MakePanel(rect.transform(), "Backdrop", {0, 0}, {1, 1}, {2 * kLabelPadding, 2 * kLabelPadding});
    auto& back = card.AddComponent<engine::Image>();
    back.color = kLabelBack;
    back.raycastTarget = false;
    auto& text = MakePanel(rect.transform(), "Text", {0, 0}, {1, 1}, {0, 0}).AddComponent<engine::Text>();
    text.fontSize = 28;
    text.wrap = false;
    text.color = engine::Color{1, 1, 1, 1};
    text.raycastTarget = false;
    pc.StartPt = start.transform();
    pc.EndPt = end.transform();
    pc.Line = line.transform();
    pc.Label = text;
    pc.LabelRect = rect.transform();
    pc.LineThickness = kLeaderThickness;
  });
}

}  // namespace

void BuildMarkerScene(engine::Scene& s, const SceneData& /*d*/) {
  engine::GameObject& canvas = BuildARCanvas(s, ARMode::Marker, "Наведите камеру на маркер");
  AddScreenshotUi(canvas);
  AddMarkerDownloadUi(canvas);
  AddCommon(s, ARRuntime::Marker);
  engine::GameObject& me = engine::GameObject::CreateIn(s, "MarkerEngine");
  me.AddComponent<VuforiaInitializerForStartScene>();
  me.AddComponent<Vuforiacontroller>();
  platform::CreateArCamera(s);
  engine::GameObject::CreateIn(s, "TVResetter").AddComponent<TVResetter>();

  // ---- over the camera ----
  engine::Transform& ui = SafeAreaOf(canvas);
  engine::GameObject& hud = MakePanel(ui, "MarkerHud", {0, 0}, {1, 1}, {0, 0});
  // In the hints' column, over the search hint that repeats it.
  ScreenHider& guide = MakeFadingPanel(hud.transform(), "FindMarkerGuide", "Наведите камеру на напечатанный маркер",
                                       {kHintColumnWidth, 140}, {kHintColumnOffset, -510},
                                       {.fromTop = true, .fontSize = 36, .shown = true});
  hud.AddComponent<TrackerFounded>().Hider = guide;
  if (engine::Transform* search = ui.Find("ARSearch")) {
    auto& way = hud.AddComponent<GuideGivesWay>();
    way.Hint = search->gameObject();
    way.Guide = guide;
  }
  ScreenHider& legend = MakeFadingPanel(hud.transform(), "ShortLegend",
                                        "Коснитесь экрана, чтобы повесить телевизор на стену или поставить его. "
                                        "Проведите пальцем, чтобы повернуть его",
                                        {900, 240}, {0, -520}, {.fromTop = true, .fontSize = 36, .margins = {0, 0}});
  engine::GameObject& tip = MakePanel(hud.transform(), "MarkerLostTip", {0.5f, 1}, {0.5f, 1}, {900, 140}, {0, -470});
  AddHintCard(tip);
  MakeText(tip.transform(), "Text", "Маркер потерян. Наведите камеру на маркер снова", {900, 140}, {0, 0}, 34);
  tip.SetActive(false);

  auto& reseter = hud.AddComponent<ARReseter>();
  // The bottom row, held to the bottom edge whatever the screen's shape.
  // The icon is the button's image, so the button is wholly hidden while its
  // image is disabled (a label would be left floating there, taking no taps).
  engine::Button& reset = MakeButton(hud.transform(), "ResetTrackingButton", "", {140, 140}, {-100, 340});
  reset.transform().SetAnchors({1, 0}, {1, 0});
  auto* resetImage = reset.gameObject().GetComponent<engine::Image>();
  resetImage->color = engine::Color{1, 1, 1, 1};
  resetImage->sprite = engine::Sprite{"reset", 96, 96, std::string("ui/reset.png")};
  auto& resetBtn = reset.gameObject().AddComponent<ResetTrackingBtnController>();
  resetBtn.buttonImg = reset.gameObject().GetComponent<engine::Image>();
  resetBtn.DisableButton();
  reset.onClick.Connect([&reseter] { reseter.ResetTracking(); }, reseter.LifeToken());

  // The sale-point switch keeps the choice of earlier scenes.
  engine::GameObject& sp = MakePanel(hud.transform(), "SalePointToggle", {0, 0}, {0, 0}, {140, 140}, {100, 340});
  auto& spCard = sp.AddComponent<engine::Image>();
  spCard.color = kHintCard;
  engine::Text& spText = MakeText(sp.transform(), "Text", "i", {140, 140}, {0, 0}, 60);
  auto& toggle = sp.AddComponent<engine::Toggle>();
  auto& button = sp.AddComponent<SalePointButton>();
  // Its two states look apart: off, a white "i" on the dark card; on, a dark
  // "i" on a light one. One look switcher for the card, one for the letter.
  auto& cardLook = sp.AddComponent<CleverToggle>();
  cardLook.Toggle = toggle;
  cardLook.Graphics = {engine::Ref<engine::Graphic>(spCard)};
  cardLook.PassiveColor = kHintCard;
  cardLook.ActiveColor = engine::Color{0.96f, 0.97f, 1.0f, 0.95f};
  auto& letterLook = sp.AddComponent<CleverToggle>();
  letterLook.Toggle = toggle;
  letterLook.Graphics = {engine::Ref<engine::Graphic>(spText)};
  letterLook.PassiveColor = engine::Color{1, 1, 1, 1};
  letterLook.ActiveColor = engine::Color{0.08f, 0.10f, 0.18f, 1};
  const auto recolour = [&cardLook, &letterLook] {
    cardLook.SetColor();
    letterLook.SetColor();
  };
  toggle.onValueChanged.Connect(
      [&button, recolour](bool on) {
        button.ShowHide(on);
        recolour();
      },
      button.LifeToken());
  sp.AddComponent<StartBinding>().action = [&toggle, recolour] {
    toggle.SetIsOnWithoutNotify(GameStateManager::Instance().ShowSalePoints);
    recolour();
  };

  // ---- the markers ----
  engine::GameObject& containerGo = engine::GameObject::CreateIn(s, "TVControllers");
  auto& container = containerGo.AddComponent<TVControllerContainer>();
  std::vector<engine::Ref<engine::Transform>> turntables;
  for (const MarkerOf& m : kMarkers) {
    engine::GameObject& target = engine::GameObject::CreateIn(s, m.target);
    target.AddComponent<platform::ImageTarget>(m.target);
    engine::GameObject& turntable = engine::GameObject::Create("Turntable", &target.transform());
    auto& stage = turntable.AddComponent<MarkerTurntable>();
    engine::GameObject& holder = engine::GameObject::Create("TVHolder", &turntable.transform());
    stage.holder = holder.transform();
    auto& tvs = holder.AddComponent<TVSceneController>();
    container.tvSceneControllers.emplace_back(tvs);
    turntables.emplace_back(turntable.transform());

    auto& notify = target.AddComponent<NotifyTrack>();
    notify.Partner = m.partner;
    notify.Controller = holder;
    auto& tracking = target.AddComponent<TrackingController>();
    tracking.trackingBtnController = resetBtn;
    tracking.shortLegend = legend;
    tracking.tip = tip;
    // Its per-frame check waits for the marker: a TV chosen before any marker
    // is found brings no legend.
    tracking.SetEnabled(false);

    // Sale points: the labels under the turntable, shown with the TV.
    engine::GameObject& labels = engine::GameObject::Create("SalePoints", &turntable.transform());
    engine::GameObject& anchor = engine::GameObject::Create("SalePointStart", &labels.transform());
    engine::GameObject& pts = engine::GameObject::Create("SalePointLabels", &labels.transform());
    auto& spawner = labels.AddComponent<SalePointSpawner>();
    spawner.PointPrototype = SalePointLabel();
    spawner.PointStartPt = anchor.transform();
    spawner.PTContainer = pts.transform();
    auto& keeper = turntable.AddComponent<TVSalePoints>();
    keeper.spawner = spawner;
    keeper.holder = tvs;
    keeper.labels = labels;
    keeper.screenPanels = canvas;
    labels.SetActive(false);
  }

  // ---- the touch area, under everything else on screen ----
  engine::GameObject& touchCanvas = MakeCanvas(s, "TouchCanvas", -10);
  engine::GameObject& area = MakePanel(SafeAreaOf(touchCanvas), "TouchArea", {0, 0}, {1, 1}, {0, 0});
  area.AddComponent<engine::Image>().color = engine::Color{0, 0, 0, 0};
  // Placement first: its pointer up reads whether the swiper was dragging.
  area.AddComponent<PlaceObject>();
  area.AddComponent<TVSwiper>().rotateObjects = turntables;
}

}  // namespace norvane::scenes
