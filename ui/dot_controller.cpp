/*
 * Makes one dot per child of the pager at start, then on a page change repaints just two dots: the
 * one left and the one reached.
 */
#include "ui/dot_controller.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "platform/engine/log.hpp"

namespace norvane {

void DotController::Start() {
  SwipeView* pager = Controller.Get();
  if (pager) Subscribe(pager->IndexChanged, [this](int i) { SetIndex(i); });
  const std::size_t n = pager ? pager->transform().ChildCount() : 0;
  engine::Log::Info(fmt::format("{0} starts dots with this count: {1}", gameObject().Name(), n));
  Dots.clear();
  for (std::size_t i = 0; i < n; ++i) {
    engine::GameObject* dot = engine::Instantiate(DotPrototype, &transform(), true);
    engine::Graphic* g = dot ? dot->GetComponent<engine::Graphic>() : nullptr;
    if (g) g->SetColor(InactiveColor);
    // A dot without a graphic still takes its slot, so slot numbers keep matching page numbers;
    // Paint skips it.
    Dots.emplace_back(g);
  }
  if (n > 0) Paint(0, ActiveColor);
}

void DotController::SetIndex(int index) {
  if (Dots.empty()) return;
  Paint(CurrentIndex, InactiveColor);
  // With 3 dots, index 5 lights dot 2 and index -1 lights dot 0.
  CurrentIndex = std::clamp(index, 0, static_cast<int>(Dots.size()) - 1);
  Paint(CurrentIndex, ActiveColor);
}

void DotController::Paint(int i, engine::Color c) {
  if (engine::Graphic* g = Dots[static_cast<std::size_t>(i)].Get()) g->SetColor(c);
}

}  // namespace norvane
