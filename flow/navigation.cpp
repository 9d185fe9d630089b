/*
 * Small components that change scenes through the shared loader or the engine's scene list. The
 * home button and the start menu's unloading both hang on the scene manager reporting improved
 * tracking: with it the button stays and the menu goes, without it or without a manager the button
 * hides and nothing is unloaded.
 */
#include "flow/navigation.hpp"

#include "flow/application_scene_manager.hpp"
#include "flow/scene_loader.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/input.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/time.hpp"
#include "platform/services/android.hpp"
#include "platform/services/device.hpp"

namespace norvane {

void GoHomeBtnCOntroller::Start() {
  ApplicationSceneManager* a = ApplicationSceneManager::Inst();
  if (!a || !a->IsImprovedTrackingAvaliable()) gameObject().SetActive(false);
}

void GoHomeBtnCOntroller::GoHome() {
  SceneLoader* loader = SceneLoader::Instance();
  if (!loader) {
    engine::Log::Error("[GoHome] No scene loader: cannot go back to the start menu");
    return;
  }
  engine::Scene* own = gameObject().GetScene();
  // With no owning scene the name is empty, and the loader then unloads nothing.
  loader->StartLoading(ApplicationSceneManager::StartMenuScene, own ? own->Name() : std::string());
}

void SceneUnloader::Start() {
  ApplicationSceneManager* a = ApplicationSceneManager::Inst();
  if (a && a->IsImprovedTrackingAvaliable())
    engine::Engine::Current().Scenes().UnloadSceneAsync(ApplicationSceneManager::StartMenuScene);
}

void PortatlSceneActivator::ActivateScene() {
  if (engine::Scene* s = gameObject().GetScene()) engine::Engine::Current().Scenes().SetActiveScene(s->Name());
}

void BackExit::Update() {
  if (engine::Input::GetKeyDown(engine::Key::Escape)) {
    // A press 0.3 s after another finds about 0.2 left and counts as the second; once the timer
    // has run out, a press only rearms it.
    if (timer > 0 && platform::Device::Current().IsAndroid()) platform::ActivityBridge::MoveTaskToBack(true);
    timer = 0.5f;
  }
  timer -= engine::Time::DeltaTime();
}

}  // namespace norvane
