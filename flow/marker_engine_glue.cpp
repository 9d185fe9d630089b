/*
 * Ties the marker engine to component lifetimes: one component checks it on start, the other
 * deinitialises it on destruction.
 */
#include "flow/marker_engine_glue.hpp"

#include "core/game_state_manager.hpp"
#include "platform/services/marker_engine.hpp"

namespace norvane {

void VuforiaInitializerForStartScene::Start() {
  CheckMarkerEngine();
}

void Vuforiacontroller::OnDestroy() {
  platform::MarkerEngine::Instance().Deinitialize();
}

}  // namespace norvane
