#pragma once
// The application's seven scenes, each built in code from data and
// registered under its name.
#include <memory>

#include "core/catalogue.hpp"
#include "platform/engine/scene.hpp"
#include "platform/services/analytics_client.hpp"
#include "platform/services/device.hpp"

namespace norvane::scenes {

struct SceneData {
  std::shared_ptr<const TVConfigs> catalogue;
  std::shared_ptr<platform::AnalyticsClient> analytics;
  platform::DeviceProfile device;
};

// Frames each scene takes to load, as on a phone.
inline constexpr int kStateManagerLoadFrames = 3;
inline constexpr int kStartMenuLoadFrames = 8;
inline constexpr int kARSceneLoadFrames = 12;
inline constexpr int kIncompatibleLoadFrames = 4;
// How long the loading panel takes to fade out.
inline constexpr float kLoadingPanelAnimTime = 0.5f;

void BuildLoadingScene(engine::Scene& s, const SceneData& d);
void BuildStateManagerScene(engine::Scene& s, const SceneData& d);
void BuildStartMenuScene(engine::Scene& s, const SceneData& d);
void BuildMarkerScene(engine::Scene& s, const SceneData& d);
void BuildMarkerlessScene(engine::Scene& s, const SceneData& d);
void BuildPortalScene(engine::Scene& s, const SceneData& d);
void BuildIncompatibleScene(engine::Scene& s, const SceneData& d);

// Registers all seven under their names.
void RegisterScenes(engine::SceneManager& sm, std::shared_ptr<const SceneData> d);

}  // namespace norvane::scenes
