#pragma once
// Keeps one marker's sale-point labels matching the TV on screen. The
// labels are rebuilt for the chosen line and diagonal whenever what they
// describe or where they stand may have changed: a new model, a new
// placement (the TV moves to its other reference point), or the marker
// found again (its pose is fresh). The rebuild waits for a frame on which
// the TV is shown, so the anchor is read off a posed TV; the labels hide
// with the TV while the marker is lost.
//
// Every frame the labels are shown they are laid out in the camera's view
// as a column beside the TV: on its left while there is room on screen, on
// its right when only that side has room, above it when neither side has
// (a big TV seen from near, the phone upright), each leader line starting
// on the TV's edge that faces its label. The column is kept within the view
// and clear of the screen's top and bottom panels, so the labels show
// whenever the TV does; seen from so near that the column would not fit
// the view, the cards are drawn smaller until it does.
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
  // The screen's canvas whose panels the labels keep clear of: the bands
  // its opaque panels take at the top and at the bottom of the screen, and
  // the strips those between take along its sides.
  engine::Ref<engine::GameObject> screenPanels;

  // Where the leader lines start on a TV: the panel's left edge, three
  // quarters up, on its front face (in the TV's frame, whatever its pose).
  static engine::Vec3 AnchorOn(const engine::Transform& tv);
  // How far (metres) the TV's anchor may drift from the labels' before they
  // are built again.
  static constexpr float kAnchorSlack = 0.005f;

  enum class Side { Left, Right, Above };
  // The gap between labels and to the TV and the screen's edges (a fraction
  // of the view's height).
  static constexpr float kGap = 0.015f;
  // How much nearer the camera than the TV's front the labels stand
  // (metres), so that their cards are drawn over the TV where they meet it.
  static constexpr float kPull = 0.3f;

  bool Pending() const { return dirty_; }
  Side LaidOut() const { return side_; }
  int Rebuilds() const { return rebuilds_; }

  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;
  std::string TypeName() const override { return "TVSalePoints"; }
  std::string Describe() const override;

 private:
  void Rebuild(TVSceneController& h, SalePointSpawner& s);
  void LayOut(const engine::Transform& tv, SalePointSpawner& s);

  Side side_ = Side::Left;
  // The factor the cards of the last rebuild are drawn at (1: as made).
  float shrink_ = 1.0f;
  bool dirty_ = true;
  int rebuilds_ = 0;
  engine::Connection model_, placement_, found_;
};

}  // namespace norvane
