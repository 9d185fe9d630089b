#pragma once
// Scenes: a registry of named builders, additive asynchronous loading and
// unloading, the active scene and a persistent scene for objects kept alive
// across loads.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/event.hpp"
#include "platform/engine/object.hpp"

namespace engine {

class Scene {
 public:
  Scene(std::string name, int handle) : name_(std::move(name)), handle_(handle) {}
  const std::string& Name() const { return name_; }
  int Handle() const { return handle_; }
  bool IsLoaded() const { return loaded_; }
  bool IsUnloading() const { return unloading_; }
  std::vector<GameObject*> Roots() const;

 private:
  friend class GameObject;
  friend class SceneManager;
  friend class Transform;
  std::string name_;
  int handle_;
  bool loaded_ = false;
  bool live_ = false;  // lifecycle callbacks are delivered
  bool unloading_ = false;
  bool tearingDown_ = false;  // roots leave all at once
  std::vector<std::shared_ptr<GameObject>> roots_;
};

// A pending scene load or unload.
class AsyncOperation {
 public:
  float Progress() const { return progress_; }
  bool IsDone() const { return done_; }
  const std::string& SceneName() const { return scene_; }
  // Raised once on the main thread when the operation completes.
  Event<AsyncOperation&> Completed;

 private:
  friend class SceneManager;
  std::string scene_;
  bool unload_ = false;
  int framesLeft_ = 0;
  int framesTotal_ = 1;
  float progress_ = 0;
  bool done_ = false;
};

using SceneBuilder = std::function<void(Scene&)>;

class SceneManager {
 public:
  static constexpr const char* kPersistentSceneName = "DontDestroyOnLoad";

  SceneManager();
  ~SceneManager();

  // Registers a builder under a scene name; a load takes `loadFrames` frames.
  void Register(const std::string& name, SceneBuilder builder, int loadFrames = 4);
  bool IsRegistered(const std::string& name) const;

  // Builds a scene at once (the first scene of a run, tests).
  Scene* LoadScene(const std::string& name);
  // Additive asynchronous load; none (and an error in the log) for a name that
  // is not registered.
  std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
  // Asynchronous unload; none and no effect for a scene that is not loaded.
  std::shared_ptr<AsyncOperation> UnloadSceneAsync(const std::string& name);

  Scene* GetActiveScene() const { return active_; }
  // Where new root objects go: the scene being built, else the active one.
  Scene* CreationScene() const;
  bool SetActiveScene(const std::string& name);
  Scene* GetSceneByName(const std::string& name) const;  // first loaded one
  bool IsLoaded(const std::string& name) const { return GetSceneByName(name) != nullptr; }
  std::vector<Scene*> LoadedScenes() const;  // load order, persistent scene last
  Scene& Persistent() { return *persistent_; }
  // Keeps a root object alive across scene loads.
  void DontDestroyOnLoad(GameObject& go);

  // First active, enabled component of type T among the loaded scenes.
  template <class T>
  T* FindFirstObjectByType(bool includeInactive = false) const {
    for (Scene* s : LoadedScenes())
      for (GameObject* r : s->Roots())
        for (T* t : r->GetComponentsInChildren<T>(includeInactive))
          if (includeInactive || t->Enabled()) return t;
    return nullptr;
  }
  GameObject* FindObject(const std::string& name) const;  // active objects only

  // Frame step: advances pending operations.
  void Tick();
  std::size_t PendingOperations() const { return ops_.size(); }

 private:
  struct Entry {
    SceneBuilder builder;
    int loadFrames;
  };
  Scene* Build(const std::string& name);
  void Unload(Scene* s);

  std::map<std::string, Entry> registry_;
  std::vector<std::unique_ptr<Scene>> scenes_;
  std::unique_ptr<Scene> persistent_;
  Scene* active_ = nullptr;
  Scene* building_ = nullptr;
  int nextHandle_ = 1;
  std::vector<std::shared_ptr<AsyncOperation>> ops_;
};

}  // namespace engine
