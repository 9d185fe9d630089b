#pragma once
// Keeping the marker engine running, or shutting it down, with the scenes
// that need it.
#include <string>

#include "platform/engine/object.hpp"

namespace norvane {

// When its scene starts, in every mode: initialise the marker engine if it
// is not, report and enable its camera.
class VuforiaInitializerForStartScene : public engine::Component {
 public:
  void Start() override;
  std::string TypeName() const override { return "VuforiaInitializerForStartScene"; }
};

// When its scene goes: shut the marker engine down.
class Vuforiacontroller : public engine::Component {
 public:
  void OnDestroy() override;
  std::string TypeName() const override { return "Vuforiacontroller"; }
};

}  // namespace norvane
