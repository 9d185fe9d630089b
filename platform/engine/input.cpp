/*
 * Collects pointer and key input into one static state for the current engine's frames to read.
 * The feeding methods set flags and add up movement, which EndFrame clears when FrameEnded is
 * raised, while pointer samples stay queued until TakePointerEvents collects them. Each feeding
 * method attaches to the current engine first, since binding to a new one wipes the state.
 */
#include "platform/engine/input.hpp"

#include <algorithm>

#include "platform/engine/engine.hpp"

namespace engine {

std::optional<Key> KeyFromName(std::string_view name) {
  if (name == "Escape" || name == "Back") return Key::Escape;
  if (name == "Return") return Key::Return;
  if (name == "Space") return Key::Space;
  if (name == "Backspace") return Key::Backspace;
  if (name == "Tab") return Key::Tab;
  return std::nullopt;
}

Input::State& Input::s() {
  static State st;
  return st;
}

void Input::Attach(Engine& e) {
  State& st = s();
  // The connection is checked too, because a new engine can sit at the address of a destroyed one.
  if (st.engine == &e && st.frameEnded.Connected()) return;
  // A different (or a new) engine: the old state belongs to another run.
  Reset();
  st.engine = &e;
  st.frameEnded = e.FrameEnded.Connect([] { EndFrame(); });
}

void Input::AttachCurrent() {
  if (Engine::HasCurrent()) Attach(Engine::Current());
}

void Input::PointerDown(Vec2 position) {
  AttachCurrent();
  State& st = s();
  if (st.held) PointerUp();  // a second press without a release: end the first
  st.position = position;
  st.pressPosition = position;
  st.held = true;
  st.wentDown = true;
  st.queue.push_back(PointerSample{PointerEventKind::Down, position, Vec2(0)});
}

void Input::PointerMove(Vec2 position) {
  AttachCurrent();
  State& st = s();
  Vec2 d = position - st.position;
  if (d == Vec2(0)) return;
  st.position = position;
  // Adds up over the frame: moves of 3 and then 2 leave a delta of 5 and two samples.
  st.delta += d;
  st.queue.push_back(PointerSample{PointerEventKind::Move, position, d});
}

void Input::PointerUp(std::optional<Vec2> position) {
  AttachCurrent();
  State& st = s();
  if (!st.held) return;
  // Queues the final move ahead of the release, so the Up sample carries the last position.
  if (position) PointerMove(*position);
  st.held = false;
  st.wentUp = true;
  st.queue.push_back(PointerSample{PointerEventKind::Up, st.position, Vec2(0)});
}

void Input::KeyDown(Key key) {
  AttachCurrent();
  s().keysDown.push_back(key);
}

float Input::GetAxis(std::string_view name) {
  if (name == "Mouse X") return PointerAxisX();
  if (name == "Mouse Y") return PointerAxisY();
  return 0.0f;
}

bool Input::GetKeyDown(Key key) {
  const auto& k = s().keysDown;
  return std::find(k.begin(), k.end(), key) != k.end();
}

std::vector<PointerSample> Input::TakePointerEvents() {
  std::vector<PointerSample> out;
  out.swap(s().queue);
  return out;
}

void Input::EndFrame() {
  State& st = s();
  st.wentDown = false;
  st.wentUp = false;
  st.delta = Vec2(0);
  st.keysDown.clear();
}

void Input::Reset() {
  State& st = s();
  st.frameEnded.Disconnect();
  st = State{};
}

}  // namespace engine
