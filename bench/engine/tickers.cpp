/*
 * The factories hand out objects that bump a caller-owned counter through a raw pointer, without
 * synchronisation, so the counter must outlive their updates and stay on one thread.
 */
#include "bench/engine/tickers.hpp"

namespace bench_engine {

namespace {

class Ticker : public engine::Component {
 public:
  explicit Ticker(long* sink) : sink_(sink) {}
  void Update() override { ++*sink_; }

 private:
  long* sink_;
};

struct PlainTicker : PlainBase {
  explicit PlainTicker(long* s) : sink(s) {}
  void Update() override { ++*sink; }
  long* sink;
};

// LateUpdate stays the base's empty body, so a frame's two passes add one, not two.
struct LaidOutTicker : LaidOutBase {
  explicit LaidOutTicker(long* s) : sink(s) {}
  void Update() override { ++*sink; }
  long* sink;
  // With a 16-byte base and an 8-byte pointer this is 112 - 16 - 8 = 88 bytes.
  char pad[112 - sizeof(LaidOutBase) - sizeof(long*) > 0 ? 112 - sizeof(LaidOutBase) - sizeof(long*) : 1] = {};
};

}  // namespace

std::shared_ptr<LaidOutBase> MakeLaidOutTicker(long* sink) {
  return std::make_shared<LaidOutTicker>(sink);
}

engine::Component& AddTicker(engine::GameObject& go, long* sink) {
  return go.AddComponent<Ticker>(sink);
}

std::unique_ptr<PlainBase> MakePlainTicker(long* sink) {
  return std::make_unique<PlainTicker>(sink);
}

}  // namespace bench_engine
