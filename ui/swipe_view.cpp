/*
 * Pages a strip by moving its anchored x position. Start measures the layout, which the other
 * steps rely on; dragging then moves the strip and picks the nearest page, while release may add a
 * flick. LateUpdate eases towards the current index whenever no drag is in progress, so SetIndex
 * only has to change the number and raise the event.
 */
#include "ui/swipe_view.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/log.hpp"
#include "platform/engine/time.hpp"

namespace norvane {

void SwipeView::Start() {
  const std::size_t n = transform().ChildCount();
  if (n == 0) {
    // Nothing to page through: the pager never handles anything.
    gameObject().SetActive(false);
    return;
  }
  scaleFactor = 1;
  if (engine::Transform* c = Canvas.Get()) scaleFactor = c->LocalScale().x;
  // The scale is a divisor in OnDrag, so zero, infinity and NaN are all replaced.
  if (!(std::isfinite(scaleFactor) && scaleFactor != 0)) {
    engine::Log::Warning("[SwipeView] " + gameObject().Name() + ": canvas scale is not usable, taking 1");
    scaleFactor = 1;
  }
  RT = &transform();
  screenCount_ = static_cast<int>(n);
  float spacing = 0;
  int left = 0;
  if (engine::HorizontalLayoutGroup* l = Layout.Get()) {
    spacing = l->spacing;
    left = l->padding.left;
  }
  // The first page's width plus the gap stands for every page's step.
  frameWidth_ = RT->GetChild(0)->RectSize().x + spacing;
  centerOffset_ = frameWidth_ * 0.5f + static_cast<float>(left);
  if (!(frameWidth_ > 0))
    engine::Log::Warning("[SwipeView] " + gameObject().Name() +
                         ": the first page has no width; dragging selects no page");
}

void SwipeView::SetIndex(int value) {
  if (value < 0 || value == _Index || value > screenCount_ - 1) return;
  // Stored before the event is raised, so a listener that calls Index() sees the new page.
  _Index = value;
  IndexChanged.Raise(value);
}

float SwipeView::Scrolled() const {
  // With a frame width of 300 and left padding of 20 the centre offset is 170, so an anchored x of
  // -470 gives 300, exactly page 1.
  return -(RT->AnchoredPosition().x + centerOffset_);
}

void SwipeView::SetScrolled(float s) {
  engine::Vec2 p = RT->AnchoredPosition();
  RT->SetAnchoredPosition({-s - centerOffset_, p.y});
}

void SwipeView::OnBeginDrag(engine::PointerEventData& e) {
  startClickPoint = e.position;
  startTime = static_cast<float>(engine::Time::GameTime());
  isDragging_ = true;
}

void SwipeView::OnDrag(engine::PointerEventData& e) {
  if (!RT) return;
  engine::Vec2 p = RT->AnchoredPosition();
  RT->SetAnchoredPosition({p.x + e.delta.x / scaleFactor, p.y});
  if (!(frameWidth_ > 0)) return;
  const float page = std::clamp(Scrolled() / frameWidth_, 0.0f, static_cast<float>(screenCount_ - 1));
  // Halves go to the even page, as the platform rounds.
  SetIndex(static_cast<int>(std::nearbyint(page)));
}

void SwipeView::OnEndDrag(engine::PointerEventData& e) {
  const float elapsed = static_cast<float>(engine::Time::GameTime()) - startTime;
  const float dx = e.position.x - startClickPoint.x;
  // Moving left turns to the next page: -80 pixels in 0.2 seconds passes both default thresholds.
  // SetIndex ignores a step beyond either end.
  if (elapsed < timeThreshold && std::fabs(dx) > posThreshold) SetIndex(dx < 0 ? _Index + 1 : _Index - 1);
  isDragging_ = false;
}

void SwipeView::LateUpdate() {
  if (isDragging_ || !RT) return;
  const float target = frameWidth_ * static_cast<float>(_Index);
  const float s = Scrolled();
  // Clamping prevents overshoot after a long frame. At a rate of 10, a frame of 0.05 seconds
  // covers half the remaining distance, and 0.1 seconds or more lands on the target.
  const float t = engine::Clamp01(engine::Time::DeltaTime() * DecaySpeed);
  SetScrolled(s + (target - s) * t);
}

std::string SwipeView::Describe() const {
  return "page " + std::to_string(_Index + 1) + "/" + std::to_string(screenCount_);
}

}  // namespace norvane
