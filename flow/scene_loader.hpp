#pragma once
// The one scene loader: starts an additive asynchronous load, shows its
// progress on a bar (full to empty), and when the load completes unloads the
// scene the new one replaces. Idle (disabled) between loads.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.hpp"
#include "platform/engine/scene.hpp"
#include "platform/ui/selectable.hpp"

namespace norvane {

class SceneLoader : public engine::Component {
 public:
  // ---- scene data ----
  engine::Ref<engine::Slider> progressBar;  // may be absent

  static SceneLoader* Instance() { return sInstance.Get(); }
  static void SetInstance(SceneLoader* l) { sInstance = l; }

  // Loads without a completion handler and without unloading anything.
  void StartLoading(const std::string& sceneName);
  void StartLoading(const std::string& sceneName, const std::string& unloadingSceneName);
  void StartLoading(const std::string& sceneName, const std::string& unloadingSceneName,
                    std::shared_ptr<engine::AsyncOperation>& operation);

  const std::shared_ptr<engine::AsyncOperation>& CurrentLoading() const { return currentLoading; }
  const std::string& SceneToUnload() const { return sceneToUnload; }

  void Start() override;
  void Update() override;
  std::string TypeName() const override { return "SceneLoader"; }

 private:
  void LoadingStopped(engine::AsyncOperation& op);
  void StartUnloading();

  std::shared_ptr<engine::AsyncOperation> currentLoading;
  std::string sceneToUnload;
  struct Pending {
    engine::AsyncOperation* op;
    engine::Connection connection;
  };
  std::vector<Pending> completions_;
  static inline engine::Ref<SceneLoader> sInstance;
};

}  // namespace norvane
