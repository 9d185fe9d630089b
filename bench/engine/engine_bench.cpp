// Per-frame costs of the engine core next to the plain C++ they stand on:
// component updates vs. a loop of virtual calls, routines waiting a frame vs.
// resuming bare coroutine handles, an event raise vs. a loop over a vector of
// std::function.
#include <benchmark/benchmark.h>

#include <array>
#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

#include "bench/engine/tickers.hpp"
#include "platform/engine/engine.hpp"

namespace {

constexpr int kComponents = 10000;
constexpr int kRoutines = 1000;
constexpr int kHandlers = 100;

// ---- updates -----------------------------------------------------------------

void BM_EngineStep_10kUpdates(benchmark::State& state) {
  engine::Engine e;
  long sink = 0;
  for (int i = 0; i < kComponents; ++i) bench_engine::AddTicker(engine::GameObject::Create("t"), &sink);
  e.Step();  // first activations
  for (auto _ : state) e.Step();
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_EngineStep_10kUpdates);

// The baseline the goal is set against: a plain loop of virtual Update calls
// over the very same component objects, without the engine's frame. The
// ticker type is defined in another translation unit, so each call stays an
// indirect call (objdump shows `call *0x..(%rax)` in this loop).
void BM_Baseline_10kVirtualCallsSameObjects(benchmark::State& state) {
  engine::Engine e;
  long sink = 0;
  std::vector<engine::Component*> list;
  for (int i = 0; i < kComponents; ++i)
    list.push_back(&bench_engine::AddTicker(engine::GameObject::Create("t"), &sink));
  e.Step();
  for (auto _ : state)
    for (engine::Component* c : list) c->Update();
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_Baseline_10kVirtualCallsSameObjects);

using bench_engine::PlainBase;

// The same calls on small plain objects allocated one after another.
void BM_Baseline_10kVirtualCalls(benchmark::State& state) {
  long sink = 0;
  std::vector<std::unique_ptr<PlainBase>> objs;
  for (int i = 0; i < kComponents; ++i) objs.push_back(bench_engine::MakePlainTicker(&sink));
  std::vector<PlainBase*> list;
  for (auto& o : objs) list.push_back(o.get());
  for (auto _ : state)
    for (PlainBase* o : list) o->Update();
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_Baseline_10kVirtualCalls);

// Not a goal: the same loop with the memory layout and passes of a frame
// (objects the size of a component, each allocated next to one the size of a
// scene object and its shared-pointer blocks; flag checks; an update and a
// late-update pass), to tell layout costs from engine overhead.
using bench_engine::LaidOutBase;

void BM_Reference_10kVirtualCallsEngineLayout(benchmark::State& state) {
  long sink = 0;
  std::vector<std::shared_ptr<LaidOutBase>> objs;
  std::vector<std::shared_ptr<std::array<char, 256>>> owners;
  for (int i = 0; i < kComponents; ++i) {
    owners.push_back(std::make_shared<std::array<char, 256>>());
    objs.push_back(bench_engine::MakeLaidOutTicker(&sink));
  }
  std::vector<LaidOutBase*> list;
  for (auto& o : objs) list.push_back(o.get());
  for (auto _ : state) {
    for (LaidOutBase* o : list)
      if (o->started && o->enabled) o->Update();
    for (LaidOutBase* o : list)
      if (o->started && o->enabled) o->LateUpdate();
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_Reference_10kVirtualCallsEngineLayout);

// ---- routines ----------------------------------------------------------------

engine::Routine EveryFrame(long* sink) {
  for (;;) {
    ++*sink;
    co_await engine::NextFrame{};
  }
}

class Host : public engine::Component {};

void BM_EngineStep_1kRoutines(benchmark::State& state) {
  engine::Engine e;
  long sink = 0;
  Host& host = engine::GameObject::Create("host").AddComponent<Host>();
  for (int i = 0; i < kRoutines; ++i) host.StartCoroutine(EveryFrame(&sink));
  e.Step();
  const long before = sink;
  for (auto _ : state) e.Step();
  benchmark::DoNotOptimize(sink);
  if (sink - before != static_cast<long>(state.iterations()) * kRoutines)
    state.SkipWithError("routines were not resumed once per frame");
  state.SetItemsProcessed(state.iterations() * kRoutines);
}
BENCHMARK(BM_EngineStep_1kRoutines);

// Not a goal: the fixed cost of a frame with nothing to run (the same host,
// no routines), which the 1k-routine step above pays on top of its resumes.
void BM_Reference_EmptyStep(benchmark::State& state) {
  engine::Engine e;
  engine::GameObject::Create("host").AddComponent<Host>();
  e.Step();
  for (auto _ : state) e.Step();
  benchmark::DoNotOptimize(e.FrameCount());
}
BENCHMARK(BM_Reference_EmptyStep);

struct BareTask {
  struct promise_type {
    BareTask get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() {}
  };
  std::coroutine_handle<promise_type> h;
};

BareTask BareLoop(long* sink) {
  for (;;) {
    ++*sink;
    co_await std::suspend_always{};
  }
}

void BM_Baseline_1kCoroutineResumes(benchmark::State& state) {
  long sink = 0;
  std::vector<std::coroutine_handle<>> hs;
  for (int i = 0; i < kRoutines; ++i) hs.push_back(BareLoop(&sink).h);
  for (auto _ : state)
    for (auto h : hs) h.resume();
  benchmark::DoNotOptimize(sink);
  for (auto h : hs) h.destroy();
  state.SetItemsProcessed(state.iterations() * kRoutines);
}
BENCHMARK(BM_Baseline_1kCoroutineResumes);

// ---- events ------------------------------------------------------------------

void BM_Event_100Handlers(benchmark::State& state) {
  engine::Event<int> ev;
  long sink = 0;
  for (int i = 0; i < kHandlers; ++i) ev.Connect([&sink](int v) { sink += v; });
  for (auto _ : state) ev.Raise(1);
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * kHandlers);
}
BENCHMARK(BM_Event_100Handlers);

void BM_Baseline_100StdFunctions(benchmark::State& state) {
  std::vector<std::function<void(int)>> fs;
  long sink = 0;
  for (int i = 0; i < kHandlers; ++i) fs.push_back([&sink](int v) { sink += v; });
  for (auto _ : state)
    for (auto& f : fs) f(1);
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * kHandlers);
}
BENCHMARK(BM_Baseline_100StdFunctions);

}  // namespace

BENCHMARK_MAIN();
