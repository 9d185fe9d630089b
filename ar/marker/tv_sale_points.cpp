#include "ar/marker/tv_sale_points.hpp"

#include <fmt/format.h>

#include "core/game_state_manager.hpp"
#include "core/tv_template.hpp"
#include "platform/engine/screen.hpp"
#include "platform/render/camera.hpp"
#include "platform/ui/graphic.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace norvane {

namespace {

// The panel's corners in the TV's frame, as the viewer sees it: lo and hi
// of the body's box.
bool PanelBox(const engine::Transform& tv, engine::Vec3& lo, engine::Vec3& hi) {
  const engine::Transform* body = tv.Find(std::string(TVParts::kPanel) + "/" + TVParts::kBody);
  const TVShape* shape = body ? body->gameObject().GetComponent<TVShape>() : nullptr;
  if (!shape) return false;
  lo = engine::Vec3{1e9f};
  hi = engine::Vec3{-1e9f};
  const engine::Vec3 h = shape->Size * 0.5f;
  for (int i = 0; i < 8; ++i) {
    const engine::Vec3 c{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
    const engine::Vec3 p = tv.InverseTransformPoint(body->TransformPoint(c));
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return true;
}

}  // namespace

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
  if (const engine::Transform* tv = h->CurrentTV()) LayOut(*tv, *s);
}

namespace {

// The room (fractions of the screen) that the shown, mostly opaque panels
// under `go` leave: panels in the upper or lower part of the screen take a
// band across it, those between at a side edge take a strip along it. A
// panel taller than half the screen (an open catalogue over everything)
// takes nothing.
struct Room {
  float x0 = 0, x1 = 1, y0 = 0, y1 = 1;
};
// `alpha`: the panel opacity groups down to `go`, entered.
void Free(const engine::GameObject& go, float w, float h, Room& room, engine::CanvasGroup::AlphaPath& alpha) {
  for (const auto& c : go.Components()) {
    const auto* img = c->IsDestroyed() ? nullptr : dynamic_cast<const engine::Image*>(c.get());
    if (!img || !img->Enabled() || img->color.a * alpha.Alpha() < 0.5f) continue;
    const engine::Rect r = go.transform().ScreenRect();
    if (r.height > 0.5f * h || r.width <= 0 || r.height <= 0) continue;
    const float mid = (r.y + 0.5f * r.height) / h;
    if (mid > 0.6f)
      room.y1 = std::min(room.y1, r.y / h);
    else if (mid < 0.4f)
      room.y0 = std::max(room.y0, (r.y + r.height) / h);
    else if (r.x + r.width > 0.9f * w)
      room.x1 = std::min(room.x1, r.x / w);
    else if (r.x < 0.1f * w)
      room.x0 = std::max(room.x0, (r.x + r.width) / w);
  }
  for (const engine::Transform* c : go.transform().Children()) {
    const engine::GameObject& child = c->gameObject();
    if (!child.ActiveSelf() || child.IsDestroyed()) continue;
    alpha.Enter(child);
    Free(child, w, h, room, alpha);
    alpha.Leave();
  }
}

}  // namespace

void TVSalePoints::LayOut(const engine::Transform& tv, SalePointSpawner& s) {
  const engine::Camera* cam = engine::Camera::Main();
  engine::Transform* container = s.PTContainer.Get();
  engine::Vec3 lo, hi;
  if (!cam || !container || !PanelBox(tv, lo, hi)) return;
  std::vector<PointController*> labels;
  for (engine::Transform* c : container->Children())
    if (auto* pc = c->gameObject().GetComponent<PointController>(); pc && c->gameObject().ActiveSelf()) {
      pc->Refresh();  // the card takes its text's size
      labels.push_back(pc);
    }
  if (labels.empty()) return;

  // The TV as the camera sees it, in view fractions, and the depth of its front.
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f, depth = 1e9f;
  for (int i = 0; i < 8; ++i) {
    const engine::Vec3 c{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    const engine::Vec3 v = cam->WorldToViewportPoint(tv.TransformPoint(c));
    if (v.z <= 0) continue;
    x0 = std::min(x0, v.x), y0 = std::min(y0, v.y), x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
    depth = std::min(depth, v.z);
  }
  if (depth > 1e8f) return;  // the TV is behind the camera
  const float d = std::max(depth - kPull, cam->nearClipPlane + 0.2f);
  // Metres at the labels' depth per view fraction, up and across.
  const float tallM = 2.0f * d * std::tan(glm::radians(cam->fieldOfView) * 0.5f);
  const float wideM = tallM * cam->Aspect();

  struct Card {
    float w, h;  // view fractions
  };
  std::vector<Card> cards;
  float colW = 0, colH = 0;
  for (PointController* pc : labels) {
    const engine::Transform* rect = pc->LabelRect.Get();
    engine::Vec2 size{0};
    float scale = 0;
    if (rect) {
      scale = rect->LossyScale().x;
      size = rect->RectSize();
      for (const engine::Transform* c : rect->Children()) size = glm::max(size, c->RectSize());
    }
    // As made, whatever they are drawn at now.
    scale /= shrink_;
    cards.push_back({size.x * scale / wideM, size.y * scale / tallM});
    colW = std::max(colW, cards.back().w);
    colH += cards.back().h;
  }
  const float gapX = kGap * tallM / wideM;
  const float gaps = kGap * float(cards.size() - 1);

  // Where the column may stand: the view less a margin and the panels' bands.
  Room room;
  if (const engine::GameObject* panels = screenPanels.Get(); panels && engine::Screen::Height() > 0)
    if (panels->ActiveSelf() && !panels->IsDestroyed()) {
      engine::CanvasGroup::AlphaPath alpha(*panels);
      Free(*panels, float(engine::Screen::Width()), float(engine::Screen::Height()), room, alpha);
    }
  const float bx0 = room.x0 + gapX, bx1 = room.x1 - gapX, by0 = room.y0 + kGap, by1 = room.y1 - kGap;
  // Too big for the box: every card smaller by the same factor, at most to a
  // quarter for the column's height (over a crowded screen the letters stay
  // legible), but always so far that the widest card fits across the box:
  // seen from close by, the cards stand so near the camera that a quarter
  // was still wider than the view.
  // A card faces the camera's position, not its view plane: off the view's
  // middle it is drawn wider than at the middle, by up to this much at the
  // box's side edges.
  const float tanHalfWide = std::tan(glm::radians(cam->fieldOfView) * 0.5f) * cam->Aspect();
  const float edge = std::max(std::fabs(2 * bx0 - 1), std::fabs(2 * bx1 - 1)) * tanHalfWide;
  const float widen = std::sqrt(1 + edge * edge);  // 1 / cos of the edge's angle
  const float fitW = (bx1 - bx0) / std::max(colW * widen, 1e-6f), fitH = (by1 - by0 - gaps) / std::max(colH, 1e-6f);
  const float f = std::max(0.02f, std::min({1.0f, fitW, std::max(0.25f, fitH)}));
  if (f != shrink_) {
    for (PointController* pc : labels)
      if (engine::Transform* rect = pc->LabelRect.Get()) rect->SetLocalScale(rect->LocalScale() * (f / shrink_));
    shrink_ = f;
  }
  for (Card& c : cards) c.w *= f, c.h *= f;
  colW *= f;
  colH = colH * f + gaps;
  const bool leftFits = x0 - gapX - colW >= bx0;
  const bool rightFits = x1 + gapX + colW <= bx1;
  const bool aboveFits = y1 + kGap + colH <= by1;
  auto fits = [&](Side side) {
    return side == Side::Left ? leftFits : side == Side::Right ? rightFits : aboveFits;
  };
  // Keep the side while it has room; otherwise the first with room, the
  // left first; with none, the widest margin beside or above the TV.
  if (!fits(side_)) {
    if (leftFits) side_ = Side::Left;
    else if (rightFits) side_ = Side::Right;
    else if (aboveFits) side_ = Side::Above;
    else {
      const float left = x0 - bx0 - colW, right = bx1 - x1 - colW, above = (by1 - y1 - colH) * tallM / wideM;
      side_ = above >= std::max(left, right) ? Side::Above : left >= right ? Side::Left : Side::Right;
    }
  }
  // The column's centre, then kept within the box.
  float cx = 0, cy = 0;
  switch (side_) {
    case Side::Left: cx = x0 - gapX - colW * 0.5f, cy = (y0 + y1) * 0.5f; break;
    case Side::Right: cx = x1 + gapX + colW * 0.5f, cy = (y0 + y1) * 0.5f; break;
    case Side::Above: cx = (x0 + x1) * 0.5f, cy = y1 + kGap + colH * 0.5f; break;
  }
  auto keep = [](float c, float half, float a, float b) {
    return b - a < 2 * half ? (a + b) * 0.5f : std::clamp(c, a + half, b - half);
  };
  // Labels of a TV out of view stay beside it, out of view with it.
  if (x1 > 0 && x0 < 1 && y1 > 0 && y0 < 1) {
    cx = keep(cx, colW * 0.5f * widen, bx0, bx1);
    cy = keep(cy, colH * 0.5f, by0, by1);
  }

  // The leader lines leave the TV's edge on the column's side: three
  // quarters up a side edge (fanning down as the lines go), or the top
  // edge's middle (fanning across).
  const engine::Vec3 leftEdge = tv.TransformPoint({lo.x, lo.y + 0.75f * (hi.y - lo.y), lo.z});
  const engine::Vec3 rightEdge = tv.TransformPoint({hi.x, lo.y + 0.75f * (hi.y - lo.y), lo.z});
  const bool loIsLeft = cam->WorldToViewportPoint(leftEdge).x <= cam->WorldToViewportPoint(rightEdge).x;
  const engine::Vec3 top = tv.TransformPoint({(lo.x + hi.x) * 0.5f, hi.y, lo.z});
  const engine::Vec3 across = glm::normalize(tv.TransformDirection({1, 0, 0})) * (loIsLeft ? 1.0f : -1.0f);

  float y = cy + colH * 0.5f;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const Card& c = cards[i];
    float x = cx;
    if (side_ == Side::Left) x = cx + colW * 0.5f - c.w * 0.5f;    // flush towards the TV
    if (side_ == Side::Right) x = cx - colW * 0.5f + c.w * 0.5f;
    const float ly = y - c.h * 0.5f;
    y -= c.h + kGap;
    PointController& pc = *labels[i];
    const float k = i == 0 ? 0.0f : static_cast<float>(i - 1) + 1.5f;
    engine::Vec3 start;
    switch (side_) {
      case Side::Left: start = (loIsLeft ? leftEdge : rightEdge) + engine::Vec3(0, k * s.StartPointDiviation, 0); break;
      case Side::Right: start = (loIsLeft ? rightEdge : leftEdge) + engine::Vec3(0, k * s.StartPointDiviation, 0); break;
      case Side::Above:
        start = top + across * ((static_cast<float>(i) - 0.5f * static_cast<float>(labels.size() - 1)) * -s.StartPointDiviation);
        break;
    }
    if (engine::Transform* st = pc.StartPt.Get()) st->SetPosition(start);
    if (engine::Transform* e = pc.EndPt.Get()) e->SetPosition(cam->ViewportToWorldPoint({x, ly, d}));
    pc.Refresh();  // the line joins the points where they stand now
  }
}

engine::Vec3 TVSalePoints::AnchorOn(const engine::Transform& tv) {
  engine::Vec3 lo, hi;
  if (!PanelBox(tv, lo, hi)) return tv.Position();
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
  shrink_ = 1.0f;
  ++rebuilds_;
}

std::string TVSalePoints::Describe() const {
  return fmt::format("rebuilds={}{}", rebuilds_, dirty_ ? " pending" : "");
}

}  // namespace norvane
