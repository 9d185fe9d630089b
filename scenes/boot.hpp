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
};

// Throws std::runtime_error with a message naming the file and field when the
// device profile or the application's data cannot be used.
void Boot(engine::Engine& engine, const BootOptions& opts);

}  // namespace norvane::scenes
