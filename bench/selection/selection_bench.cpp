// The selection screen with a large catalogue, as a user's phone feels it:
// an idle frame (nothing changes on screen) and one keystroke in the search
// field, next to the floors they stand on (an empty frame, and one pass of
// lower-cased substring tests over the same names).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/catalogue.hpp"
#include "core/game_state_manager.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/object.hpp"
#include "platform/ui/layout.hpp"
#include "platform/ui/selectable.hpp"
#include "ui/selection/selection_screen.hpp"
#include "ui/selection/unicode_text.hpp"

namespace {

using namespace norvane;

const char* const kFamilies[] = {"Lumina QL", "Vista V", "Ornata KV", "Corsa Ясень ", "Lectra LX", "Vista Premium VP"};

std::shared_ptr<const TVConfigs> BigCatalogue(int lines) {
  auto c = std::make_shared<TVConfigs>();
  for (int i = 0; i < lines; ++i) {
    TVDescription d;
    d.Name = kFamilies[i % 6] + std::to_string(100 + i);
    d.Category = static_cast<TVCategory>(i % 7);
    d.PreviewSprite = "thumbnails/none.png";
    for (int diag : {43, 55, 65}) {
      TVModel m;
      m.Diagonal = diag;
      d.AvailableModels.push_back(m);
    }
    c->TVs.push_back(std::move(d));
  }
  return c;
}

// A selection screen over `lines` catalogue lines, built and first laid out.
struct Screen {
  explicit Screen(int lines) {
    GameStateManager::ResetStatics();
    auto cfg = BigCatalogue(lines);
    engine::GameObject::Create("StateManager").AddComponent<GameStateManager>(cfg);
    engine::GameObject& canvas = engine::GameObject::CreateUI("Canvas");
    canvas.transform().SetCanvasSize({1080, 2340});
    root = &BuildSelectionScreen(canvas.transform(), SelectionScreenOptions{});
    for (int i = 0; i < 3; ++i) e.Step();
    search = Find(*root, "SearchField")->GetComponent<engine::InputField>();
  }
  ~Screen() { GameStateManager::ResetStatics(); }

  static engine::GameObject* Find(engine::GameObject& g, const std::string& name) {
    if (g.Name() == name) return &g;
    for (engine::Transform* t : g.transform().Children())
      if (engine::GameObject* f = Find(t->gameObject(), name)) return f;
    return nullptr;
  }

  engine::Engine e{engine::EngineConfig{1.0 / 30}};
  engine::GameObject* root = nullptr;
  engine::InputField* search = nullptr;
};

// One frame of the selection screen with nothing happening.
void BM_IdleSelectionFrame(benchmark::State& state) {
  Screen s(static_cast<int>(state.range(0)));
  for (auto _ : state) s.e.Step();
}
BENCHMARK(BM_IdleSelectionFrame)->Arg(12)->Arg(1200)->Unit(benchmark::kMicrosecond);

// The floor: one frame of an engine holding nothing.
void BM_Floor_EmptyFrame(benchmark::State& state) {
  engine::Engine e{engine::EngineConfig{1.0 / 30}};
  for (auto _ : state) e.Step();
}
BENCHMARK(BM_Floor_EmptyFrame)->Unit(benchmark::kMicrosecond);

// The text a user types, one keystroke at a time, then erased again; each
// step changes which tiles match.
const std::vector<std::string>& Keystrokes() {
  static const std::vector<std::string> k = {"v",       "vi",       "vis",     "vist",   "vista", "vista ",
                                             "vista p", "vista pr", "vista p", "vista ", "vista", "vist",
                                             "vis",     "vi",       "v",       ""};
  return k;
}

// One keystroke in the search field: the text changes, the edit is
// confirmed, the tiles are filtered (the frame that follows is not timed).
void BM_SearchKeystroke(benchmark::State& state) {
  Screen s(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    s.search->Type(Keystrokes()[i++ % Keystrokes().size()]);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SearchKeystroke)->Arg(12)->Arg(1200)->Unit(benchmark::kMicrosecond);

// The floor under a keystroke: one pass of substring tests over the
// lower-cased names, lower-cased beforehand.
void BM_Floor_LowerCaseMatchPass(benchmark::State& state) {
  auto cfg = BigCatalogue(static_cast<int>(state.range(0)));
  std::vector<std::string> names;
  for (const auto& d : cfg->TVs) names.push_back(ToLowerUtf8(d.Name));
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string q = ToLowerUtf8(TrimSpaces(Keystrokes()[i++ % Keystrokes().size()]));
    std::size_t hits = 0;
    for (const std::string& n : names) hits += n.find(q) != std::string::npos;
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_Floor_LowerCaseMatchPass)->Arg(1200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
