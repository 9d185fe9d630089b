/*
 * Works out its answer afresh on each call, skipping empty references, so no earlier result
 * carries over.
 */
#include "ar/marker/tv_controller_container.hpp"

namespace norvane {

bool TVControllerContainer::IsOneOrMoreTVEnabled() {
  isOneOrMoreTVEnabled = false;
  for (const engine::Ref<TVSceneController>& ref : tvSceneControllers) {
    TVSceneController* c = ref.Get();
    if (c && c->Enabled()) isOneOrMoreTVEnabled = isOneOrMoreTVEnabled || c->GetTVState();
  }
  return isOneOrMoreTVEnabled;
}

}  // namespace norvane
