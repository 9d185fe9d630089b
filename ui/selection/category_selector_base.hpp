#pragma once
// What the two category selectors share: filtering the catalogue tiles under
// TVContainer by category toggles (a union of the toggles that are on; none
// on means no filter) or by a search text, and the not-found indicator. The
// two filters do not combine: the last one applied decides what is visible.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/catalogue.hpp"
#include "platform/engine/object.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/selectable.hpp"
#include "ui/selection/tv_view.hpp"

namespace norvane {

class CategorySelectorBase : public engine::Component {
 public:
  // ---- scene data ----
  engine::Ref<engine::Transform> TVContainer;  // the grid's Container
  engine::Ref<engine::Graphic> NotFound;

  // Applies the category toggles to the tiles.
  void UpdateView();
  // Shows every tile and hides NotFound.
  void ResetFilters();
  // Collects the tiles under TVContainer once (again while none were found).
  void FetchViews();
  // Applies a search text; the search field calls it with its text.
  void OnSearch(const std::string& value);
  // The end of an edit with `value`: applies it unless the tiles already
  // show the search for that very text (the keystroke before applied it and
  // no category filter or reset came since).
  void ConfirmSearch(const std::string& value);

  const std::vector<engine::Ref<TVView>>& Views() const { return views_; }

  void Start() override;
  void OnEnable() override;

 protected:
  struct CategoryToggle {
    const engine::Ref<engine::Toggle>* toggle;  // a field of the variant
    TVCategory category;
  };
  // The variant's toggle fields in declaration order, each with its category.
  virtual std::vector<CategoryToggle> CategoryToggles() const = 0;

 private:
  void SetNotFound(bool shown);
  bool ViewsAlive() const;
  // The lower-cased name of tile i, worked out once per line it shows.
  const std::string& LowerName(std::size_t i, const TVDescription& d);
  // Shows the children of TVContainer that are not collected tiles (a
  // scene should have none), as a reset before a search would.
  void ShowChildrenOtherThanViews(engine::Transform& container);

  std::vector<engine::Ref<TVView>> views_;
  std::vector<const TVDescription*> lowerNameOf_;  // the line lowerNames_[i] was made from
  std::vector<std::string> lowerNames_;
  // The text of the search the tiles show, none after a filter or reset.
  std::optional<std::string> appliedSearch_;
  std::uint64_t appliedVersion_ = 0;  // TVContainer's child version right after it
};

}  // namespace norvane
