#pragma once
// A horizontal pager of equally wide pages (the direct children of this
// strip, laid out by Layout): the user drags the strip, a quick flick turns
// exactly one page, and when the finger is lifted the strip eases to the
// current page.
//
// Page i is at rest when the strip's anchored x is -(FrameWidth * i +
// CenterOffset). A first page of no width (FrameWidth 0 or less) gives no
// page positions to drag between: a drag then moves the strip but leaves the
// index alone; flicks and Index assignments still turn pages, and the strip
// eases back to -CenterOffset.
#include "platform/engine/event.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"
#include "platform/ui/layout.hpp"
#include "platform/ui/pointer.hpp"

namespace norvane {

class SwipeView : public engine::Component,
                  public engine::IBeginDragHandler,
                  public engine::IDragHandler,
                  public engine::IEndDragHandler {
 public:
  // ---- scene data ----
  engine::Ref<engine::HorizontalLayoutGroup> Layout;
  float DecaySpeed = 10;                  // easing rate per second
  engine::Ref<engine::Transform> Canvas;  // its x scale converts pixels to canvas units
  float timeThreshold = 0.3f;             // seconds: a flick ends sooner than this
  float posThreshold = 50;                // pixels: a flick travels further than this

  engine::Event<int> IndexChanged;

  // Assignments below 0, above the last page or equal to the current index
  // are ignored (every one before first activation).
  int Index() const { return _Index; }
  void SetIndex(int value);

  void OnBeginDrag(engine::PointerEventData& e) override;
  void OnDrag(engine::PointerEventData& e) override;
  void OnEndDrag(engine::PointerEventData& e) override;

  void Start() override;
  // The easing, after all per-frame updates.
  void LateUpdate() override;

  int ScreenCount() const { return screenCount_; }
  float FrameWidth() const { return frameWidth_; }
  float CenterOffset() const { return centerOffset_; }
  bool IsDragging() const { return isDragging_; }
  std::string TypeName() const override { return "SwipeView"; }
  std::string Describe() const override;

 private:
  float Scrolled() const;  // s: the distance scrolled in canvas units
  void SetScrolled(float s);

  engine::Transform* RT = nullptr;
  float frameWidth_ = 0;
  float centerOffset_ = 0;
  int screenCount_ = 0;
  float scaleFactor = 1;
  int _Index = 0;
  bool isDragging_ = false;
  engine::Vec2 startClickPoint{0};
  float startTime = 0;
};

}  // namespace norvane
