#pragma once
// The row of dots under a pager: one dot per page, the current one coloured
// ActiveColor.
#include <vector>

#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/object_template.hpp"
#include "platform/ui/graphic.hpp"
#include "ui/swipe_view.hpp"

namespace norvane {

class DotController : public engine::Component {
 public:
  // ---- scene data ----
  engine::Color ActiveColor{1, 1, 1, 1};
  engine::Color InactiveColor{0.5f, 0.5f, 0.5f, 1};
  engine::ObjectTemplate DotPrototype;  // one dot: its root carries a graphic
  engine::Ref<SwipeView> Controller;

  // Follows the pager's page changes (clamped to the dots there are).
  void SetIndex(int index);

  void Start() override;
  std::string TypeName() const override { return "DotController"; }

  const std::vector<engine::Ref<engine::Graphic>>& DotGraphics() const { return Dots; }
  int CurrentDot() const { return CurrentIndex; }

 private:
  void Paint(int i, engine::Color c);
  std::vector<engine::Ref<engine::Graphic>> Dots;
  int CurrentIndex = 0;
};

}  // namespace norvane
