#include "ar/marker/tv_sale_points.hpp"

#include <fmt/format.h>

#include "core/game_state_manager.hpp"
#include "core/tv_template.hpp"

namespace norvane {

void TVSalePoints::Start() {
  GameStateManager& gsm = GameStateManager::Instance();
  model_ = gsm.TVModelChanged.Connect([this](const TVModel*) { dirty_ = true; }, LifeToken());
  placement_ = gsm.TVPlacementChanged.Connect([this](TVPlacement) { dirty_ = true; }, LifeToken());
  found_ = gsm.OnTrackingFound.Connect([this](PartnerID) { dirty_ = true; }, LifeToken());
}

void TVSalePoints::OnDestroy() {
  model_.Disconnect();
  placement_.Disconnect();
  found_.Disconnect();
}

void TVSalePoints::LateUpdate() {
  TVSceneController* h = holder.Get();
  const bool shown = h && h->gameObject().ActiveInHierarchy() && h->GetTVState();
  if (engine::GameObject* l = labels.Get(); l && l->ActiveSelf() != shown) l->SetActive(shown);
  SalePointSpawner* s = spawner.Get();
  if (!shown || !s) return;
  // The TV can still be settling into its pose after the change that asked
  // for the labels (a hanging portrait set turns its panel): once it has
  // moved off the labels' anchor they are built again where it stands.
  if (!dirty_) {
    const engine::Transform* tv = h->CurrentTV();
    const engine::Transform* anchor = s->PointStartPt.Get();
    if (tv && anchor && glm::length(AnchorOn(*tv) - anchor->Position()) > kAnchorSlack) dirty_ = true;
  }
  if (dirty_) Rebuild(*h, *s);
}

engine::Vec3 TVSalePoints::AnchorOn(const engine::Transform& tv) {
  const engine::Transform* body = tv.Find(std::string(TVParts::kPanel) + "/" + TVParts::kBody);
  const TVShape* shape = body ? body->gameObject().GetComponent<TVShape>() : nullptr;
  if (!shape) return tv.Position();
  // The body's corners in the TV's frame give the panel as the viewer sees it.
  engine::Vec3 lo{1e9f}, hi{-1e9f};
  const engine::Vec3 h = shape->Size * 0.5f;
  for (int i = 0; i < 8; ++i) {
    const engine::Vec3 c{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
    const engine::Vec3 p = tv.InverseTransformPoint(body->TransformPoint(c));
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return tv.TransformPoint({lo.x, lo.y + 0.75f * (hi.y - lo.y), lo.z});
}

void TVSalePoints::Rebuild(TVSceneController& h, SalePointSpawner& s) {
  GameStateManager& gsm = GameStateManager::Instance();
  const TVDescription* line = gsm.CurrentTvDescription();
  const TVModel* model = h.CurrentModel();
  engine::Transform* tv = h.CurrentTV();
  if (!line || !tv || !model) return;
  // What the holder shows: the line's first model until a diagonal is chosen.
  s.TVModelName = line->Name;
  s.Diagonal = model->Diagonal;
  if (engine::Transform* anchor = s.PointStartPt.Get()) anchor->SetPosition(AnchorOn(*tv));
  s.UpdatePoints_Multiple();
  dirty_ = false;
  ++rebuilds_;
}

std::string TVSalePoints::Describe() const {
  return fmt::format("rebuilds={}{}", rebuilds_, dirty_ ? " pending" : "");
}

}  // namespace norvane
