// The selection screen with a large catalogue, as a user's phone feels it:
// an idle frame (nothing changes on screen) and one keystroke in the search
// field, next to the floors they stand on (an empty frame, and one pass of
// lower-cased substring tests over the same names) and, for the keystroke, a
// same-work baseline (the same tiles shown and hidden, written out).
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
#include "ui/selection/tv_view.hpp"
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

// Which tiles a screen shows, in the container's order, and whether it says
// that nothing was found.
struct Shown {
  std::vector<bool> tiles;
  bool notFound = false;
  bool operator==(const Shown&) const = default;
};
Shown ShownOn(Screen& s) {
  Shown r;
  for (engine::Transform* t : Screen::Find(*s.root, "TVContainer")->transform().Children())
    if (t->gameObject().GetComponent<TVView>()) r.tiles.push_back(t->gameObject().ActiveSelf());
  r.notFound = Screen::Find(*s.root, "NotFound")->ActiveSelf();
  return r;
}

// The keystroke's same-work baseline, written out on a screen of its own:
// the query lower-cased and trimmed as the screen does, tested against the
// same tiles' names (lower-cased once, as the screen keeps them), each tile
// shown or hidden, and the "nothing found" label set; no text field, events
// or selector. Before timing, every keystroke is checked to leave the very
// tiles shown that typing it into the screen does; the matches counted while
// timed must add up to those.
void BM_SearchKeystroke_Direct(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  std::vector<Shown> expected;
  std::vector<std::size_t> expectedHits;
  {
    Screen typed(lines);
    for (const std::string& k : Keystrokes()) {
      typed.search->Type(k);
      expected.push_back(ShownOn(typed));
      const auto& t = expected.back().tiles;
      expectedHits.push_back(static_cast<std::size_t>(std::count(t.begin(), t.end(), true)));
    }
  }

  Screen s(lines);
  std::vector<engine::GameObject*> tiles;
  std::vector<std::string> names;
  for (engine::Transform* t : Screen::Find(*s.root, "TVContainer")->transform().Children())
    if (const TVView* v = t->gameObject().GetComponent<TVView>()) {
      tiles.push_back(&t->gameObject());
      names.push_back(ToLowerUtf8(v->DataContext()->Name));
    }
  engine::GameObject* notFound = Screen::Find(*s.root, "NotFound");
  auto keystroke = [&](const std::string& text) {
    const std::string q = ToLowerUtf8(TrimSpaces(text));
    std::size_t hits = 0;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
      const bool shown = names[i].find(q) != std::string::npos;
      tiles[i]->SetActive(shown);
      hits += shown;
    }
    notFound->SetActive(!tiles.empty() && hits == 0);
    return hits;
  };
  for (std::size_t i = 0; i < Keystrokes().size(); ++i) {
    keystroke(Keystrokes()[i]);
    if (!(ShownOn(s) == expected[i])) {
      state.SkipWithError(("\"" + Keystrokes()[i] + "\" shows other tiles than typing it does").c_str());
      return;
    }
  }
  std::size_t i = 0, hits = 0, expectedSum = 0;
  for (auto _ : state) {
    const std::size_t k = i++ % Keystrokes().size();
    hits += keystroke(Keystrokes()[k]);
    expectedSum += expectedHits[k];
  }
  if (hits != expectedSum) state.SkipWithError("the timed keystrokes showed other tiles");
}
BENCHMARK(BM_SearchKeystroke_Direct)->Arg(12)->Arg(1200)->Unit(benchmark::kMicrosecond);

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
