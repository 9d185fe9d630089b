/*
 * Builds small UI trees whose rectangles can be read straight from the numbers in a test, and
 * turns pointer events into strings the test can compare. The builders return references to
 * objects the engine keeps, so an Engine should be set up first. Probes append to a vector owned
 * by the test, and several may share one, which makes the order of calls across objects visible.
 */
#pragma once
// Shared helpers of the UI tests: a canvas, panels placed in canvas pixels,
// and a probe that records the pointer events it receives.
#include <string>
#include <vector>

#include "platform/engine/object.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/pointer.hpp"

namespace uitest {

using namespace engine;

// Adds no Canvas component. A test that needs a sortingOrder adds one itself.
inline GameObject& MakeCanvas(Vec2 size = {1000, 2000}, std::string name = "Canvas") {
  GameObject& c = GameObject::CreateUI(std::move(name));
  c.transform().SetCanvasSize(size);
  return c;
}

// A panel whose rectangle is `r` in its parent's units (lower-left origin).
inline GameObject& MakePanel(const std::string& name, Transform& parent, Rect r, bool graphic = true) {
  GameObject& g = GameObject::CreateUI(name, &parent);
  Transform& t = g.transform();
  // With anchors and pivot at the lower-left, the position is the panel's corner and the size
  // delta its full size: {100, 100, 50, 50} covers 100 to 150 on both axes.
  t.SetAnchors({0, 0}, {0, 0});
  t.SetPivot({0, 0});
  t.SetAnchoredPosition({r.x, r.y});
  t.SetSizeDelta({r.width, r.height});
  if (graphic) g.AddComponent<Image>();
  return g;
}

// Because it handles every kind of pointer event here, a Probe also stops each of them from
// climbing to its parents.
class Probe : public Component,
              public IPointerDownHandler,
              public IPointerUpHandler,
              public IPointerClickHandler,
              public IBeginDragHandler,
              public IDragHandler,
              public IEndDragHandler {
 public:
  Probe(std::vector<std::string>& log, std::string id) : log_(log), id_(std::move(id)) {}
  void OnPointerDown(PointerEventData&) override { log_.push_back(id_ + ".down"); }
  void OnPointerUp(PointerEventData&) override { log_.push_back(id_ + ".up"); }
  void OnPointerClick(PointerEventData&) override { log_.push_back(id_ + ".click"); }
  void OnBeginDrag(PointerEventData& e) override {
    log_.push_back(id_ + ".beginDrag");
    // Kept apart from dragSum, which adds up OnDrag deltas only.
    lastDelta = e.delta;
  }
  void OnDrag(PointerEventData& e) override {
    log_.push_back(id_ + ".drag");
    dragSum += e.delta;
  }
  void OnEndDrag(PointerEventData&) override { log_.push_back(id_ + ".endDrag"); }
  Vec2 dragSum{0};
  Vec2 lastDelta{0};

 private:
  // Held by reference: the vector must outlive any event sent to the probe.
  std::vector<std::string>& log_;
  std::string id_;
};

// Only a click handler.
class ClickProbe : public Component, public IPointerClickHandler {
 public:
  ClickProbe(std::vector<std::string>& log, std::string id) : log_(log), id_(std::move(id)) {}
  void OnPointerClick(PointerEventData&) override { log_.push_back(id_ + ".click"); }

 private:
  std::vector<std::string>& log_;
  std::string id_;
};

}  // namespace uitest
