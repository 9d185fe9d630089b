#pragma once
// Where the GL backend draws: a context, made current on the calling
// thread. Headless it is EGL's surfaceless platform (no display, no window);
// in a window it is SDL's (gl_context.cpp). In the web build both are a
// WebGL2 context on the page's canvas (gl_context_web.cpp). Each throws
// GlUnavailable, saying what failed, when it cannot be made, and leaves
// nothing half-made behind.
#include <epoxy/gl.h>

#include <memory>
#include <string>
#include <vector>

namespace engine {

class GlContext {
 public:
  virtual ~GlContext() = default;
  virtual void MakeCurrent() = 0;
  // Shows `color`, the colour texture of `fbo` (w x h), in the window or the
  // page's canvas; headless: nothing. The backend sets its state afresh
  // afterwards.
  virtual void Present(GLuint /*fbo*/, GLuint /*color*/, int /*w*/, int /*h*/) {}
};

std::unique_ptr<GlContext> MakeSurfacelessContext();
// The same with the config and context attributes EGL is asked for (lists
// of EGL attribute, value pairs ending in EGL_NONE) in place of the ones the
// backend needs: what tests use to have EGL refuse each step.
struct SurfacelessRequest {
  std::vector<int> config;
  std::vector<int> context;
};
std::unique_ptr<GlContext> MakeSurfacelessContext(const SurfacelessRequest& request);
std::unique_ptr<GlContext> MakeWindowContext(const std::string& title, int width, int height);

}  // namespace engine
