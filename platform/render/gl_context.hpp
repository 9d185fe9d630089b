#pragma once
// Where the GL backend draws: a context, made current on the calling
// thread. Headless it is EGL's surfaceless platform (no display, no window);
// in a window it is SDL's (gl_context.cpp). In the web build both are a
// WebGL2 context on the page's canvas (gl_context_web.cpp). Each throws
// GlUnavailable, saying what failed, when it cannot be made, and leaves
// nothing half-made behind.
#include <epoxy/gl.h>

#include <functional>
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
  // Called with the display and the context once it is made, before it is
  // made current here: a test binds it on another thread first, where EGL
  // refuses to make it current (a context is current on one thread at a
  // time), to see the half-made context reported and destroyed.
  std::function<void(void* display, void* context)> made;
};
std::unique_ptr<GlContext> MakeSurfacelessContext(const SurfacelessRequest& request);
std::unique_ptr<GlContext> MakeWindowContext(const std::string& title, int width, int height);
// Makes an SDL window's GL context current (an SDL_Window*, an
// SDL_GLContext), as the window context does; throws GlUnavailable with
// SDL's words when SDL refuses (say, for a window made without OpenGL).
void MakeSdlContextCurrent(void* window, void* context);

}  // namespace engine
