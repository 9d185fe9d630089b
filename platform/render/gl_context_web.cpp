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
#include "platform/render/gl_resources.hpp"
#include "platform/render/gl_shaders.hpp"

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
    // The copy's names go while their context is current.
    if (copy_.Id() && emscripten_webgl_make_context_current(handle_) == EMSCRIPTEN_RESULT_SUCCESS) {
      tCurrent = this;
      copy_.Reset();
      copyVao_.Reset();
    }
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
  // style scales it to the window. The screen goes into it as one drawn
  // triangle that fetches each pixel as it is: the browser's software
  // device copies a framebuffer blit on one thread, a draw on all of them.
  void Present(GLuint /*fbo*/, GLuint color, int w, int h) override {
    if (w != width_ || h != height_) {
      emscripten_set_canvas_element_size(kCanvas, w, h);
      width_ = w;
      height_ = h;
    }
    if (!copy_.Id()) {
      copy_ = gl::LinkProgram(kCopyVS, kCopyFS);
      copyVao_ = gl::MakeVertexArray();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, w, h);
    for (GLenum cap : {GL_SCISSOR_TEST, GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE}) glDisable(cap);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glUseProgram(copy_.Id());
    glBindVertexArray(copyVao_.Id());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, color);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }

 private:
  // One triangle over the whole canvas (from the vertex's index alone),
  // each pixel the screen's pixel at the same place (the sampler is unit 0).
  static constexpr const char* kCopyVS = NV_GLSL_PRELUDE R"(
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";
  static constexpr const char* kCopyFS = NV_GLSL_PRELUDE R"(
uniform sampler2D screen;
out vec4 color;
void main() { color = texelFetch(screen, ivec2(gl_FragCoord.xy), 0); }
)";

  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle_ = 0;
  int width_ = 0, height_ = 0;
  gl::Program copy_;
  gl::VertexArray copyVao_;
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
