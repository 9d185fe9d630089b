/*
 * Measures the placed TV each frame and turns the result into the panel's texts, one warning and a
 * remembered outline. LateUpdate finds the TV and hands it to Measure, which compares its geometry
 * with the surfaces tracking has found and leaves the reading in last_ and the panel's front face
 * in shown_. A model change copies shown_ aside before the next measurement overwrites it, and the
 * following LateUpdate spawns it as a line that OutlineFade dims and then destroys.
 */
#include "ar/fit/fit_panel.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ar/tv/tv_scene_controller.hpp"
#include "ar/portal/portal_tv_controller.hpp"
#include "core/game_state_manager.hpp"
#include "core/tv_fit.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/time.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/renderer.hpp"
#include "platform/services/ar_kit.hpp"
#include "ui/selection/diag_toggle_vm.hpp"

namespace norvane {

namespace {

// A holder parked far away (the markerless reset, an unplaced TV) is not
// placed.
constexpr float kParkedBeyond = 100.0f;
// Found horizontal surfaces this far above the floor are furniture tops.
constexpr float kFurnitureAboveFloor = 0.15f;
// A hanging TV's back is on a wall found within this distance of it.
constexpr float kOnWall = 0.06f;
constexpr engine::Color kOutlineColor{1, 1, 1, 0.85f};

// The distance is taken from the world origin, so both an inactive TV and one parked 100 or more
// away are ruled out.
bool Placed(const engine::Transform& t) {
  return t.gameObject().ActiveInHierarchy() && glm::length(t.Position()) < kParkedBeyond;
}

// The callback cannot stop the walk; one that wants only the first match has to ignore later roots
// itself.
template <class F>
void ForEachRoot(F&& f) {
  for (engine::Scene* s : engine::Engine::Current().Scenes().LoadedScenes())
    for (engine::GameObject* r : s->Roots()) f(*r);
}

// floor stays empty until a horizontal surface is found, and without it no furniture is reported
// either.
struct Found {
  std::optional<float> floor;
  std::vector<fit::FoundBlock> furniture;
  std::vector<fit::FoundWall> walls;
};

Found FoundSurfaces() {
  Found out;
  const platform::ArKitController* kit = platform::ArKitController::Current();
  if (!kit) return out;
  // The lowest horizontal surface is taken as the floor. This needs a pass of its own, since
  // furniture is judged by its height above the final floor: centres at -1.2 and -0.45 give a
  // floor at -1.2 and a top 0.75 above it.
  for (const platform::ArSurface& s : kit->GetSurfaces())
    if (s.type == platform::SurfaceType::HORIZONTAL_PLANE)
      out.floor = out.floor ? std::min(*out.floor, s.center.y) : s.center.y;
  for (const platform::ArSurface& s : kit->GetSurfaces()) {
    // The outline comes from the mesh's vertices, so a surface without one can set the floor but
    // cannot be furniture or a wall.
    if (!s.mesh) continue;
    if (s.type == platform::SurfaceType::HORIZONTAL_PLANE && out.floor &&
        s.center.y - *out.floor > kFurnitureAboveFloor) {
      fit::FoundBlock b{{}, *out.floor, s.center.y};
      for (const engine::Vec3& v : s.mesh->Vertices()) {
        const engine::Vec3 w = s.center + s.rotation * v;
        b.outline.push_back({w.x, w.z});
      }
      out.furniture.push_back(std::move(b));
    } else if (s.type == platform::SurfaceType::VERTICAL_PLANE) {
      // The plane's local x and z axes lie in the wall and become right and up, so a vertex's (x,
      // z) is already its outline coordinate. Openings are copied unconverted and must use the
      // same axes.
      fit::FoundWall w{s.center, s.rotation * engine::Vec3(1, 0, 0), s.rotation * engine::Vec3(0, 0, 1), {}};
      for (const engine::Vec3& v : s.mesh->Vertices()) w.outline.push_back({v.x, v.z});
      for (const platform::ArSurface::Opening& o : s.openings) w.openings.push_back({o.center, o.size});
      out.walls.push_back(std::move(w));
    }
  }
  return out;
}

}  // namespace

PlacedTV FindPlacedTV() {
  PlacedTV found;
  ForEachRoot([&](engine::GameObject& r) {
    // Keeps the first hit. Within a root the scene controllers are asked before the portal ones,
    // and portal stays null for their TVs, which Measure relies on to tell the two apart.
    if (found.tv) return;
    for (TVSceneController* c : r.GetComponentsInChildren<TVSceneController>(false))
      if (engine::Transform* tv = c->CurrentTV(); tv && Placed(*tv)) {
        found.tv = tv;
        return;
      }
    for (PortalTVController* p : r.GetComponentsInChildren<PortalTVController>(false))
      if (engine::GameObject* tv = p->currentTV.Get(); tv && p->isActive() && Placed(tv->transform())) {
        found = {&tv->transform(), p};
        return;
      }
  });
  return found;
}

void FitPanel::Awake() {
  // At this point shown_ still holds the last measured frame, so the outline has the previous
  // size. If no TV was shown it is empty, and nothing will be spawned.
  modelChanged_ = GameStateManager::Instance().TVModelChanged.Connect(
      [this](const TVModel*) { outlinePending_ = shown_; }, LifeToken());
  if (engine::GameObject* c = Content.Get()) c->SetActive(false);
}

void FitPanel::OnDestroy() {
  modelChanged_.Disconnect();
}

void FitPanel::SetTexts(const std::string& size, const std::string& distance, const std::string& warning) {
  // Only on change: a label that is set re-lays itself out.
  if (engine::Text* t = SizeText.Get(); t && t->text != size) t->SetText(size);
  if (engine::Text* t = DistanceText.Get(); t && t->text != distance) t->SetText(distance);
  if (engine::Text* t = WarningText.Get(); t && t->text != warning) t->SetText(warning);
}

void FitPanel::LateUpdate() {
  // Spawned after the frame's updates: the TV holders replace their
  // instance (and clear what hangs under them) when the model changes.
  if (outlinePending_) SpawnOutline(*std::exchange(outlinePending_, std::nullopt));
  GameStateManager& gsm = GameStateManager::Instance();
  const TVModel* model = gsm.SelectedModel();
  const PlacedTV placed = model ? FindPlacedTV() : PlacedTV{};
  engine::Transform* tv = placed.tv;
  if (engine::GameObject* c = Content.Get(); c && c->ActiveSelf() != (tv != nullptr)) c->SetActive(tv != nullptr);
  if (!tv) {
    last_ = {};
    // Forgetting the face here keeps a model chosen while no TV is placed from leaving an outline.
    shown_.reset();
    return;
  }
  Measure(*tv, *model, placed.portal);
}

// In the TV's local frame x is centred, y = 0 is the bottom of the stand, the back is at z = 0 and
// the screen at z = -PanelDepth.
void FitPanel::Measure(engine::Transform& tv, const TVModel& model, const PortalTVController* portal) {
  GameStateManager& gsm = GameStateManager::Instance();
  const TVGeometry g = ComputeTVGeometry(model.Diagonal, model.Template);
  const TVOuterSize outer = OuterSize(model.Diagonal, model.Template);
  const float centreY = g.PanelBottom + g.PanelHeight / 2;
  const engine::Vec3 screenCentre = tv.TransformPoint({0, centreY, -g.PanelDepth});
  const engine::Camera* cam = engine::Camera::Main();
  Reading r;
  r.placed = true;
  // Without a main camera the distance reads 0, and the size advice below is still computed from
  // it.
  r.distance = cam ? glm::length(cam->transform().Position() - screenCentre) : 0.0;
  const Found found = FoundSurfaces();
  if (found.floor) r.centreHeight = screenCentre.y - *found.floor;

  // The panel's front face, for the outline and the wall check.
  const float hw = g.PanelWidth / 2, bottom = g.PanelBottom, top = g.PanelBottom + g.PanelHeight;
  const engine::Vec3 face[4] = {
      {-hw, bottom, -g.PanelDepth}, {hw, bottom, -g.PanelDepth}, {hw, top, -g.PanelDepth}, {-hw, top, -g.PanelDepth}};
  // The portal's TV switches between standing and hanging by itself; the
  // other holders pose their TV for the chosen placement.
  const bool standing = portal ? portal->currentTVPositionState == PortalTVPositionState::Standing
                               : gsm.PlacementMode() == TVPlacement::Standing;
  if (CheckCollisions) {
    fit::OrientedBox panel{
        tv.TransformPoint({0, centreY, -g.PanelDepth / 2}), tv.Rotation(), {hw, g.PanelHeight / 2, g.PanelDepth / 2}};
    std::vector<fit::OrientedBox> boxes{panel};
    if (standing && g.PanelBottom > 0) {
      const auto& leg = model.Template.Stand;
      // Spread separates the centres of the two feet, so half a foot is added on each side: a
      // spread of 0.8 and a width of 0.04 give a half width of 0.42. The space between the feet
      // counts as part of the box.
      const float legHalfWidth =
          leg.Type == TVTemplateData::LegType::Feet ? (leg.Spread + leg.Width) / 2 : leg.Width / 2;
      boxes.push_back({tv.TransformPoint({0, g.PanelBottom / 2, -g.PanelDepth / 2}),
                       tv.Rotation(),
                       {legHalfWidth, g.PanelBottom / 2, leg.Depth / 2}});
    }
    for (const auto& b : boxes)
      for (const auto& f : found.furniture) r.hitsFurniture |= fit::RunsInto(b, f);
    if (!standing) {
      const engine::Vec3 back = tv.TransformPoint({0, centreY, 0});
      const fit::FoundWall* wall = nullptr;
      float best = kOnWall;
      for (const auto& w : found.walls) {
        // The cross product of the two unit axes is the wall's normal, so this is the distance to
        // its endless plane, on either side.
        const float d = std::abs(glm::dot(back - w.origin, glm::cross(w.up, w.right)));
        // best starts at the limit and shrinks, so the nearest wall wins: of walls 0.05 and 0.03
        // away the second is kept, and one at 0.06 is not accepted.
        if (d < best) best = d, wall = &w;
      }
      if (wall) {
        std::vector<engine::Vec3> corners;
        // The face's corners are moved to z = 0, the TV's back, where it meets the wall.
        for (const auto& c : face) corners.push_back(tv.TransformPoint({c.x, c.y, 0}));
        r.pastWallEnd = fit::ReachesPastWall(corners, *wall);
        r.coversOpening = fit::CoversOpening(corners, *wall);
      }
    }
  }
  last_ = r;

  std::string size = fmt::format("Размер: {} × {} × {} см", Centimetres(outer.Width), Centimetres(outer.Height),
                                 Centimetres(outer.Depth));
  if (standing)
    size += "\nВысота на подставке: " + Centimetres(outer.StandingHeight) + " см";
  else if (r.centreHeight)
    size += "\nЦентр экрана: " + Metres(*r.centreHeight) + " м от пола";
  std::string distance;
  if (const TVDescription* line = gsm.CurrentTvDescription()) {
    const SizeAdvice a = AdviseSize(*line, model.Diagonal, r.distance);
    distance = "До экрана: " + Metres(r.distance) + " м — " + VerdictText(a.Verdict);
    if (a.BestDiagonal != model.Diagonal) distance += "\nЛучше всего: " + DiagToggleVM::DiagonalText(a.BestDiagonal);
  }
  // Only one warning is shown; furniture comes before the wall's end, and that before an opening.
  std::string warning = r.hitsFurniture ? "Телевизор задевает мебель"
                        : r.pastWallEnd   ? "Телевизор выходит за край стены"
                        : r.coversOpening ? "Телевизор закрывает проём"
                                          : "";
  SetTexts(size, distance, warning);

  // Stored in the holder's frame because the TV instance under it is replaced on a model change,
  // while the outline must stay at the same spot.
  Shown s;
  s.holder = tv.Parent();
  if (engine::Transform* h = s.holder.Get())
    for (const auto& c : face) s.outline.push_back(h->InverseTransformPoint(tv.TransformPoint(c)));
  shown_ = std::move(s);
}

void FitPanel::SpawnOutline(const Shown& shown) {
  engine::Transform* holder = shown.holder.Get();
  // The holder may have gone since the face was stored, or the TV may have had no parent.
  if (!holder) return;
  engine::GameObject& go = engine::GameObject::Create(kOutlineName, holder);
  auto& line = go.AddComponent<engine::LineRenderer>();
  line.loop = true;
  // The stored points are in the holder's frame, so the line must read them as local.
  line.useWorldSpace = false;
  line.SetWidth(0.008f);
  line.SetPositions(shown.outline);
  line.SetColor(kOutlineColor);
  line.SetSharedMaterial(std::make_shared<engine::Material>("Unlit/Transparent"));
  auto& fade = go.AddComponent<OutlineFade>();
  fade.Seconds = OutlineSeconds;
}

void OutlineFade::Update() {
  elapsed_ += engine::Time::DeltaTime();
  // Leaving here keeps the alpha below from going negative and, when Seconds is 0, avoids dividing
  // by it.
  if (elapsed_ >= Seconds) {
    engine::GameObject::Destroy(&gameObject());
    return;
  }
  if (auto* line = gameObject().GetComponent<engine::LineRenderer>()) {
    engine::Color c = kOutlineColor;
    // Scales the starting alpha rather than the line's current one, which keeps the fade linear:
    // after 1 of 4 seconds it is 0.85 × 0.75 = 0.6375.
    c.a *= 1 - elapsed_ / Seconds;
    line->SetColor(c);
  }
}

std::string OutlineFade::Describe() const {
  return fmt::format("elapsed={:.2f} of {:.2f}", elapsed_, Seconds);
}

std::string FitPanel::Describe() const {
  return fmt::format("placed={} distance={:.3f} hitsFurniture={} pastWallEnd={} coversOpening={}", last_.placed ? 1 : 0,
                     last_.distance, last_.hitsFurniture ? 1 : 0, last_.pastWallEnd ? 1 : 0,
                     last_.coversOpening ? 1 : 0);
}

}  // namespace norvane
