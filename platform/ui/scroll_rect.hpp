#pragma once
// Scroll view: a content rectangle moved inside a viewport. No elasticity or
// inertia: the content stays within its bounds.
#include <string>

#include "platform/engine/event.hpp"
#include "platform/engine/object.hpp"
#include "platform/ui/pointer.hpp"

namespace engine {

class ScrollRect : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
 public:
  Ref<Transform> content;
  Ref<Transform> viewport;  // none: this component's own rectangle
  bool horizontal = true;
  bool vertical = true;
  // Raised with the normalised position (x, y) whenever it changes.
  Event<Vec2> onValueChanged;

  // 0 with the content's left edge at the viewport's left edge, 1 with the
  // right edges together. A content no wider than the viewport reads 0 (1
  // when its left edge is left of the viewport's).
  float HorizontalNormalizedPosition() const;
  // Moves the content so the position reads `v` (clamped to 0..1). A content
  // no wider than the viewport does not move.
  void SetHorizontalNormalizedPosition(float v);
  // Same vertically: 0 at the bottom, 1 at the top.
  float VerticalNormalizedPosition() const;
  void SetVerticalNormalizedPosition(float v);
  Vec2 NormalizedPosition() const { return {HorizontalNormalizedPosition(), VerticalNormalizedPosition()}; }

  bool IsDragging() const { return dragging_; }
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  // Reports changes made by anything else (content resized, moved).
  void LateUpdate() override;

  std::string TypeName() const override { return "ScrollRect"; }

  // The viewport's screen rectangle: what lies below this object shows (and
  // takes the pointer) only inside it.
  Rect ClipRect() const;
  // The clip `go` puts on its descendants (an active scroll view's viewport)
  // intersected with `outer`; `outer` when it puts none.
  static Rect ClipBelow(const GameObject& go, const Rect& outer);
  // A rectangle that clips nothing.
  static constexpr Rect kNoClip{-1e9f, -1e9f, 2e9f, 2e9f};

 private:
  Transform& View() const;
  float Normalized(int axis) const;
  void SetNormalized(int axis, float v);
  void MoveContent(Vec2 screenDelta);
  void Baseline();
  void ReportIfChanged();
  bool dragging_ = false;
  bool havePrev_ = false;
  Vec2 prev_{0};
};

}  // namespace engine
