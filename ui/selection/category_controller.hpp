#pragma once
// The four-toggle category selector: governs the Lumina and Vista families
// only; tiles of the other categories keep whatever state they have.
#include <vector>

#include "ui/selection/category_selector_base.hpp"

namespace norvane {

class CategoryController : public CategorySelectorBase {
 public:
  // ---- scene data, in declaration order ----
  engine::Ref<engine::Toggle> EightK_Lumina;
  engine::Ref<engine::Toggle> Lumina;
  engine::Ref<engine::Toggle> Vista;
  engine::Ref<engine::Toggle> VistaPremium;

  std::string TypeName() const override { return "CategoryController"; }

 protected:
  std::vector<CategoryToggle> CategoryToggles() const override;
};

}  // namespace norvane
