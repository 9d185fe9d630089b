#pragma once
// The TV holder: shows the chosen model under its own scene object and poses
// it for the chosen placement. One sits under every image target of the
// marker scene (the content the marker's tracker activates), one is the
// markerless TV holder, one the portal's TV.
//
// At creation it clears the chosen model (every scene that holds one starts
// without a TV), subscribes to model and placement changes (and, in Marker
// mode, to marker detections) and deactivates its own object until something
// shows it. The subscriptions stay while the object is inactive, so the
// instance is always the current model, posed for the current placement.
//
// Marker mode, both placements: the instance is turned (90, 0, 0) so its
// back lies on the marker plane, and moved so that the reference point lands
// on the marker's origin: the wall-mount point "Vesa" when hanging, the
// standing point "Pivot" (or the template origin without one) when standing.
// While a live TV is posed this way, TrackingController::IsOneOrMoreTVEnabled
// is true.
#include <string>

#include "core/catalogue.hpp"
#include "core/game_state_manager.hpp"
#include "platform/engine/event.hpp"
#include "platform/engine/object.hpp"

namespace norvane {

class TVSceneController final : public engine::Component {
 public:
  // The game state manager's current placement.
  TVPlacement placement() const;

  // Handler of TVModelChanged: destroys the previous instance, then
  // instantiates `TV`'s template (none: only clears).
  void ModelChanged(const TVModel* TV);
  // Handler of TVPlacementChanged: the argument is ignored, the manager's
  // placement is read.
  void HandlePlace(TVPlacement obj);
  // Handler of OnTrackingFound (Marker mode): re-poses, partner ignored.
  void HandlePlaceForTracking(PartnerID id);
  // Whether this holder currently has a live TV instance.
  bool GetTVState() const;

  // The current instance's root, or none.
  engine::Transform* CurrentTV() const { return TV.Get(); }
  // The model the current instance was made from, none without one.
  const TVModel* CurrentModel() const { return TV ? model_ : nullptr; }

  void Awake() override;
  void OnDestroy() override;
  std::string TypeName() const override { return "TVSceneController"; }
  std::string Describe() const override;

 private:
  engine::Ref<engine::Transform> TV;
  engine::Ref<engine::Transform> TV_Vesa;
  engine::Ref<engine::Transform> TV_Pivot;
  engine::Ref<GameStateManager> gameStateManager;
  const TVModel* model_ = nullptr;
  engine::Connection placementChanged_;
  engine::Connection modelChanged_;
  engine::Connection trackingFound_;
};

}  // namespace norvane
