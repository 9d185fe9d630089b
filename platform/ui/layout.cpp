/*
 * Arranges the active children of a rectangle in a row from left to right. LateUpdate compares a
 * snapshot of the inputs with the one from the last pass and calls SetLayout only when they
 * differ. SetLayout first fixes the rectangle's own width if asked, then places the children and
 * takes the new snapshot last.
 */
#include "platform/ui/layout.hpp"

namespace engine {

namespace {

std::vector<Transform*> LaidOut(const Transform& t) {
  std::vector<Transform*> out;
  for (Transform* c : t.Children())
    if (c->gameObject().ActiveSelf() && !c->gameObject().IsDestroyed()) out.push_back(c);
  return out;
}

}  // namespace

float HorizontalLayoutGroup::PreferredWidth() const {
  auto children = LaidOut(transform());
  float w = static_cast<float>(padding.left + padding.right);
  for (std::size_t i = 0; i < children.size(); ++i) {
    w += children[i]->RectSize().x;
    if (i > 0) w += spacing;
  }
  return w;
}

HorizontalLayoutGroup::Inputs HorizontalLayoutGroup::CurrentInputs() const {
  return Inputs{transform().ChildLayoutVersion(), transform().RectSize(), spacing, padding, childAlignment, fitWidth};
}

void HorizontalLayoutGroup::LateUpdate() {
  if (laidOut_ && CurrentInputs() == last_) return;
  SetLayout();
}

void HorizontalLayoutGroup::SetLayout() {
  Transform& self = transform();
  if (fitWidth) {
    // A fixed width: the anchors must not stretch it.
    Vec2 mn = self.AnchorMin(), mx = self.AnchorMax();
    if (mn.x != mx.x) self.SetAnchors(Vec2(mn.x, mn.y), Vec2(mn.x, mx.y));
    Vec2 sd = self.SizeDelta();
    sd.x = PreferredWidth();
    self.SetSizeDelta(sd);
  }
  const float height = self.RectSize().y;
  float x = static_cast<float>(padding.left);
  for (Transform* c : LaidOut(self)) {
    // Read before the anchors change, because a stretched child's size depends on them.
    Vec2 size = c->RectSize();
    Vec2 pivot = c->Pivot();
    c->SetAnchors(Vec2(0, 1), Vec2(0, 1));
    c->SetSizeDelta(size);
    float y = 0;  // top edge, from the top of this rectangle (downwards positive)
    switch (childAlignment) {
      case VerticalAlignment::Top:
        y = static_cast<float>(padding.top);
        break;
      case VerticalAlignment::Middle:
        // Centres between the paddings: height 100, top 10, bottom 20 and a child 30 high give 10
        // + 40 * 0.5 = 30.
        y = padding.top + (height - padding.top - padding.bottom - size.y) * 0.5f;
        break;
      case VerticalAlignment::Bottom:
        y = height - padding.bottom - size.y;
        break;
    }
    // Positions the pivot, not the corner: a 40 by 20 child with pivot (0.5, 0.5) at x 10, y 5
    // goes to (30, -15).
    c->SetAnchoredPosition(Vec2(x + size.x * pivot.x, -(y + size.y * (1.0f - pivot.y))));
    x += size.x + spacing;
  }
  // Taken after the writes above, which count as changes of the children.
  last_ = CurrentInputs();
  laidOut_ = true;
}

}  // namespace engine
