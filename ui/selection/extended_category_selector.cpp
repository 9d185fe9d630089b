/*
 * Pairs seven toggles with their categories for the base class's filter; the list points at this
 * object's own fields, so it must not outlive it.
 */
#include "ui/selection/extended_category_selector.hpp"

namespace norvane {

std::vector<CategorySelectorBase::CategoryToggle> ExtendedCategorySelector::CategoryToggles() const {
  return {{&EightK_Lumina, TVCategory::EightK_Lumina},
          {&Lumina, TVCategory::Lumina},
          {&Vista, TVCategory::Vista},
          {&VistaPremium, TVCategory::Vista_Premium},
          {&Ornata, TVCategory::Ornata},
          {&Corsa, TVCategory::Corsa},
          {&Lectra, TVCategory::Lectra}};
}

}  // namespace norvane
