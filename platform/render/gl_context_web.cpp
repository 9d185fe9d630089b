// Where the GL backend draws in the web build: a WebGL2 context on the
// page's canvas. The application's main runs on a worker of its own, and
// the page hands the canvas over to that worker as an OffscreenCanvas when
// it starts, so the context is made there and every GL call stays on that
// thread, as on the desktop. The backend draws into framebuffer objects as
// it does headless; presenting copies the screen target into the canvas,
// which the browser shows whenever the worker gives its thread back.
#include <emscripten/html5.h>

#include <string>

#include "platform/render/gl_backend.hpp"
#include "platform/render/gl_context.hpp"

namespace engine {

namespace {

// The page's canvas; its element id is "canvas" (web/index.html).
constexpr const char* kCanvas = "#canvas";

thread_local GlContext* tCurrent = nullptr;

class WebGlContext final : public GlContext {
 public:
  WebGlContext() {
    EmscriptenWebGLContextAttributes a;
    emscripten_webgl_init_context_attributes(&a);
    a.majorVersion = 2;
    a.minorVersion = 0;
    // With alpha, premultiplied: the page may lay the canvas over the phone
    // camera's own picture, which then shows wherever the screen is left
    // clear. The backend's blending already keeps colours premultiplied.
    a.alpha = EM_TRUE;
    a.premultipliedAlpha = EM_TRUE;
    // Depth and stencil live in the backend's own targets; the canvas only
    // receives the finished screen, and a copy cannot go into a
    // multisampled buffer.
    a.depth = EM_FALSE;
    a.stencil = EM_FALSE;
    a.antialias = EM_FALSE;
    a.preserveDrawingBuffer = EM_FALSE;
    a.proxyContextToMainThread = EMSCRIPTEN_WEBGL_CONTEXT_PROXY_DISALLOW;
    handle_ = emscripten_webgl_create_context(kCanvas, &a);
    if (handle_ <= 0)
      throw GlUnavailable("WebGL2: no context on the page's canvas \"" + std::string(kCanvas) + "\" (result " +
                          std::to_string(static_cast<long>(handle_)) +
                          "; the browser may lack WebGL2, or the page did not hand its canvas to the application)");
    try {
      MakeCurrent();
    } catch (...) {
      emscripten_webgl_destroy_context(handle_);
      throw;
    }
  }
  ~WebGlContext() override {
    if (tCurrent == this) {
      emscripten_webgl_make_context_current(0);
      tCurrent = nullptr;
    }
    emscripten_webgl_destroy_context(handle_);
  }
  void MakeCurrent() override {
    if (tCurrent == this) return;
    if (emscripten_webgl_make_context_current(handle_) != EMSCRIPTEN_RESULT_SUCCESS)
      throw GlUnavailable("WebGL2: cannot make the canvas's context current on this thread");
    tCurrent = this;
  }
  // The canvas takes the screen target's size, pixel for pixel; the page's
  // style scales it to the window.
  void Present(GLuint fbo, int w, int h) override {
    if (w != width_ || h != height_) {
      emscripten_set_canvas_element_size(kCanvas, w, h);
      width_ = w;
      height_ = h;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }

 private:
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle_ = 0;
  int width_ = 0, height_ = 0;
};

}  // namespace

// The page has no window of its own and draws the same way with or without
// one: both are the canvas.
std::unique_ptr<GlContext> MakeSurfacelessContext() {
  return std::make_unique<WebGlContext>();
}

std::unique_ptr<GlContext> MakeWindowContext(const std::string& /*title*/, int /*width*/, int /*height*/) {
  return std::make_unique<WebGlContext>();
}

}  // namespace engine
