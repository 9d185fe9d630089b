#pragma once
// Shows or hides a hint's text and button image (bound by the scene to a
// toggle's value change).
#include "platform/engine/object.hpp"
#include "platform/ui/graphic.hpp"

namespace norvane {

class FindTvTip : public engine::Component {
 public:
  engine::Ref<engine::Image> btn;
  engine::Ref<engine::GameObject> text;

  // On: the image component is disabled (its object stays active) and the
  // text hidden; off: both back.
  void Switch(bool val);
  std::string TypeName() const override { return "FindTvTip"; }
};

}  // namespace norvane
