#pragma once
// The marker scene's list of TV holders, asked whether any of them shows a TV.
#include <string>
#include <vector>

#include "ar/tv/tv_scene_controller.hpp"
#include "platform/engine/object.hpp"

namespace norvane {

class TVControllerContainer : public engine::Component {
 public:
  // ---- scene data ----
  std::vector<engine::Ref<TVSceneController>> tvSceneControllers;

  // Asks every holder, in order and without stopping early; a holder whose
  // own component is disabled counts as holding no TV (its object's active
  // state does not matter).
  bool IsOneOrMoreTVEnabled();

  std::string TypeName() const override { return "TVControllerContainer"; }

 private:
  bool isOneOrMoreTVEnabled = false;
};

}  // namespace norvane
