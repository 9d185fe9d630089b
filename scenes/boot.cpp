#include "scenes/boot.hpp"

#include "platform/engine/log.hpp"

namespace norvane::scenes {

void Boot(engine::Engine& engine, const BootOptions& /*opts*/) {
  auto& sm = engine.Scenes();
  sm.Register("LoadingScene", [](engine::Scene& s) { engine::GameObject::CreateIn(s, "LoadingPanel"); });
  sm.LoadScene("LoadingScene");
}

}  // namespace norvane::scenes
