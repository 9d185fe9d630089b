#pragma once
// Keeps one marker's sale-point labels matching the TV on screen. The
// labels are rebuilt for the chosen line and diagonal whenever what they
// describe or where they stand may have changed: a new model, a new
// placement (the TV moves to its other reference point), or the marker
// found again (its pose is fresh). The rebuild waits for a frame on which
// the TV is shown, so the anchor is read off a posed TV; the labels hide
// with the TV while the marker is lost.
#include <string>

#include "ar/marker/sale_point_spawner.hpp"
#include "ar/tv/tv_scene_controller.hpp"
#include "platform/engine/event.hpp"
#include "platform/engine/object.hpp"

namespace norvane {

class TVSalePoints : public engine::Component {
 public:
  // ---- scene data ----
  engine::Ref<SalePointSpawner> spawner;
  engine::Ref<TVSceneController> holder;
  // Shown only while the holder is: the parent of the spawner's container.
  engine::Ref<engine::GameObject> labels;

  // Where the leader lines start on a TV: the panel's left edge, three
  // quarters up, on its front face (in the TV's frame, whatever its pose).
  static engine::Vec3 AnchorOn(const engine::Transform& tv);
  // How far (metres) the TV's anchor may drift from the labels' before they
  // are built again.
  static constexpr float kAnchorSlack = 0.005f;

  bool Pending() const { return dirty_; }
  int Rebuilds() const { return rebuilds_; }

  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;
  std::string TypeName() const override { return "TVSalePoints"; }
  std::string Describe() const override;

 private:
  void Rebuild(TVSceneController& h, SalePointSpawner& s);

  bool dirty_ = true;
  int rebuilds_ = 0;
  engine::Connection model_, placement_, found_;
};

}  // namespace norvane
