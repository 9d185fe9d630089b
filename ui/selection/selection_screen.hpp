#pragma once
// The whole selection screen of an AR scene, built into the scene's canvas:
// the catalogue panel (category toggles, search field, tile grid, not-found
// notice), the toggle that stashes the catalogue, the notice shown until a
// tile is touched, and the model panel (diagonal toggles, placement buttons,
// buy button).
//
// Objects a scenario can address:
//   tiles               the line's name ("Vista V60")
//   category toggles    "EightK_Lumina", "Lumina", "Vista", "VistaPremium",
//                       and with the extended selector "Ornata", "Corsa",
//                       "Lectra"
//   "SearchField"       the search input (searches on every edit)
//   "NotFound"          shown when a search matches no tile
//   "CatalogueToggle"   the grid's Hider: on stashes the catalogue panel
//   "CatalogueHandle"   button on the panel that stashes it (never reopens)
//   "TVAttention"       notice shown until a tile is touched
//   "DiagSelector"      revealed on the first tile touch; its children are
//                       the diagonal toggles, named by label (`55"`)
//   "Placement"         shown only under the marker runtime, holding
//                       "StandingButton" and "HangingButton"
//   "BuyButton"         revealed on the first tile touch
#include <string>

#include "core/catalogue.hpp"
#include "platform/engine/object.hpp"
#include "ui/selection/tv_grid_mode.hpp"

namespace norvane {

enum class CategorySelectorVariant {
  Basic,     // CategoryController: EightK_Lumina, Lumina, Vista, VistaPremium
  Extended,  // ExtendedCategorySelector: all seven categories
};

struct SelectionScreenOptions {
  TVGridMode gridMode = TVGridMode::Extended;
  CategorySelectorVariant selector = CategorySelectorVariant::Extended;
  // The scene's AR search control (the hint to look for a marker or a
  // surface), hidden until a tile is touched. May be none.
  engine::GameObject* arSearch = nullptr;

  // The choice for each AR mode's scene (Marker, Markerless, Portal); any
  // other mode gets the defaults above.
  static SelectionScreenOptions For(ARMode mode);
};

// Builds the screen as a child "SelectionScreen" of `canvas` and returns it.
// Call it from a scene builder; the components start with the scene.
engine::GameObject& BuildSelectionScreen(engine::Transform& canvas, const SelectionScreenOptions& o);

}  // namespace norvane
