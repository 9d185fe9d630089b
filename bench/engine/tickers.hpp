#pragma once
// The per-frame bodies the update benchmarks call. They are defined in their
// own translation unit and made through out-of-line factories, so the loops
// see only the base classes: the compiler cannot know the final overrider,
// and every Update stays a real indirect call as in the engine's frame.
#include <memory>

#include "platform/engine/object.hpp"

namespace bench_engine {

// A component whose Update adds one to *sink.
engine::Component& AddTicker(engine::GameObject& go, long* sink);

struct PlainBase {
  virtual ~PlainBase() = default;
  virtual void Update() = 0;
};
// A plain object whose Update adds one to *sink.
std::unique_ptr<PlainBase> MakePlainTicker(long* sink);

// A base with the flags a frame checks and both per-frame passes; made
// the size of a component.
struct LaidOutBase {
  virtual ~LaidOutBase() = default;
  virtual void Update() {}
  virtual void LateUpdate() {}
  bool started = true, enabled = true;
};
// One whose Update adds one to *sink.
std::shared_ptr<LaidOutBase> MakeLaidOutTicker(long* sink);

}  // namespace bench_engine
