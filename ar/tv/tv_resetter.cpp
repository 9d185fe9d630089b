/*
 * Deselects the TV model by setting it to null at Start.
 */
#include "ar/tv/tv_resetter.hpp"

#include "core/game_state_manager.hpp"

namespace norvane {

void TVResetter::Start() {
  GameStateManager::Instance().SetSelectedModel(nullptr);
}

}  // namespace norvane
