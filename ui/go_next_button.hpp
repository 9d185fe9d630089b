#pragma once
// The next-page button of a pager: its caption follows the page, and on the
// last page it hides the pager's panel and deactivates it once hidden.
#include <string>
#include <vector>

#include "platform/engine/object.hpp"
#include "platform/ui/graphic.hpp"
#include "ui/screen_hider.hpp"
#include "ui/swipe_view.hpp"

namespace norvane {

class GoNextButton : public engine::Component {
 public:
  // ---- scene data ----
  engine::Ref<SwipeView> controller;
  engine::Ref<ScreenHider> Hider;
  engine::Ref<engine::Text> label;
  std::vector<std::string> IndexLabel;  // one caption per page

  void SetLabel();
  // The button's action, bound by the scene.
  void GoNext();

  void Start() override;
  std::string TypeName() const override { return "GoNextButton"; }
};

}  // namespace norvane
