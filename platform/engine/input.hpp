#pragma once
// Pointer and key input of the device, in screen pixels (origin at the
// lower-left corner, y up, like screen rectangles).
//
// The headless runner injects input between frames (PointerDown, PointerMove,
// PointerUp, KeyDown). An injected action takes effect at once: the pointer
// position and held state change, and the "this frame" flags (went down, went
// up, key down, pointer delta) are raised. Those flags belong to the frame
// that runs next and are cleared when that frame ends (Engine::FrameEnded),
// so every per-frame callback of that frame sees them exactly once.
//
// The pointer events themselves are also queued, in order, for the UI event
// system, which routes them at the start of the frame (the routing phase).
// Input attaches itself to the current engine on first use (or through
// Attach); attaching to another engine starts from a clean state.
#include <optional>
#include <string_view>
#include <vector>

#include "platform/engine/event.hpp"
#include "platform/engine/math.hpp"

namespace engine {

class Engine;

// Key codes follow the platform's key-code numbering (Escape is 27; the
// Android back button arrives as Escape).
enum class Key : int {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Return = 13,
  Escape = 27,
  Space = 32,
};

// "Escape" and "Back" (the Android back button) give Escape; also "Return",
// "Space", "Backspace", "Tab". None for other names.
std::optional<Key> KeyFromName(std::string_view name);

enum class PointerEventKind { Down, Move, Up };

struct PointerSample {
  PointerEventKind kind = PointerEventKind::Move;
  Vec2 position{0};
  Vec2 delta{0};  // movement since the previous sample (zero for Down)
};

class Input {
 public:
  // Horizontal/vertical pointer axes are the pointer movement of the frame in
  // pixels multiplied by this factor (the platform's default axis
  // sensitivity): a 100-pixel drag in one frame reads 10.
  static constexpr float kAxisPerPixel = 0.1f;

  // ---- injection (runner, tests) ----
  static void PointerDown(Vec2 position);
  // Moves the pointer; while it is held this is a drag movement.
  static void PointerMove(Vec2 position);
  // Releases the pointer; with a position different from the current one the
  // pointer first moves there.
  static void PointerUp(std::optional<Vec2> position = std::nullopt);
  static void KeyDown(Key key);

  // ---- queries ----
  static Vec2 PointerPosition() { return s().position; }
  static bool PointerHeld() { return s().held; }
  static bool PointerWentDown() { return s().wentDown; }  // this frame
  static bool PointerWentUp() { return s().wentUp; }      // this frame
  // Position where the current (or last) press began.
  static Vec2 PressPosition() { return s().pressPosition; }
  // Pointer movement this frame, pixels.
  static Vec2 PointerDelta() { return s().delta; }
  // The pointer axis: delta x this frame × kAxisPerPixel.
  static float PointerAxisX() { return s().delta.x * kAxisPerPixel; }
  static float PointerAxisY() { return s().delta.y * kAxisPerPixel; }
  // Named axes: "Mouse X", "Mouse Y"; 0 for any other name.
  static float GetAxis(std::string_view name);
  static bool GetKeyDown(Key key);  // went down this frame
  // Touches this frame: 1 while the pointer is held, and in the frame in which
  // it was released (the touch is then in its ended phase); else 0.
  static int TouchCount() { return (s().held || s().wentUp) ? 1 : 0; }

  // ---- engine side ----
  // Hooks the end-of-frame reset to `e` (no effect when already attached to
  // it). Called on first injection with the current engine.
  static void Attach(Engine& e);
  // Pointer events not yet routed, oldest first; taking them empties the queue.
  static std::vector<PointerSample> TakePointerEvents();
  // Clears the per-frame flags (done at the end of every frame).
  static void EndFrame();
  // Forgets everything (tests).
  static void Reset();

 private:
  struct State {
    Vec2 position{0};
    Vec2 pressPosition{0};
    Vec2 delta{0};
    bool held = false;
    bool wentDown = false;
    bool wentUp = false;
    std::vector<Key> keysDown;
    std::vector<PointerSample> queue;
    Engine* engine = nullptr;
    Connection frameEnded;
  };
  static State& s();
  static void AttachCurrent();
};

}  // namespace engine
