#pragma once
#include <string>

#include "platform/engine/object.hpp"
#include "platform/ui/graphic.hpp"

namespace norvane {

// Shows the Android variant of a notice's text.
class PlatformNotification : public engine::Component {
 public:
  std::string _androidText;
  std::string _iosText;
  engine::Ref<engine::Text> _text;
  void Start() override;
  std::string TypeName() const override { return "PlatformNotification"; }
};

}  // namespace norvane
