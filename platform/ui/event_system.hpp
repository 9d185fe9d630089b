#pragma once
// Routes the pointer to UI elements. In the frame's routing phase, it takes
// the pointer events queued by Input since the last frame and, in order:
//
// - down: finds the target under the pointer (below) and sends pointer down
//   to the first object, walking up from the target, that has a down handler;
// - move while pressed: once the pointer is `pixelDragThreshold` pixels or
//   more from the press position, begins a drag on the first object with a
//   drag handler walking up from the pressed target (if the pressed object's
//   up handler is elsewhere, it gets its pointer up now), then sends drag for
//   every movement;
// - up: pointer up to the first up handler walking up from the pressed
//   target (unless already sent), a click when no drag began and the click
//   handler found from the target under the release point is the one found
//   at the press, then end drag.
//
// Target: the topmost (last drawn) graphic under the pointer that is active,
// enabled and a raycast target, with no enclosing panel group that lets
// raycasts through. Drawing order: root canvases by Canvas::sortingOrder,
// then scene load order and root order; inside a canvas, children over their
// parent and later siblings over earlier ones.
//
// Every active, enabled component of the handling object that implements the
// handler interface is called, in component order; one that throws is logged
// and the others still get the event.
#include <memory>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/input.hpp"
#include "platform/ui/pointer.hpp"

namespace engine {

class EventSystem {
 public:
  // Routes the pointer events of `e`'s frames, in the routing phase: input
  // injected in the input phase (PreUpdate) is routed the same frame.
  // Attaches Input to `e`.
  explicit EventSystem(Engine& e);
  ~EventSystem();
  EventSystem(const EventSystem&) = delete;
  EventSystem& operator=(const EventSystem&) = delete;

  // The most recently created live event system, or none.
  static EventSystem* Current();

  float pixelDragThreshold = 10;

  // Routes the queued pointer events now (done in every frame's routing phase).
  void Process();

  // Topmost target at a screen position, or none.
  static GameObject* Raycast(Vec2 screenPos);
  // Every target at the position, topmost first.
  static std::vector<GameObject*> RaycastAll(Vec2 screenPos);

  // A tap on `go`'s centre, for the runner: pointer down, up and click are
  // sent, walking up from `go`, as if the user had tapped it (no raycast, so
  // overlapping elements do not matter). Does nothing and returns false when
  // `go` is not active in the hierarchy, an enabled Selectable on it is not
  // interactable, or an enclosing panel group forbids interaction or lets
  // raycasts through. Returns whether a click handler received the click.
  static bool ClickObject(GameObject& go);
  // What ClickObject asks of `go` before it taps it: active in the
  // hierarchy, every enabled Selectable on it interactable, and no enclosing
  // panel group forbidding interaction or letting raycasts through.
  static bool TakesClicks(const GameObject& go);

  // Handler lookup: the first object from `start` upwards with an active,
  // enabled component implementing H.
  template <class H>
  static GameObject* FindHandler(GameObject* start);
  // Calls f(H&) on each active, enabled H component of `go`; returns whether
  // there was one.
  template <class H, class F>
  static bool Execute(GameObject* go, F&& f);
  template <class H, class F>
  static GameObject* ExecuteHierarchy(GameObject* start, F&& f) {
    GameObject* go = FindHandler<H>(start);
    if (go) Execute<H>(go, f);
    return go;
  }

  bool IsPointerPressed() const { return pressed_; }
  bool IsDragging() const { return dragging_; }
  GameObject* PressedTarget() const { return pressTarget_.Get(); }
  GameObject* DragObject() const { return drag_.Get(); }

 private:
  void Down(const PointerSample& s);
  void Move(const PointerSample& s);
  void Up(const PointerSample& s);

  ScopedConnection conn_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  PointerEventData data_;
  Ref<GameObject> pressTarget_, click_, drag_;
  bool pressed_ = false, dragging_ = false, eligibleForClick_ = false, upSent_ = false;
};

template <class H>
GameObject* EventSystem::FindHandler(GameObject* start) {
  for (GameObject* go = start; go; go = go->transform().Parent() ? &go->transform().Parent()->gameObject() : nullptr) {
    if (go->IsDestroyed()) return nullptr;
    for (const auto& c : go->Components())
      if (c->IsActiveAndEnabled() && dynamic_cast<H*>(c.get())) return go;
  }
  return nullptr;
}

template <class H, class F>
bool EventSystem::Execute(GameObject* go, F&& f) {
  if (!go || go->IsDestroyed()) return false;
  // A handler may add or remove components: walk a copy.
  std::vector<std::shared_ptr<Component>> comps = go->Components();
  bool any = false;
  for (const auto& c : comps) {
    if (!c->IsActiveAndEnabled()) continue;
    if (H* h = dynamic_cast<H*>(c.get())) {
      any = true;
      InvokeCallback(c.get(), "a pointer handler", [&] { f(*h); });
    }
  }
  return any;
}

}  // namespace engine
