/*
 * Turns queued pointer samples into handler calls and finds which objects lie under a point. One
 * press is state shared by Down, Move and Up: Down fixes the click and drag handlers, Move may
 * turn the press into a drag, and Up delivers what is left and clears it. The objects of a press
 * are held through Ref and read with Get at each sample, since handlers run in between.
 * ClickObject fills its own event data and leaves that state alone.
 */
#include "platform/ui/event_system.hpp"

#include <algorithm>

#include "platform/ui/graphic.hpp"
#include "platform/ui/scroll_rect.hpp"
#include "platform/ui/selectable.hpp"

namespace engine {

namespace {

EventSystem* gCurrent = nullptr;
// Kept in creation order, so the back is the newest live system and takes over when the current
// one is destroyed.
std::vector<EventSystem*> gLive;

// A point outside a scroll view's viewport hits nothing of its content,
// as nothing of it is drawn there.
void CollectHits(GameObject& go, Vec2 p, std::vector<GameObject*>& out, const Rect& clip) {
  if (!go.ActiveSelf() || go.IsDestroyed()) return;
  if (clip.Contains(p))
    for (Graphic* g : go.GetComponents<Graphic>()) {
      if (g->IsRaycastable() && go.transform().ScreenRect().Contains(p)) {
        out.push_back(&go);
        // One hit per object, however many of its graphics qualify.
        break;
      }
    }
  // The narrowed clip applies to the children only; the object's own graphics were tested against
  // the clip it was given.
  Rect below = ScrollRect::ClipBelow(go, clip);
  for (Transform* c : go.transform().Children()) CollectHits(c->gameObject(), p, out, below);
}

}  // namespace

EventSystem::EventSystem(Engine& e) {
  Input::Attach(e);
  conn_ = e.Phase(FramePhase::Routing).Connect([this] { Process(); }, alive_);
  gLive.push_back(this);
  gCurrent = this;
}

EventSystem::~EventSystem() {
  std::erase(gLive, this);
  gCurrent = gLive.empty() ? nullptr : gLive.back();
}

EventSystem* EventSystem::Current() {
  return gCurrent;
}

std::vector<GameObject*> EventSystem::RaycastAll(Vec2 p) {
  std::vector<GameObject*> hits;
  // Only the screen's canvases take touches: UI placed in the room (labels
  // beside the TV) has world coordinates, not screen pixels.
  for (GameObject* r : Canvas::ScreenRoots()) CollectHits(*r, p, hits, ScrollRect::kNoClip);
  // CollectHits adds a parent before its children and the roots come in drawing order, so the last
  // hit is the one drawn on top. Reversing puts it first, where Raycast takes it.
  std::reverse(hits.begin(), hits.end());
  return hits;
}

GameObject* EventSystem::Raycast(Vec2 p) {
  auto hits = RaycastAll(p);
  return hits.empty() ? nullptr : hits.front();
}

void EventSystem::Process() {
  for (const PointerSample& s : Input::TakePointerEvents()) {
    switch (s.kind) {
      case PointerEventKind::Down:
        Down(s);
        break;
      case PointerEventKind::Move:
        Move(s);
        break;
      case PointerEventKind::Up:
        Up(s);
        break;
    }
  }
}

void EventSystem::Down(const PointerSample& s) {
  // A second down while pressed first ends the earlier press at its last known position, so its
  // handlers get their up and end drag before data_ is replaced.
  if (pressed_) Up(PointerSample{PointerEventKind::Up, data_.position, Vec2(0)});
  GameObject* target = Raycast(s.position);
  data_ = PointerEventData{};
  data_.position = s.position;
  data_.pressPosition = s.position;
  data_.target = target;
  pressed_ = true;
  dragging_ = false;
  eligibleForClick_ = true;
  upSent_ = false;
  pressTarget_ = target;
  // Both handlers are looked up before the down handlers run, so changes those make to the
  // hierarchy do not redirect this press.
  click_ = FindHandler<IPointerClickHandler>(target);
  drag_ = FindHandler<IDragHandler>(target);
  data_.pointerDrag = drag_.Get();
  data_.pointerPress =
      ExecuteHierarchy<IPointerDownHandler>(target, [&](IPointerDownHandler& h) { h.OnPointerDown(data_); });
}

void EventSystem::Move(const PointerSample& s) {
  data_.position = s.position;
  data_.delta = s.delta;
  if (!pressed_) return;
  GameObject* drag = drag_.Get();
  if (!dragging_ && drag) {
    Vec2 d = s.position - data_.pressPosition;
    // Compares squared lengths: with a threshold of 10, a move of (6, 8) gives 36 + 64 = 100 and
    // starts the drag.
    if (glm::dot(d, d) >= pixelDragThreshold * pixelDragThreshold) {
      dragging_ = true;
      data_.dragging = true;
      eligibleForClick_ = false;
      // The pressed element loses the press to the dragged one.
      GameObject* up = FindHandler<IPointerUpHandler>(pressTarget_.Get());
      if (up && up != drag) {
        Execute<IPointerUpHandler>(up, [&](IPointerUpHandler& h) { h.OnPointerUp(data_); });
        upSent_ = true;
      }
      Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(data_); });
    }
  }
  // The movement that starts the drag also sends its first OnDrag, right after OnBeginDrag.
  if (dragging_) Execute<IDragHandler>(drag_.Get(), [&](IDragHandler& h) { h.OnDrag(data_); });
}

