// The GL entry points of the web build. The page runs the application on
// the null backend: scenarios, menus and modes play without pictures, as the
// desktop's scenario runs do. A run that asks for pictures is told plainly
// that this build cannot draw.
#include "platform/render/gl_backend.hpp"

namespace engine {

namespace {
[[noreturn]] void NoDrawing() {
  throw GlUnavailable("this web build draws nothing yet (WebGL2 drawing is not built in)");
}
}  // namespace

std::unique_ptr<RenderBackend> CreateHeadlessGlBackend() { NoDrawing(); }

std::unique_ptr<RenderBackend> CreateWindowGlBackend(const std::string&, int, int) { NoDrawing(); }

bool MakeGlContextCurrent(RenderBackend&) { return false; }

unsigned GlFramebufferOf(RenderBackend&, RenderTexture&) { return 0; }

}  // namespace engine
