#pragma once
// Pointer event handler interfaces. Any component may implement one or more
// of them; the event system calls them on the object that handles the event
// (see event_system.hpp).
#include "platform/engine/math.hpp"

namespace engine {

class GameObject;

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

struct PointerEventData {
  Vec2 position{0};       // screen pixels
  Vec2 delta{0};          // movement since the previous pointer event, pixels
  Vec2 pressPosition{0};  // where the press began
  PointerButton button = PointerButton::Left;
  bool dragging = false;
  int clickCount = 0;
  GameObject* target = nullptr;        // raycast target under the pointer at the press (or now)
  GameObject* pointerPress = nullptr;  // object that received the pointer down
  GameObject* pointerDrag = nullptr;   // object that receives the drag
};

struct IPointerDownHandler {
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
struct IPointerUpHandler {
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
struct IPointerClickHandler {
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
struct IBeginDragHandler {
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& e) = 0;
};
struct IDragHandler {
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& e) = 0;
};
struct IEndDragHandler {
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& e) = 0;
};

}  // namespace engine
