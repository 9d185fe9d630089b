#include "platform/render/gl_context.hpp"

#include <SDL.h>
#include <epoxy/egl.h>

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "platform/render/gl_backend.hpp"

namespace engine {

namespace {

static_assert(std::is_same_v<EGLint, int>, "a request's lists are handed to EGL as they are");

// The context current on this thread, so repeated calls skip the switch.
thread_local GlContext* tCurrent = nullptr;

class EglContext final : public GlContext {
 public:
  static SurfacelessRequest Needed() {
    return {{EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE},
            {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
             EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE}};
  }
  explicit EglContext(const SurfacelessRequest& request) {
    display_ = Display();
    EGLint n = 0;
    const EGLint* cfgAttrs = request.config.data();
    EGLConfig cfg = nullptr;
    if (!eglChooseConfig(display_, cfgAttrs, &cfg, 1, &n))
      throw GlUnavailable("EGL: eglChooseConfig failed (error 0x" + Hex(eglGetError()) + ")");
    // No config that renders OpenGL: a surfaceless context may still be
    // made without one (EGL_KHR_no_config_context), so it is tried.
    if (n < 1) cfg = nullptr;
    if (!eglBindAPI(EGL_OPENGL_API)) throw GlUnavailable("EGL: eglBindAPI(EGL_OPENGL_API) failed");
    context_ = eglCreateContext(display_, cfg, EGL_NO_CONTEXT, request.context.data());
    if (context_ == EGL_NO_CONTEXT)
      throw GlUnavailable("EGL: no OpenGL 3.3 core context (error 0x" + Hex(eglGetError()) + ")");
    try {
      if (request.made) request.made(display_, context_);
      MakeCurrent();
    } catch (...) {
      // Made but unusable: the destructor will not run, so it goes here.
      eglDestroyContext(display_, context_);
      throw;
    }
  }
  ~EglContext() override {
    if (tCurrent == this) {
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      tCurrent = nullptr;
    }
    eglDestroyContext(display_, context_);
  }
  void MakeCurrent() override {
    if (tCurrent == this) return;
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
      throw GlUnavailable("EGL: eglMakeCurrent without a surface failed (error 0x" + Hex(eglGetError()) + ")");
    tCurrent = this;
  }

 private:
  static std::string Hex(EGLint v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", static_cast<unsigned>(v));
    return b;
  }
  // One display for the process: initialising is costly and terminating it
  // would end every other engine's context too.
  static EGLDisplay Display() {
    static EGLDisplay d = [] {
      if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
        throw GlUnavailable("EGL: the surfaceless platform (EGL_MESA_platform_surfaceless) is missing");
      // The client extension form: the core entry point needs a display's
      // version, which there is none of yet.
      EGLDisplay dpy = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      EGLint major = 0, minor = 0;
      if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, &major, &minor))
        throw GlUnavailable("EGL: cannot initialise the surfaceless display (is libgl1-mesa-dri installed?)");
      return dpy;
    }();
    return d;
  }
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
};

class SdlContext final : public GlContext {
 public:
  SdlContext(const std::string& title, int w, int h) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw GlUnavailable(std::string("SDL: ") + SDL_GetError());
    // Without a display SDL falls back to drivers that show nothing: a window
    // nobody can see (and, driven by a person, a run nobody can end).
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      throw GlUnavailable("no display (SDL found only its \"" + std::string(driver ? driver : "none") +
                          "\" video driver; set DISPLAY, or run under xvfb-run)");
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_OPENGL);
    if (!window_) {
      std::string e = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      throw GlUnavailable("SDL: cannot open a window: " + e);
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
      std::string e = SDL_GetError();
      SDL_DestroyWindow(window_);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      throw GlUnavailable("SDL: no OpenGL 3.3 core context: " + e);
    }
    tCurrent = this;
    SDL_GL_SetSwapInterval(0);  // the application paces its frames itself
    ++windows_;
  }
  ~SdlContext() override {
    if (tCurrent == this) tCurrent = nullptr;
    SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // All of SDL (its D-Bus connection goes only with the last subsystem),
    // but only with the last window: another engine's may still be open.
    if (--windows_ == 0) SDL_Quit();
  }
  void MakeCurrent() override {
    if (tCurrent == this) return;
    MakeSdlContextCurrent(window_, context_);
    tCurrent = this;
  }
  void Present(GLuint fbo, GLuint /*color*/, int w, int h) override {
    int ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(window_, &ww, &wh);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, w, h, 0, 0, ww, wh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    SDL_GL_SwapWindow(window_);
  }

 private:
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  static inline int windows_ = 0;  // open windows of this process (main thread)
};

}  // namespace

std::unique_ptr<GlContext> MakeSurfacelessContext() {
  return std::make_unique<EglContext>(EglContext::Needed());
}

std::unique_ptr<GlContext> MakeSurfacelessContext(const SurfacelessRequest& request) {
  // An unended list would be read past its end.
  if (request.config.empty() || request.config.back() != EGL_NONE || request.context.empty() ||
      request.context.back() != EGL_NONE)
    throw GlUnavailable("EGL: an attribute list does not end in EGL_NONE");
  return std::make_unique<EglContext>(request);
}

void MakeSdlContextCurrent(void* window, void* context) {
  if (SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window), static_cast<SDL_GLContext>(context)) != 0)
    throw GlUnavailable(std::string("SDL: cannot make the window's context current: ") + SDL_GetError());
}

std::unique_ptr<GlContext> MakeWindowContext(const std::string& title, int width, int height) {
  return std::make_unique<SdlContext>(title, width, height);
}

}  // namespace engine
