#pragma once
// Keeps the AR search hint ("point the camera at…", "move the phone to find
// the floor…") away once tracking has found what it asks the user to look
// for: a marker or a surface (the state manager's OnTrackingFound), or the
// AR kit's surface when one is given. The selection screen shows the hint
// again at every change of TV; from then on this hides it in the same frame,
// before it is drawn. Sits on an object that stays active (the hint itself
// is inactive until a TV is chosen).
#include "core/catalogue.hpp"
#include "platform/engine/object.hpp"
#include "platform/services/ar_kit.hpp"

namespace norvane {

class SearchHintHider : public engine::Component {
 public:
  engine::Ref<engine::GameObject> Hint;
  engine::Ref<platform::ArKitSurface> Surface;  // none: the state's event alone
  // What the hint leads to, once it stands (the portal): its work is done.
  engine::Ref<engine::GameObject> Placed;

  void Start() override;
  void LateUpdate() override;
  bool Found() const;
  std::string TypeName() const override { return "SearchHintHider"; }

 private:
  bool found_ = false;
};

}  // namespace norvane
