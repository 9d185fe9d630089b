// Test binaries above the platform see the application's layer names, as
// the application sets them at start-up, before any test runs.
#include "core/project_layers.hpp"

namespace {
[[maybe_unused]] const bool kConfigured = [] {
  norvane::ConfigureLayers();
  return true;
}();
}  // namespace
