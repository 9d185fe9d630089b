/*
 * Ties each scene name to the function that builds it and to its load time in frames. The scene
 * manager receives a callback per name, and the scene's contents are made when that callback runs,
 * from data shared by all of them.
 */
#include "scenes/scenes.hpp"

#include "ar/tv/tv_template_behaviours.hpp"

namespace norvane::scenes {

void RegisterScenes(engine::SceneManager& sm, std::shared_ptr<const SceneData> d) {
  // Every TV instance the scenes make carries its placement behaviours.
  InstallTVTemplateBehaviours();
  // The callback outlives this call, so it copies the builder pointer and the shared pointer; the
  // copy keeps the data alive for later loads.
  auto reg = [&](const char* name, void (*build)(engine::Scene&, const SceneData&), int frames) {
    sm.Register(
        name, [d, build](engine::Scene& s) { build(s, *d); }, frames);
  };
  reg("LoadingScene", BuildLoadingScene, 1);
  reg("StateManagerScene", BuildStateManagerScene, kStateManagerLoadFrames);
  reg("StartMenuScene", BuildStartMenuScene, kStartMenuLoadFrames);
  reg("MarkerScene", BuildMarkerScene, kARSceneLoadFrames);
  reg("MarkerlessScene", BuildMarkerlessScene, kARSceneLoadFrames);
  reg("PortalMarkerlessScene", BuildPortalScene, kARSceneLoadFrames);
  reg("IncompatibleScene", BuildIncompatibleScene, kIncompatibleLoadFrames);
}

}  // namespace norvane::scenes
