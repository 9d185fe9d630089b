#include "ui/selection/category_selector_base.hpp"

#include <algorithm>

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
  engine::Transform* container = TVContainer.Get();
  if (!container) return;
  for (engine::Transform* child : container->Children())
    if (TVView* v = child->gameObject().GetComponent<TVView>()) views_.emplace_back(v);
}

void CategorySelectorBase::ResetFilters() {
  SetNotFound(false);
  if (engine::Transform* container = TVContainer.Get())
    for (engine::Transform* child : container->Children()) child->gameObject().SetActive(true);
}

void CategorySelectorBase::UpdateView() {
  FetchViews();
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

void CategorySelectorBase::OnSearch(const std::string& value) {
  FetchViews();
  ResetFilters();
  std::size_t remaining = views_.size();
  SetNotFound(false);
  const std::string query = ToLowerUtf8(TrimSpaces(value));
  for (const auto& ref : views_) {
    TVView* view = ref.Get();
    const TVDescription* d = view ? view->DataContext() : nullptr;
    if (!d || ToLowerUtf8(d->Name).find(query) == std::string::npos) {
      if (view) view->gameObject().SetActive(false);
      --remaining;
    }
    if (remaining == 0) SetNotFound(true);
  }
}

}  // namespace norvane
