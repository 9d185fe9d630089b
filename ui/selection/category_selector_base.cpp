#include "ui/selection/category_selector_base.hpp"

#include <algorithm>
#include <unordered_set>

#include "ui/selection/unicode_text.hpp"

namespace norvane {

void CategorySelectorBase::Start() {
  for (const CategoryToggle& c : CategoryToggles())
    if (engine::Toggle* t = c.toggle->Get()) Subscribe(t->onValueChanged, [this](bool) { UpdateView(); });
  UpdateView();
}

void CategorySelectorBase::OnEnable() {
  UpdateView();
}

void CategorySelectorBase::SetNotFound(bool shown) {
  if (engine::Graphic* g = NotFound.Get()) g->gameObject().SetActive(shown);
}

bool CategorySelectorBase::ViewsAlive() const {
  return !views_.empty() && std::all_of(views_.begin(), views_.end(), [](const auto& v) { return bool(v); });
}

void CategorySelectorBase::FetchViews() {
  // A list with a destroyed tile is stale (the grid was rebuilt): fetch anew
  // rather than filter tiles that no longer exist.
  if (ViewsAlive()) return;
  views_.clear();
  lowerNameOf_.clear();
  lowerNames_.clear();
  appliedSearch_.reset();
  engine::Transform* container = TVContainer.Get();
  if (!container) return;
  for (engine::Transform* child : container->Children())
    if (TVView* v = child->gameObject().GetComponent<TVView>()) views_.emplace_back(v);
}

void CategorySelectorBase::ResetFilters() {
  appliedSearch_.reset();
  SetNotFound(false);
  if (engine::Transform* container = TVContainer.Get())
    for (engine::Transform* child : container->Children()) child->gameObject().SetActive(true);
}

void CategorySelectorBase::UpdateView() {
  FetchViews();
  appliedSearch_.reset();
  const std::vector<CategoryToggle> toggles = CategoryToggles();
  auto isOn = [](const CategoryToggle& c) {
    engine::Toggle* t = c.toggle->Get();
    return t && t->IsOn();
  };
  if (std::none_of(toggles.begin(), toggles.end(), isOn)) {
    ResetFilters();
    return;
  }
  SetNotFound(false);
  engine::Transform* container = TVContainer.Get();
  if (!container) return;
  for (engine::Transform* child : container->Children()) {
    const TVView* view = child->gameObject().GetComponent<TVView>();
    const TVDescription* d = view ? view->DataContext() : nullptr;
    if (!d) continue;  // not a bound tile: not ours to filter
    for (const CategoryToggle& c : toggles) {
      if (c.category != d->Category) continue;
      child->gameObject().SetActive(isOn(c));
      break;
    }
    // A category without a toggle in this variant keeps the tile as it is.
  }
}

const std::string& CategorySelectorBase::LowerName(std::size_t i, const TVDescription& d) {
  if (lowerNames_.size() != views_.size()) {
    lowerNames_.assign(views_.size(), {});
    lowerNameOf_.assign(views_.size(), nullptr);
  }
  if (lowerNameOf_[i] != &d) {
    lowerNames_[i] = ToLowerUtf8(d.Name);
    lowerNameOf_[i] = &d;
  }
  return lowerNames_[i];
}

void CategorySelectorBase::ShowChildrenOtherThanViews(engine::Transform& container) {
  std::unordered_set<const engine::GameObject*> tiles;
  for (const auto& ref : views_)
    if (const TVView* v = ref.Get()) tiles.insert(&v->gameObject());
  for (engine::Transform* child : container.Children())
    if (!tiles.contains(&child->gameObject())) child->gameObject().SetActive(true);
}

// The result is that of showing every child of TVContainer and then hiding
// the tiles whose name does not contain the query, but only tiles whose
// state changes are touched: a keystroke that hides two tiles activates and
// deactivates nothing else.
void CategorySelectorBase::OnSearch(const std::string& value) {
  if (views_.empty()) FetchViews();
  engine::Transform* container = TVContainer.Get();
  const std::string query = ToLowerUtf8(TrimSpaces(value));
  std::size_t matched = 0;
  std::size_t tilesInContainer = 0;
  for (std::size_t i = 0; i < views_.size(); ++i) {
    TVView* view = views_[i].Get();
    if (!view) {
      // A tile is gone (the grid was rebuilt): collect the tiles anew and
      // search those. The fresh list holds live tiles only.
      FetchViews();
      i = static_cast<std::size_t>(-1);
      matched = tilesInContainer = 0;
      continue;
    }
    const TVDescription* d = view->DataContext();
    const bool shown = d && LowerName(i, *d).find(query) != std::string::npos;
    view->gameObject().SetActive(shown);
    if (container && view->transform().Parent() == container) ++tilesInContainer;
    matched += shown;
  }
  if (container && tilesInContainer != container->ChildCount()) ShowChildrenOtherThanViews(*container);
  // Shown once every tile has missed; never without tiles.
  SetNotFound(!views_.empty() && matched == 0);
  appliedSearch_ = value;
  appliedVersion_ = container ? container->ChildLayoutVersion() : 0;
}

void CategorySelectorBase::ConfirmSearch(const std::string& value) {
  // An unchanged child version means no tile was added, removed, shown or
  // hidden since that search: the tiles still show it.
  engine::Transform* container = TVContainer.Get();
  if (appliedSearch_ == value && container && container->ChildLayoutVersion() == appliedVersion_) return;
  OnSearch(value);
}

}  // namespace norvane
