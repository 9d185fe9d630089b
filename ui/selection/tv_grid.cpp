/*
 * Fills a container with tiles for the catalogue lines that the grid mode admits, and passes a
 * chosen line on to the game state. Start runs UpdateView, which clears the old tiles, copies
 * Prototype for each entry and routes the copy's Clicked event to TVClicked. Tiles hold pointers
 * into the catalogue owned through GameStateManager, so its entries must stay in place while the
 * tiles exist.
 */
#include "ui/selection/tv_grid.hpp"

#include <algorithm>

#include "core/game_state_manager.hpp"
#include "platform/engine/log.hpp"
#include "ui/transform_extentions.hpp"

namespace norvane {

namespace {
const TVConfigs* Catalogue() {
  return GameStateManager::Instance().Config.get();
}
}  // namespace

void TVGrid::Start() {
  UpdateView();
}

int TVGrid::GetTVsCount(TVGridMode mode) const {
  const TVConfigs* c = Catalogue();
  // A missing catalogue counts as empty, so the loop in UpdateView never dereferences a null one.
  // In Normal mode 10 entries give 6 tiles, and 3 entries give 0.
  const int n = c ? static_cast<int>(c->TVs.size()) : 0;
  if (mode == TVGridMode::Normal) return std::max(0, n - ExtendedTVAmount);
  return n;
}

void TVGrid::UpdateView() {
  ClearView();
  engine::Transform* container = Container.Get();
  if (!container) {
    engine::Log::Error("[TVGrid] " + gameObject().Name() + ": no Container for the tiles");
    return;
  }
  for (int index = 0; index < GetTVsCount(gridMode); ++index) {
    const TVDescription& entry = Catalogue()->TVs[static_cast<std::size_t>(index)];
    engine::GameObject* go = engine::Instantiate(Prototype, container, true);
    TVView* tile = go ? go->GetComponent<TVView>() : nullptr;
    if (!tile || !tile->Toggle) {
      engine::Log::Error("[TVGrid] " + gameObject().Name() + ": the tile template \"" + Prototype.Name() +
                         "\" has no TVView with a toggle; no tiles built");
      // The unusable copy goes at once, leaving no stray object under Container. Later entries
      // would copy the same template, so the build stops here.
      if (go) engine::GameObject::DestroyImmediate(go);
      return;
    }
    Subscribe(tile->Clicked, [this](const TVDescription* d) { TVClicked(d); });
    if (CustomToggleGroup* g = Group.Get()) g->RegisterToggle(*tile->Toggle);
    views.emplace_back(tile);
    go->SetName(entry.Name);
    tile->SetDataContext(&entry);
  }
}

void TVGrid::SetDefaultTV(int index) {
  if (gridMode == TVGridMode::Normal) return;
  if (index < 0 || static_cast<std::size_t>(index) >= views.size()) {
    engine::Log::Warning("[TVGrid] SetDefaultTV: no tile at index " + std::to_string(index));
    return;
  }
  if (TVView* v = views[static_cast<std::size_t>(index)].Get())
    if (engine::Toggle* t = v->Toggle.Get()) t->SetIsOn(true);
}

void TVGrid::TVClicked(const TVDescription* item) {
  if (!item) return;  // an unbound tile has no line to choose
  if (engine::Toggle* h = Hider.Get()) h->SetIsOn(true);
  GameStateManager::Instance().SetCurrentTvDescription(item);
}

void TVGrid::ClearView() {
  for (const auto& ref : views) {
    TVView* v = ref.Get();
    engine::Toggle* t = v ? v->Toggle.Get() : nullptr;
    if (!t) continue;
    // Detach the toggle from its group while it still exists; the objects are destroyed only after
    // this loop.
    t->SetGroup(nullptr);
    if (CustomToggleGroup* g = Group.Get()) g->UnregisterToggle(*t);
  }
  if (engine::Transform* container = Container.Get()) TransformExtentions::DestroyAllChildren(*container);
  views.clear();
}

}  // namespace norvane
