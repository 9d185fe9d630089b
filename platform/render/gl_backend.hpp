#pragma once
// The OpenGL 3.3 core backend. Headless, it draws with Mesa's software
// renderer through EGL's surfaceless platform into framebuffer objects, the
// same on every machine and with no display. In a window (SDL) the same code
// draws the same frames and shows the screen target scaled into the window.
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/render/backend.hpp"

namespace engine {

class GlUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws GlUnavailable (saying what failed) when no GL 3.3 core context can
// be made.
std::unique_ptr<RenderBackend> CreateHeadlessGlBackend();

// A window of width x height pixels showing the screen target scaled to it.
// Throws GlUnavailable when there is no display or no GL context.
std::unique_ptr<RenderBackend> CreateWindowGlBackend(const std::string& title, int width, int height);

// Makes the backend's context current on this thread (for benchmarks that
// compare it with direct GL in the same context). False for other backends.
bool MakeGlContextCurrent(RenderBackend& backend);
// The framebuffer object behind a render texture in a GL backend (created on
// first use); 0 for other backends.
unsigned GlFramebufferOf(RenderBackend& backend, RenderTexture& target);

}  // namespace engine
