#pragma once
// Clears the chosen model when its scene starts, so a mode scene opened again
// begins without a TV.
#include <string>

#include "platform/engine/object.hpp"

namespace norvane {

class TVResetter : public engine::Component {
 public:
  void Start() override;
  std::string TypeName() const override { return "TVResetter"; }
};

}  // namespace norvane
