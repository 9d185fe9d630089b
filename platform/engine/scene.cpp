/*
 * Keeps loaded scenes in a list beside one persistent scene, and creates and removes them by name.
 * Register stores a builder; Build runs it and then activates the objects it made, either at once
 * through LoadScene or from Tick when a queued load runs out of frames. Unloads are queued too, so
 * pending operations advance only when Tick is called. Scenes hold their roots through shared
 * pointers, and building_ and active_ steer what CreationScene returns.
 */
#include "platform/engine/scene.hpp"

#include <algorithm>

#include "platform/engine/engine.hpp"
#include "platform/engine/engine_internal.hpp"
#include "platform/engine/log.hpp"

namespace engine {

// Returns a snapshot, so a caller can destroy roots while walking it even if roots_ changes
// meanwhile.
std::vector<GameObject*> Scene::Roots() const {
  std::vector<GameObject*> out;
  for (const auto& r : roots_)
    if (!r->IsDestroyed()) out.push_back(r.get());
  return out;
}

SceneManager::SceneManager() {
  // Kept outside scenes_, so UnloadSceneAsync cannot find it.
  persistent_ = std::make_unique<Scene>(kPersistentSceneName, 0);
  persistent_->loaded_ = true;
  persistent_->live_ = true;
  // Objects made before any scene is loaded (tests, tools) go here.
  auto untitled = std::make_unique<Scene>("Untitled", nextHandle_++);
  untitled->loaded_ = true;
  untitled->live_ = true;
  active_ = untitled.get();
  scenes_.push_back(std::move(untitled));
}

SceneManager::~SceneManager() {
  // Destroy objects while the manager still exists: destruction callbacks may
  // look things up in the loaded scenes.
  for (auto& s : scenes_) {
    s->tearingDown_ = true;
    for (GameObject* r : s->Roots()) GameObject::DestroyImmediate(r);
  }
  persistent_->tearingDown_ = true;
  for (GameObject* r : persistent_->Roots()) GameObject::DestroyImmediate(r);
}

void SceneManager::Register(const std::string& name, SceneBuilder builder, int loadFrames) {
  // Registering a name again replaces its entry. A frame count of zero or less becomes 1, so the
  // load completes on the next Tick.
  registry_[name] = Entry{std::move(builder), std::max(1, loadFrames)};
}

bool SceneManager::IsRegistered(const std::string& name) const {
  return registry_.count(name) > 0;
}

Scene* SceneManager::Build(const std::string& name) {
  auto it = registry_.find(name);
  if (it == registry_.end()) return nullptr;
  auto scene = std::make_unique<Scene>(name, nextHandle_++);
  Scene* s = scene.get();
  scenes_.push_back(std::move(scene));
  // Saved because a builder may itself load a scene; the outer scene must then become the creation
  // target again, also when the inner builder throws.
  Scene* outer = building_;
  building_ = s;
  try {
    if (it->second.builder) it->second.builder(*s);
  } catch (...) {
    building_ = outer;
    throw;
  }
  building_ = outer;
  s->loaded_ = true;
  // The scene goes live only after its builder has returned, so ActivateTree runs on finished
  // trees.
  s->live_ = true;
  for (GameObject* r : s->Roots()) detail::ActivateTree(*r);
  return s;
}

Scene* SceneManager::LoadScene(const std::string& name) {
  if (!IsRegistered(name)) {
    Log::Error("Scene '" + name + "' couldn't be loaded because it is not registered");
    return nullptr;
  }
  // An empty placeholder scene gives way to the first real one.
  if (active_ && active_->name_ == "Untitled" && active_->Roots().empty()) {
    Scene* placeholder = active_;
    // Cleared so that it does not dangle after the erase and the new scene becomes active below.
    // When another scene is already active, it stays so and the load is additive.
    active_ = nullptr;
    scenes_.erase(std::remove_if(scenes_.begin(), scenes_.end(), [&](const auto& p) { return p.get() == placeholder; }),
                  scenes_.end());
  }
  Scene* s = Build(name);
  if (!active_) active_ = s;
  return s;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
  auto it = registry_.find(name);
  if (it == registry_.end()) {
    Log::Error("Scene '" + name + "' couldn't be loaded because it is not registered");
    return nullptr;
  }
  auto op = std::make_shared<AsyncOperation>();
  op->scene_ = name;
  // The frame count is fixed here, while Build looks up the builder when the load completes.
  op->framesTotal_ = it->second.loadFrames;
  op->framesLeft_ = it->second.loadFrames;
  ops_.push_back(op);
  return op;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(const std::string& name) {
  for (auto& s : scenes_) {
    // Skipping scenes already marked lets a repeated request pick the next loaded scene of the
    // same name, or return null when none is left.
    if (s->name_ == name && s->loaded_ && !s->unloading_) {
      s->unloading_ = true;
      auto op = std::make_shared<AsyncOperation>();
      op->scene_ = name;
      op->unload_ = true;
      op->framesTotal_ = 1;
      op->framesLeft_ = 1;
      ops_.push_back(op);
      return op;
    }
  }
  return nullptr;
}

void SceneManager::Unload(Scene* s) {
  s->tearingDown_ = true;
  for (GameObject* r : s->Roots()) GameObject::DestroyImmediate(r);
  // The engine core gets its references before roots_ is cleared, which could otherwise free the
  // objects at once.
  if (Engine::HasCurrent())
    for (auto& r : s->roots_) detail::CoreOf(Engine::Current()).KeepUntilFrameEnd(r);
  s->roots_.clear();
  s->tearingDown_ = false;
  s->loaded_ = false;
  auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](const auto& p) { return p.get() == s; });
  if (it == scenes_.end()) return;
  // Ownership is taken out first, so the erase does not delete the scene `s` still points to.
  std::shared_ptr<Scene> keep(std::move(*it));
  scenes_.erase(it);
  if (Engine::HasCurrent()) detail::CoreOf(Engine::Current()).KeepUntilFrameEnd(keep);
  if (active_ == s) active_ = scenes_.empty() ? nullptr : scenes_.front().get();
}