void EventSystem::Up(const PointerSample& s) {
  if (!pressed_) return;
  data_.position = s.position;
  data_.delta = Vec2(0);
  if (!upSent_) {
    ExecuteHierarchy<IPointerUpHandler>(pressTarget_.Get(), [&](IPointerUpHandler& h) { h.OnPointerUp(data_); });
  }
  GameObject* click = click_.Get();
  if (eligibleForClick_ && click) {
    GameObject* over = Raycast(s.position);
    // Compares click handlers, not targets: pressing a button's label and releasing on its
    // background still clicks, because both lead up to the same handler.
    if (FindHandler<IPointerClickHandler>(over) == click) {
      data_.clickCount = 1;
      Execute<IPointerClickHandler>(click, [&](IPointerClickHandler& h) { h.OnPointerClick(data_); });
    }
  }
  if (dragging_) Execute<IEndDragHandler>(drag_.Get(), [&](IEndDragHandler& h) { h.OnEndDrag(data_); });
  pressed_ = false;
  dragging_ = false;
  data_.dragging = false;
  pressTarget_.Reset();
  click_.Reset();
  drag_.Reset();
}

bool EventSystem::TakesClicks(const GameObject& go) {
  if (go.IsDestroyed() || !go.ActiveInHierarchy()) return false;
  for (Selectable* s : go.GetComponents<Selectable>())
    if (s->Enabled() && !s->IsInteractable()) return false;
  return CanvasGroup::AllowsInteraction(go) && CanvasGroup::AllowsRaycasts(go);
}

bool EventSystem::ClickObject(GameObject& go) {
  if (!TakesClicks(go)) return false;
  Rect r = go.transform().ScreenRect();
  PointerEventData d;
  d.position = d.pressPosition = Vec2(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
  d.target = &go;
  // Keep the object alive while its own handlers run.
  std::shared_ptr<GameObject> keep = go.shared_from_this();
  d.pointerPress = ExecuteHierarchy<IPointerDownHandler>(&go, [&](IPointerDownHandler& h) { h.OnPointerDown(d); });
  ExecuteHierarchy<IPointerUpHandler>(&go, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
  d.clickCount = 1;
  return ExecuteHierarchy<IPointerClickHandler>(&go, [&](IPointerClickHandler& h) { h.OnPointerClick(d); }) != nullptr;
}

}  // namespace engine
