/*
 * Pairs each of its four toggles with the category whose tiles the base class filters by it.
 */
#include "ui/selection/category_controller.hpp"

namespace norvane {

std::vector<CategorySelectorBase::CategoryToggle> CategoryController::CategoryToggles() const {
  return {{&EightK_Lumina, TVCategory::EightK_Lumina},
          {&Lumina, TVCategory::Lumina},
          {&Vista, TVCategory::Vista},
          {&VistaPremium, TVCategory::Vista_Premium}};
}

}  // namespace norvane