void SceneManager::Tick() {
  auto ops = ops_;  // completions may start new operations
  for (auto& op : ops) {
    if (op->done_) continue;
    // With framesTotal_ 4, three ticks report 0.25, 0.5 and 0.75, and the fourth does the work.
    if (--op->framesLeft_ > 0) {
      op->progress_ = static_cast<float>(op->framesTotal_ - op->framesLeft_) / static_cast<float>(op->framesTotal_);
      continue;
    }
    if (op->unload_) {
      for (auto& s : scenes_)
        if (s->name_ == op->scene_ && s->unloading_) {
          // Unload erases from scenes_, so the loop must stop right after it.
          Unload(s.get());
          break;
        }
    } else {
      Build(op->scene_);
    }
    op->progress_ = 1.0f;
    op->done_ = true;
    // Removed before the event is raised, so PendingOperations no longer counts it when handlers
    // run.
    ops_.erase(std::remove(ops_.begin(), ops_.end(), op), ops_.end());
    op->Completed.Raise(*op);
  }
}

Scene* SceneManager::CreationScene() const {
  if (building_) return building_;
  if (active_) return active_;
  for (const auto& s : scenes_)
    if (s->loaded_) return s.get();
  return persistent_.get();
}

bool SceneManager::SetActiveScene(const std::string& name) {
  Scene* s = GetSceneByName(name);
  if (!s) return false;
  active_ = s;
  return true;
}

Scene* SceneManager::GetSceneByName(const std::string& name) const {
  for (const auto& s : scenes_)
    if (s->name_ == name && s->loaded_) return s.get();
  if (name == persistent_->name_) return persistent_.get();
  return nullptr;
}

std::vector<Scene*> SceneManager::LoadedScenes() const {
  std::vector<Scene*> out;
  for (const auto& s : scenes_)
    if (s->loaded_) out.push_back(s.get());
  out.push_back(persistent_.get());
  return out;
}

void SceneManager::DontDestroyOnLoad(GameObject& go) {
  GameObject* root = &go.transform().Root()->gameObject();
  Scene* from = root->scene_;
  if (from == persistent_.get()) return;
  // Keeps the root alive between leaving one roots_ list and joining the other.
  std::shared_ptr<GameObject> self = root->shared_from_this();
  if (from) from->roots_.erase(std::remove(from->roots_.begin(), from->roots_.end(), self), from->roots_.end());
  persistent_->roots_.push_back(self);
  root->ForEachInTree([this](GameObject& g) { g.scene_ = persistent_.get(); });
}

GameObject* SceneManager::FindObject(const std::string& name) const {
  for (Scene* s : LoadedScenes())
    for (GameObject* r : s->Roots()) {
      GameObject* found = nullptr;
      // Depth-first, parent before children; an inactive object hides its whole subtree.
      std::function<void(GameObject&)> walk = [&](GameObject& g) {
        if (found || !g.ActiveInHierarchy()) return;
        if (g.Name() == name) {
          found = &g;
          return;
        }
        for (Transform* c : g.transform().Children()) walk(c->gameObject());
      };
      walk(*r);
      if (found) return found;
    }
  return nullptr;
}

}  // namespace engine
