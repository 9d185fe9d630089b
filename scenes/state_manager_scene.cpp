// "StateManagerScene": the game state manager with the catalogue.
#include "core/game_state_manager.hpp"
#include "scenes/scenes.hpp"

namespace norvane::scenes {

void BuildStateManagerScene(engine::Scene& s, const SceneData& d) {
  engine::GameObject::CreateIn(s, "GameStateManager").AddComponent<GameStateManager>(d.catalogue, d.analytics);
}

}  // namespace norvane::scenes
