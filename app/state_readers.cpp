/*
 * Publishes game-state values under fixed names, as JSON that the runner can look up while a
 * scenario runs. Except for Mode, the readers go through FromManager, which looks for the
 * GameStateManager again on each read instead of keeping a pointer to it.
 */
#include "app/state_readers.hpp"

#include "app/runner.hpp"
#include "core/game_state_manager.hpp"
#include "platform/engine/engine.hpp"

namespace norvane::app {

namespace {
// The manager in the loaded scenes; never created on demand by a reader.
GameStateManager* Manager() {
  // Engine::Current() is reached only when there is an engine; without one the read ends as "no
  // value".
  if (!engine::Engine::HasCurrent()) return nullptr;
  return engine::Engine::Current().Scenes().FindFirstObjectByType<GameStateManager>();
}

template <class F>
Runner::StateReader FromManager(F f) {
  // The reader holds its own copy of f. An empty optional means there is no manager, while a JSON
  // null means there is one but nothing is set.
  return [f]() -> std::optional<nlohmann::json> {
    GameStateManager* m = Manager();
    if (!m) return std::nullopt;
    return f(*m);
  };
}
}  // namespace

void RegisterStateReaders() {
  // Mode is asked of the class, so this reader answers even with no manager in the scenes.
  Runner::AddStateReader("Mode", [] { return std::optional<nlohmann::json>(ToString(GameStateManager::Mode())); });
  Runner::AddStateReader("CurrentTvDescription", FromManager([](GameStateManager& m) {
                           const TVDescription* d = m.CurrentTvDescription();
                           return d ? nlohmann::json(d->Name) : nlohmann::json(nullptr);
                         }));
  Runner::AddStateReader("SelectedModel", FromManager([](GameStateManager& m) {
                           const TVModel* s = m.SelectedModel();
                           return s ? nlohmann::json(s->Diagonal) : nlohmann::json(nullptr);
                         }));
  Runner::AddStateReader("PlacementMode",
                         FromManager([](GameStateManager& m) { return nlohmann::json(ToString(m.PlacementMode())); }));
  Runner::AddStateReader("ArRuntime",
                         FromManager([](GameStateManager& m) { return nlohmann::json(ToString(m.ArRuntime())); }));
  Runner::AddStateReader("CurrentPartner",
                         FromManager([](GameStateManager& m) { return nlohmann::json(ToString(m.CurrentPartner)); }));
  Runner::AddStateReader("ShowSalePoints",
                         FromManager([](GameStateManager& m) { return nlohmann::json(m.ShowSalePoints); }));
}

}  // namespace norvane::app
