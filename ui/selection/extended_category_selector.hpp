#pragma once
// The seven-toggle category selector: one toggle for every category.
#include <vector>

#include "ui/selection/category_selector_base.hpp"

namespace norvane {

class ExtendedCategorySelector : public CategorySelectorBase {
 public:
  // ---- scene data, in declaration order ----
  engine::Ref<engine::Toggle> EightK_Lumina;
  engine::Ref<engine::Toggle> Lumina;
  engine::Ref<engine::Toggle> Vista;
  engine::Ref<engine::Toggle> VistaPremium;
  engine::Ref<engine::Toggle> Ornata;
  engine::Ref<engine::Toggle> Corsa;
  engine::Ref<engine::Toggle> Lectra;

  std::string TypeName() const override { return "ExtendedCategorySelector"; }

 protected:
  std::vector<CategoryToggle> CategoryToggles() const override;
};

}  // namespace norvane
