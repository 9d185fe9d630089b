#pragma once
// Hides one panel (the "find the marker" guide) the first time any marker is
// found; later detections do nothing.
#include <string>

#include "core/catalogue.hpp"
#include "platform/engine/event.hpp"
#include "platform/engine/object.hpp"
#include "ui/screen_hider.hpp"

namespace norvane {

class TrackerFounded : public engine::Component {
 public:
  // ---- scene data ----
  engine::Ref<ScreenHider> Hider;

  void InstanceOnTrackingFound(PartnerID obj);
  bool Triggered() const { return trigger; }

  void Start() override;
  void OnDestroy() override;
  std::string TypeName() const override { return "TrackerFounded"; }

 private:
  bool trigger = false;
  engine::Connection trackingFound_;
};

}  // namespace norvane
