#pragma once
// The scrolling grid of catalogue tiles. Built once, when first activated,
// from the catalogue the game state manager holds; a tap on a tile switches
// the Hider toggle on and makes the tile's line the current one.
#include <vector>

#include "core/catalogue.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/object_template.hpp"
#include "platform/ui/selectable.hpp"
#include "ui/custom_toggle_group.hpp"
#include "ui/selection/tv_grid_mode.hpp"
#include "ui/selection/tv_view.hpp"

namespace norvane {

class TVGrid : public engine::Component {
 public:
  static constexpr int ExtendedTVAmount = 4;  // entries left out in Normal mode

  // ---- scene data ----
  engine::ObjectTemplate Prototype;  // a tile: a TVView with a toggle
  engine::Ref<engine::Transform> Container;
  engine::Ref<engine::Toggle> Hider;
  engine::Ref<CustomToggleGroup> Group;
  TVGridMode GridMode() const { return gridMode; }
  void SetGridMode(TVGridMode m) { gridMode = m; }

  // Rebuilds every tile from the catalogue, in catalogue order.
  void UpdateView();
  // Tiles for a grid mode: the catalogue's size, less ExtendedTVAmount in
  // Normal mode (never below 0).
  int GetTVsCount(TVGridMode mode) const;
  // Extended mode: switches the tile at `index` on. Normal mode: nothing.
  void SetDefaultTV(int index);
  // Handler of every tile's Clicked.
  void TVClicked(const TVDescription* item);
  // Removes every tile (and anything else under Container).
  void ClearView();

  const std::vector<engine::Ref<TVView>>& Views() const { return views; }

  void Start() override;
  std::string TypeName() const override { return "TVGrid"; }

 private:
  TVGridMode gridMode = TVGridMode::Extended;
  std::vector<engine::Ref<TVView>> views;
};

}  // namespace norvane
