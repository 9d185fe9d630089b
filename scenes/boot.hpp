#pragma once
// Bringing the application up: registers its scenes and loads the first one,
// as the phone does at launch.
#include <string>

#include "platform/engine/engine.hpp"

namespace norvane::scenes {

struct BootOptions {
  std::string assetsDir;
  std::string dataDir;
  std::string device;  // profile name or file; empty: the default profile
  std::string room;    // room name or file; empty: the default room
};

inline constexpr const char* kDefaultDevice = "android";

// The file of a device profile: a plain name is looked up in
// <assets>/devices/<name>.json, anything else is a path.
std::string ResolveDeviceProfile(const std::string& assetsDir, const std::string& device);

// Throws std::runtime_error with a message naming the file and field when the
// device profile or the application's data cannot be used.
void Boot(engine::Engine& engine, const BootOptions& opts);

}  // namespace norvane::scenes
