/*
 * Carries a scene load through to the unloading of the scene it replaces. StartLoading stores the
 * operation and the name to unload and enables the component, so Update moves the bar; completion
 * reaches LoadingStopped, which disables it again, drops the handler and calls StartUnloading.
 */
#include "flow/scene_loader.hpp"

#include <algorithm>

#include "platform/engine/engine.hpp"

namespace norvane {

void SceneLoader::Start() {
  if (!Instance()) {
    SetInstance(this);
  } else {
    // A second loader removes its own object and leaves the registered one in place.
    engine::GameObject::Destroy(&gameObject());
  }
  SetEnabled(false);
}

void SceneLoader::StartLoading(const std::string& sceneName) {
  currentLoading = engine::Engine::Current().Scenes().LoadSceneAsync(sceneName);
  SetEnabled(true);
}

void SceneLoader::StartLoading(const std::string& sceneName, const std::string& unloadingSceneName) {
  std::shared_ptr<engine::AsyncOperation> op;
  StartLoading(sceneName, unloadingSceneName, op);
}

void SceneLoader::StartLoading(const std::string& sceneName, const std::string& unloadingSceneName,
                               std::shared_ptr<engine::AsyncOperation>& operation) {
  sceneToUnload = unloadingSceneName;
  currentLoading = engine::Engine::Current().Scenes().LoadSceneAsync(sceneName);
  operation = currentLoading;
  if (currentLoading) {
    engine::AsyncOperation* op = currentLoading.get();
    // The raw pointer only identifies this entry when LoadingStopped looks for it; currentLoading
    // holds the operation itself.
    completions_.push_back(
        Pending{op, Subscribe(currentLoading->Completed, [this](engine::AsyncOperation& o) { LoadingStopped(o); })});
  }
  SetEnabled(true);
}

void SceneLoader::Update() {
  // The bar runs backwards: progress 0.25 shows 0.75, and having no load counts as finished,
  // showing 0.
  if (auto* bar = progressBar.Get()) bar->SetValue(1.0f - (currentLoading ? currentLoading->Progress() : 1.0f));
}

void SceneLoader::LoadingStopped(engine::AsyncOperation& /*op*/) {
  SetEnabled(false);
  // The handler is taken off the load being shown, which is the one that
  // completed as long as loads do not overlap.
  auto it = std::find_if(completions_.begin(), completions_.end(),
                         [&](const Pending& p) { return currentLoading && p.op == currentLoading.get(); });
  if (it != completions_.end()) {
    it->connection.Disconnect();
    completions_.erase(it);
  }
  StartUnloading();
}

void SceneLoader::StartUnloading() {
  if (sceneToUnload.empty()) return;
  engine::Engine::Current().Scenes().UnloadSceneAsync(sceneToUnload);
  // Cleared so that a later completion does not unload the same scene again.
  sceneToUnload.clear();
}

}  // namespace norvane
