#pragma once
// One diagonal toggle of the model panel: shows the diagonal with an inch
// sign, makes its model the selected one when switched on and colours its
// label by its state.
#include <string>

#include "core/catalogue.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/selectable.hpp"

namespace norvane {

class DiagToggleVM : public engine::Component {
 public:
  // ---- scene data (the toggle template sets them) ----
  engine::Ref<engine::Text> Label;
  engine::Ref<engine::Toggle> Toggle;  // bound by the template to ValueChanged
  engine::Color PassiveColor{1, 1, 1, 1};
  engine::Color ActiveColor{1, 1, 1, 1};

  const TVModel* DataContext() const { return mDataContext; }
  // Binds the toggle to a model; the label shows its diagonal ("55\"").
  // The colour is left alone.
  void SetDataContext(const TVModel* m);

  // Called by the template's toggle on every change of its value.
  void ValueChanged(bool val);
  // Label colour: ActiveColor while the toggle is on, else PassiveColor.
  void SetColor();

  // "55\"" for 55.
  static std::string DiagonalText(int diagonal);

  void Awake() override;
  std::string TypeName() const override { return "DiagToggleVM"; }

 private:
  const TVModel* mDataContext = nullptr;  // points into the catalogue
};

}  // namespace norvane
