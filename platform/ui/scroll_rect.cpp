/*
 * Moves a content rectangle behind a viewport and reports the scroll position as 0..1 on each
 * axis. Drags and the position setters measure in screen pixels, convert the shift to units of the
 * content's parent and write the anchored position. ReportIfChanged then raises onValueChanged if
 * the result differs from prev_, and LateUpdate runs the same check for moves made elsewhere.
 * Baseline has to record prev_ before the content moves, or the first move would go unreported.
 */
#include "platform/ui/scroll_rect.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

float Min(const Rect& r, int axis) {
  return axis == 0 ? r.x : r.y;
}
float Size(const Rect& r, int axis) {
  return axis == 0 ? r.width : r.height;
}

// Screen pixels per unit of the content's anchored position (its parent's
// rectangle units).
float PixelsPerUnit(const Transform& t, int axis) {
  const Transform* p = t.Parent();
  if (!p || !p->IsRect()) return 1.0f;
  Rect pr = p->ScreenRect();
  Vec2 ps = p->RectSize();
  float units = axis == 0 ? ps.x : ps.y;
  // A parent 200 units wide that covers 400 pixels gives 2, so a shift of 10 pixels becomes 5
  // units.
  return units > 0 ? Size(pr, axis) / units : 1.0f;
}

}  // namespace

Transform& ScrollRect::View() const {
  if (Transform* v = viewport.Get()) return *v;
  return transform();
}

float ScrollRect::Normalized(int axis) const {
  Transform* c = content.Get();
  if (!c) return 0.0f;
  Rect cr = c->ScreenRect();
  Rect vr = View().ScreenRect();
  float cs = Size(cr, axis), vs = Size(vr, axis);
  // With almost nothing hidden the division below would blow up, so the answer is one end or the
  // other.
  if (cs <= vs || std::fabs(cs - vs) < 1e-4f) return Min(vr, axis) > Min(cr, axis) ? 1.0f : 0.0f;
  // Content 300 wide starting at -50, behind a view 100 wide at 0, reads 50 / 200 = 0.25.
  return (Min(vr, axis) - Min(cr, axis)) / (cs - vs);
}

void ScrollRect::SetNormalized(int axis, float v) {
  Transform* c = content.Get();
  if (!c) return;
  Baseline();
  v = Clamp01(v);
  Rect cr = c->ScreenRect();
  Rect vr = View().ScreenRect();
  float hidden = Size(cr, axis) - Size(vr, axis);
  if (hidden <= 0) return;
  // Normalized solved for the content's minimum: view at 0, 200 hidden and v 0.25 put it at -50.
  float wantMin = Min(vr, axis) - v * hidden;
  float deltaPx = wantMin - Min(cr, axis);
  Vec2 ap = c->AnchoredPosition();
  float units = deltaPx / PixelsPerUnit(*c, axis);
  if (axis == 0) {
    ap.x += units;
  } else {
    ap.y += units;
  }
  c->SetAnchoredPosition(ap);
  ReportIfChanged();
}

float ScrollRect::HorizontalNormalizedPosition() const {
  return Normalized(0);
}
void ScrollRect::SetHorizontalNormalizedPosition(float v) {
  SetNormalized(0, v);
}
float ScrollRect::VerticalNormalizedPosition() const {
  return Normalized(1);
}
void ScrollRect::SetVerticalNormalizedPosition(float v) {
  SetNormalized(1, v);
}

void ScrollRect::MoveContent(Vec2 d) {
  Transform* c = content.Get();
  if (!c) return;
  Baseline();
  Rect vr = View().ScreenRect();
  for (int axis = 0; axis < 2; ++axis) {
    if ((axis == 0 && !horizontal) || (axis == 1 && !vertical)) continue;
    float delta = axis == 0 ? d.x : d.y;
    if (delta == 0) continue;
    Rect cr = c->ScreenRect();
    float hidden = Size(cr, axis) - Size(vr, axis);
    if (hidden <= 0) continue;
    // Keep the viewport covered: content min in [view min - hidden, view min].
    float newMin = std::clamp(Min(cr, axis) + delta, Min(vr, axis) - hidden, Min(vr, axis));
    float units = (newMin - Min(cr, axis)) / PixelsPerUnit(*c, axis);
    Vec2 ap = c->AnchoredPosition();
    if (axis == 0) {
      ap.x += units;
    } else {
      ap.y += units;
    }
    c->SetAnchoredPosition(ap);
  }
  ReportIfChanged();
}

void ScrollRect::OnBeginDrag(PointerEventData&) {
  if (IsActiveAndEnabled()) dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
  // A drag that began while the component was inactive moves nothing, even if it is enabled
  // midway, since only OnBeginDrag sets dragging_.
  if (!dragging_ || !IsActiveAndEnabled()) return;
  MoveContent(e.delta);
}

void ScrollRect::OnEndDrag(PointerEventData&) {
  dragging_ = false;
}

void ScrollRect::LateUpdate() {
  ReportIfChanged();
}

void ScrollRect::Baseline() {
  if (havePrev_) return;
  prev_ = NormalizedPosition();
  havePrev_ = true;
}

void ScrollRect::ReportIfChanged() {
  Vec2 now = NormalizedPosition();
  if (!havePrev_) {
    Baseline();
    return;
  }
  if (now == prev_) return;
  // Stored before raising, so a listener that sets the position again is compared with the new
  // value.
  prev_ = now;
  onValueChanged.Raise(now);
}

Rect ScrollRect::ClipRect() const {
  return View().ScreenRect();
}

Rect ScrollRect::ClipBelow(const GameObject& go, const Rect& outer) {
  Rect r = outer;
  for (ScrollRect* s : go.GetComponents<ScrollRect>()) {
    if (!s->Enabled()) continue;
    Rect c = s->ClipRect();
    float x0 = std::max(r.x, c.x), y0 = std::max(r.y, c.y);
    float x1 = std::min(r.x + r.width, c.x + c.width), y1 = std::min(r.y + r.height, c.y + c.height);
    // Rectangles that do not overlap give a zero size, not a negative one.
    r = Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
  }
  return r;
}

}  // namespace engine
