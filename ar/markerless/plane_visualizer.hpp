#pragma once
// One diagnostic log line per surface the AR kit has detected, written when
// the surface is attached (and for any surface not logged yet whenever the
// attach event comes again).
#include <cstdint>
#include <unordered_set>

#include "platform/engine/object.hpp"
#include "platform/services/ar_kit.hpp"

namespace norvane {

class PlaneVisualizer : public engine::Component {
 public:
  engine::Ref<platform::ArKitSurface> SurfController;
  engine::Ref<platform::ArKitController> Controller;
  std::unordered_set<std::uint64_t> Surfaces;  // ids already logged

  void Start() override;
  void SurfacesUpdated();
  std::string TypeName() const override { return "PlaneVisualizer"; }
};

}  // namespace norvane
