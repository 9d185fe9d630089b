#include "platform/render/gl_backend.hpp"

#include <SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/engine/log.hpp"

namespace engine {

namespace {

using Mat3 = glm::mat3;

Color operator*(Color a, Color b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// ---- contexts -------------------------------------------------------------------

class GlContext {
 public:
  virtual ~GlContext() = default;
  virtual void MakeCurrent() = 0;
  // Shows the colour texture of `fbo` (w x h) in the window; headless: nothing.
  virtual void Present(GLuint /*fbo*/, int /*w*/, int /*h*/) {}
};

// The context current on this thread, so repeated calls skip the switch.
thread_local GlContext* tCurrent = nullptr;

class EglContext final : public GlContext {
 public:
  EglContext() {
    display_ = Display();
    EGLint n = 0;
    const EGLint cfgAttrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig cfg = nullptr;
    if (!eglChooseConfig(display_, cfgAttrs, &cfg, 1, &n) || n < 1) cfg = nullptr;
    if (!eglBindAPI(EGL_OPENGL_API)) throw GlUnavailable("EGL: eglBindAPI(EGL_OPENGL_API) failed");
    const EGLint ctxAttrs[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    context_ = eglCreateContext(display_, cfg, EGL_NO_CONTEXT, ctxAttrs);
    if (context_ == EGL_NO_CONTEXT)
      throw GlUnavailable("EGL: no OpenGL 3.3 core context (error 0x" + Hex(eglGetError()) + ")");
    MakeCurrent();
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
      throw GlUnavailable("EGL: eglMakeCurrent without a surface failed");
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
  }
  ~SdlContext() override {
    if (tCurrent == this) tCurrent = nullptr;
    SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(window_);
    // All of SDL: its D-Bus connection goes only with the last subsystem.
    SDL_Quit();
  }
  void MakeCurrent() override {
    if (tCurrent == this) return;
    SDL_GL_MakeCurrent(window_, context_);
    tCurrent = this;
  }
  void Present(GLuint fbo, int w, int h) override {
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
};

// ---- shaders ----------------------------------------------------------------------

constexpr const char* kMeshVS = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
uniform mat4 uViewProj;
uniform mat4 uModel;
uniform mat3 uNormalMat;
out vec3 vNormal;
out vec2 vUV;
out vec4 vColor;
out vec3 vWorld;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = uNormalMat * aNormal;
  vUV = aUV;
  vColor = aColor;
  gl_Position = uViewProj * w;
}
)";

constexpr const char* kMeshFS = R"(#version 330 core
in vec3 vNormal;
in vec2 vUV;
in vec4 vColor;
in vec3 vWorld;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform int uLit;
uniform int uUseTex;
uniform int uUseEmissionTex;
uniform int uPremultiply;
uniform sampler2D uTex;
uniform sampler2D uEmissionTex;
uniform vec3 uCameraPos;
out vec4 oColor;
const vec3 kToLight = normalize(vec3(0.35, 0.85, -0.4));
void main() {
  vec4 c = uColor * vColor;
  if (uUseTex == 1) c *= texture(uTex, vUV);
  if (uLit == 1) {
    vec3 n = vNormal;
    float len = length(n);
    float diffuse = 1.0;
    if (len > 1e-6) {
      n /= len;
      // Both sides lit: the side facing the camera counts as the front.
      if (dot(n, uCameraPos - vWorld) < 0.0) n = -n;
      diffuse = max(dot(n, kToLight), 0.0);
    }
    c.rgb *= 0.42 + 0.58 * diffuse;
  }
  vec3 e = uEmission;
  if (uUseEmissionTex == 1) e *= texture(uEmissionTex, vUV).rgb;
  c.rgb += e;
  if (uPremultiply == 1) c.rgb *= c.a;
  oColor = c;
}
)";

constexpr const char* kUiVS = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform vec2 uTargetSize;
out vec2 vUV;
out vec4 vColor;
void main() {
  vUV = aUV;
  vColor = aColor;
  gl_Position = vec4(aPos / uTargetSize * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kUiFS = R"(#version 330 core
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 oColor;
void main() { oColor = vColor * texture(uTex, vUV); }
)";

// The camera image: the drawn room as the sensor delivers it, smeared along
// the motion of the exposure and with a little grain.
constexpr const char* kImageVS = R"(#version 330 core
out vec2 vUV;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUV = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kImageFS = R"(#version 330 core
in vec2 vUV;
uniform sampler2D uTex;
uniform float uNoise;
uniform uint uSeed;
out vec4 oColor;
uint Hash(uint x) {
  x ^= x >> 16; x *= 0x7feb352du; x ^= x >> 15; x *= 0x846ca68bu; x ^= x >> 16;
  return x;
}
void main() {
  vec3 c = texture(uTex, vUV).rgb;
  uvec2 p = uvec2(gl_FragCoord.xy);
  uint h = Hash(p.x * 1973u + p.y * 9277u + uSeed * 26699u);
  float n = float(h & 0xffffu) / 65535.0 - 0.5;
  oColor = vec4(clamp(c + vec3(n * uNoise), 0.0, 1.0), 1.0);
}
)";

// The smear of the exposure, at the camera image's own size: the mean of
// `uTaps` samples along the motion.
constexpr const char* kSmearFS = R"(#version 330 core
in vec2 vUV;
uniform sampler2D uTex;
uniform vec2 uBlur;  // in texture units
uniform int uTaps;
out vec4 oColor;
void main() {
  vec3 sum = vec3(0.0);
  for (int i = 0; i < uTaps; ++i) {
    float t = float(i) / float(uTaps - 1) - 0.5;
    sum += texture(uTex, vUV + uBlur * t).rgb;
  }
  oColor = vec4(sum / float(uTaps), 1.0);
}
)";

// The smear is drawn at the camera image's own resolution with a tap about
// every pixel of its length (at most this many), and none at all below half
// a pixel: a still phone pays for one sample a screen pixel.
constexpr int kMaxBlurTaps = 16;
int BlurTaps(Vec2 blurPixels) {
  const float len = glm::length(blurPixels);
  if (!(len >= 0.5f)) return 1;
  return std::clamp(static_cast<int>(std::ceil(len)) + 1, 2, kMaxBlurTaps);
}

GLuint Compile(GLenum type, const char* src) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    throw GlUnavailable(std::string("GL: shader does not compile: ") + log);
  }
  return s;
}

GLuint Link(const char* vs, const char* fs) {
  GLuint v = Compile(GL_VERTEX_SHADER, vs), f = Compile(GL_FRAGMENT_SHADER, fs);
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    throw GlUnavailable(std::string("GL: program does not link: ") + log);
  }
  return p;
}

// ---- geometry -------------------------------------------------------------------

struct Vertex {
  Vec3 position;
  Vec3 normal;
  Vec2 uv;
  Color32 color;
};
static_assert(sizeof(Vertex) == 36);

struct UiVertexGpu {
  Vec2 position;
  Vec2 uv;
  Color32 color;
};
static_assert(sizeof(UiVertexGpu) == sizeof(UIVertex));

// Meshes up to this size are moved into world space on the CPU and drawn
// together with their neighbours of the same look; bigger ones keep a buffer.
constexpr std::size_t kBatchVertexLimit = 600;

GLenum Compare(CompareFunction f) {
  switch (f) {
    case CompareFunction::Never:
      return GL_NEVER;
    case CompareFunction::Equal:
      return GL_EQUAL;
    case CompareFunction::NotEqual:
      return GL_NOTEQUAL;
    case CompareFunction::Less:
      return GL_LESS;
    case CompareFunction::LessEqual:
      return GL_LEQUAL;
    case CompareFunction::Greater:
      return GL_GREATER;
    case CompareFunction::GreaterEqual:
      return GL_GEQUAL;
    case CompareFunction::Always:
      break;
  }
  return GL_ALWAYS;
}

GLenum Op(StencilOp o) {
  switch (o) {
    case StencilOp::Zero:
      return GL_ZERO;
    case StencilOp::Replace:
      return GL_REPLACE;
    case StencilOp::IncrementSaturate:
      return GL_INCR;
    case StencilOp::DecrementSaturate:
      return GL_DECR;
    case StencilOp::Invert:
      return GL_INVERT;
    case StencilOp::Keep:
      break;
  }
  return GL_KEEP;
}

bool Blended(ShaderLook l) {
  return l == ShaderLook::UnlitBlended || l == ShaderLook::LitBlended || l == ShaderLook::Premultiplied ||
         l == ShaderLook::Additive;
}
bool LitLook(ShaderLook l) {
  return l == ShaderLook::Lit || l == ShaderLook::LitBlended;
}

// Everything that decides GL state for a draw; draws with equal keys can be
// merged when their vertices are in world space.
struct DrawKey {
  ShaderLook look = ShaderLook::UnlitColor;
  GLuint texture = 0;
  GLuint emissionTexture = 0;
  Vec3 emission{0};
  StencilState stencil;
  bool colorWrite = true;
  bool depthWrite = true;
  bool lit = false;
  friend bool operator==(const DrawKey&, const DrawKey&) = default;
};

// Consecutive draws issued as one: an item, and for world-space ones the
// range of the staged vertices.
struct Run {
  std::size_t item, first, count;
};

struct DrawItem {
  DrawKey key;
  int queue = 0;
  // World-space vertices in the camera's list, or a mesh buffer with a matrix.
  bool batched = true;
  std::size_t first = 0, count = 0;
  GLuint vao = 0;
  Mat4 model{1.0f};
  Color color{1, 1, 1, 1};
};

// GL state as this backend last set it: a call reaches the driver only when
// it changes something. Whatever else touches GL (presenting to a window,
// a caller given the context) makes it forget, so nothing stale is trusted.
class GlStateCache {
 public:
  // Counts the calls it lets through into `issued`.
  explicit GlStateCache(std::size_t& issued) : issued_(&issued) {}
  void Invalidate() { *this = GlStateCache(*issued_); }

  void Enable(GLenum cap, bool on) {
    int& v = caps_[CapIndex(cap)];
    if (v == (on ? 1 : 0)) return;
    v = on ? 1 : 0;
    ++*issued_;
    on ? glEnable(cap) : glDisable(cap);
  }
  void BlendFunc(GLenum srcRgb, GLenum dstRgb, GLenum srcA, GLenum dstA) {
    const std::array<GLenum, 4> want{srcRgb, dstRgb, srcA, dstA};
    if (blendKnown_ && blend_ == want) return;
    blend_ = want;
    blendKnown_ = true;
    ++*issued_;
    glBlendFuncSeparate(srcRgb, dstRgb, srcA, dstA);
  }
  void DepthMask(GLboolean on) { Set(depthMask_, on ? 1 : 0, [&] { glDepthMask(on); }); }
  void DepthFunc(GLenum f) { Set(depthFunc_, static_cast<long long>(f), [&] { glDepthFunc(f); }); }
  void ColorMask(GLboolean on) { Set(colorMask_, on ? 1 : 0, [&] { glColorMask(on, on, on, on); }); }
  void StencilMask(GLuint m) { Set(stencilMask_, m, [&] { glStencilMask(m); }); }
  void StencilFunc(GLenum f, GLint ref, GLuint mask) {
    const long long key = (static_cast<long long>(f) << 40) ^ (static_cast<long long>(ref & 0xff) << 32) ^ mask;
    Set(stencilFunc_, key, [&] { glStencilFunc(f, ref, mask); });
  }
  void StencilOp(GLenum fail, GLenum zfail, GLenum pass) {
    const long long key = (static_cast<long long>(fail) << 40) ^ (static_cast<long long>(zfail) << 20) ^ pass;
    Set(stencilOp_, key, [&] { glStencilOp(fail, zfail, pass); });
  }
  void UseProgram(GLuint p) { Set(program_, p, [&] { glUseProgram(p); }); }
  void BindVertexArray(GLuint v) { Set(vao_, v, [&] { glBindVertexArray(v); }); }
  void ActiveTexture(int unit) {
    Set(activeUnit_, unit, [&] { glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit)); });
  }
  // Binds `id` on texture unit `unit` (0 or 1), switching units only when a
  // bind is issued.
  void BindTexture(int unit, GLuint id) {
    long long& slot = texture_[static_cast<std::size_t>(unit)];
    if (slot == id) return;
    ActiveTexture(unit);
    slot = id;
    ++*issued_;
    glBindTexture(GL_TEXTURE_2D, id);
  }
  // Binds `id` on the active unit, made unit 0, for calls that edit the
  // bound texture (uploads, sampling parameters).
  void BindForEditing(GLuint id) {
    ActiveTexture(0);
    BindTexture(0, id);
  }
  // A deleted name reads as unbound in GL, and may come back for another
  // object: forget it wherever it is held.
  void Deleted(GLuint textureOrVao) {
    for (long long& t : texture_)
      if (t == textureOrVao) t = kUnknown;
    if (vao_ == textureOrVao) vao_ = kUnknown;
  }

 private:
  static constexpr long long kUnknown = -1;
  static constexpr int kUnits = 2;
  template <typename F>
  void Set(long long& slot, long long want, F&& call) {
    if (slot == want) return;
    slot = want;
    ++*issued_;
    call();
  }
  static std::size_t CapIndex(GLenum cap) {
    switch (cap) {
      case GL_BLEND:
        return 0;
      case GL_DEPTH_TEST:
        return 1;
      case GL_STENCIL_TEST:
        return 2;
      default:
        return 3;  // GL_SCISSOR_TEST
    }
  }
  std::size_t* issued_;
  std::array<int, 4> caps_{-1, -1, -1, -1};
  std::array<GLenum, 4> blend_{};
  bool blendKnown_ = false;
  long long depthMask_ = kUnknown, depthFunc_ = kUnknown, colorMask_ = kUnknown, stencilMask_ = kUnknown;
  long long stencilFunc_ = kUnknown, stencilOp_ = kUnknown, program_ = kUnknown, vao_ = kUnknown;
  long long activeUnit_ = kUnknown;
  std::array<long long, kUnits> texture_{kUnknown, kUnknown};
};

}  // namespace

// ---- the backend ------------------------------------------------------------------

class GlBackend final : public RenderBackend {
 public:
  explicit GlBackend(std::unique_ptr<GlContext> ctx) : ctx_(std::move(ctx)) {
    meshProgram_ = Link(kMeshVS, kMeshFS);
    uiProgram_ = Link(kUiVS, kUiFS);
    imageProgram_ = Link(kImageVS, kImageFS);
    smearProgram_ = Link(kImageVS, kSmearFS);
    auto loc = [](GLuint p, const char* n) { return glGetUniformLocation(p, n); };
    u_.viewProj = loc(meshProgram_, "uViewProj");
    u_.model = loc(meshProgram_, "uModel");
    u_.normalMat = loc(meshProgram_, "uNormalMat");
    u_.color = loc(meshProgram_, "uColor");
    u_.emission = loc(meshProgram_, "uEmission");
    u_.lit = loc(meshProgram_, "uLit");
    u_.useTex = loc(meshProgram_, "uUseTex");
    u_.useEmissionTex = loc(meshProgram_, "uUseEmissionTex");
    u_.premultiply = loc(meshProgram_, "uPremultiply");
    u_.cameraPos = loc(meshProgram_, "uCameraPos");
    gl_.UseProgram(meshProgram_);
    glUniform1i(loc(meshProgram_, "uTex"), 0);
    glUniform1i(loc(meshProgram_, "uEmissionTex"), 1);
    u_.targetSize = loc(uiProgram_, "uTargetSize");
    gl_.UseProgram(uiProgram_);
    glUniform1i(loc(uiProgram_, "uTex"), 0);
    u_.noise = loc(imageProgram_, "uNoise");
    u_.seed = loc(imageProgram_, "uSeed");
    gl_.UseProgram(imageProgram_);
    glUniform1i(loc(imageProgram_, "uTex"), 0);
    u_.blur = loc(smearProgram_, "uBlur");
    u_.taps = loc(smearProgram_, "uTaps");
    gl_.UseProgram(smearProgram_);
    glUniform1i(loc(smearProgram_, "uTex"), 0);

    // Dynamic world-space vertices, one upload per camera.
    glGenVertexArrays(1, &batchVao_);
    glGenBuffers(1, &batchVbo_);
    SetupMeshVao(batchVao_, batchVbo_);
    glGenVertexArrays(1, &uiVao_);
    glGenBuffers(1, &uiVbo_);
    glGenBuffers(1, &uiIbo_);
    gl_.BindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertexGpu),
                          reinterpret_cast<void*>(offsetof(UiVertexGpu, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertexGpu),
                          reinterpret_cast<void*>(offsetof(UiVertexGpu, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UiVertexGpu),
                          reinterpret_cast<void*>(offsetof(UiVertexGpu, color)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo_);
    gl_.BindVertexArray(0);
    glGenVertexArrays(1, &emptyVao_);

    const Color32 white{255, 255, 255, 255};
    glGenTextures(1, &whiteTexture_);
    gl_.BindForEditing(whiteTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
    SetSampling();
  }

  ~GlBackend() override {
    ctx_->MakeCurrent();
    // Reads still on their way get their pixels while the device is here.
    for (auto& weak : live_)
      if (auto rb = weak.lock()) rb->Wait();
    DeleteAbandonedFences();
    for (auto& [link, t] : targets_) {
      Tie(*link, nullptr);
      DeleteTarget(t);
    }
    for (auto& [link, t] : textures_) {
      Tie(*link, nullptr);
      glDeleteTextures(1, &t.id);
    }
    for (auto& [link, m] : meshes_) {
      Tie(*link, nullptr);
      DeleteMesh(m);
    }
    GLuint vaos[] = {batchVao_, uiVao_, emptyVao_};
    glDeleteVertexArrays(3, vaos);
    GLuint bufs[] = {batchVbo_, uiVbo_, uiIbo_};
    glDeleteBuffers(3, bufs);
    glDeleteTextures(1, &whiteTexture_);
    glDeleteProgram(meshProgram_);
    glDeleteProgram(uiProgram_);
    glDeleteProgram(imageProgram_);
    glDeleteProgram(smearProgram_);
  }

  const char* Name() const override { return "gl"; }

  // For a caller that issues GL calls of its own: the state cache cannot
  // know what they change, so it starts again.
  void MakeCurrent() {
    ctx_->MakeCurrent();
    gl_.Invalidate();
  }

  // ---- cameras ----

  void BeginCamera(const CameraView& view, RenderTexture& target) override {
    ctx_->MakeCurrent();
    ++stats_.cameras;
    view_ = view;
    viewProj_ = view.projection * view.worldToCamera;
    camTarget_ = &target;
    BindTarget(target);
    gl_.Enable(GL_SCISSOR_TEST, false);
    gl_.DepthMask(GL_TRUE);
    gl_.ColorMask(GL_TRUE);
    gl_.StencilMask(0xff);
    switch (view.clearFlags) {
      case CameraClearFlags::SolidColor:
        glClearColor(view.background.r, view.background.g, view.background.b, view.background.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        break;
      case CameraClearFlags::Depth:
        glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        break;
      case CameraClearFlags::Nothing:
        break;
    }
    items_.clear();
    verts_.clear();
  }

  void DrawMesh(const Mesh& mesh, const Mat4& localToWorld, const Material* material) override {
    ++stats_.meshDraws;
    MeshEntry& m = MeshFor(mesh);
    if (m.soup.empty()) return;
    DrawItem item;
    FillKey(item, material, false);
    Color tint = material ? material->GetColor() : Color{1, 1, 1, 1};
    if (m.soup.size() <= kBatchVertexLimit) {
      item.batched = true;
      item.first = verts_.size();
      item.count = m.soup.size();
      Mat3 nm = glm::transpose(glm::inverse(Mat3(localToWorld)));
      Color32 c = ToColor32(tint);
      for (const Vertex& v : m.soup) {
        Vertex w = v;
        w.position = Vec3(localToWorld * Vec4(v.position, 1.0f));
        w.normal = nm * v.normal;
        w.color = c;
        verts_.push_back(w);
      }
    } else {
      item.batched = false;
      item.vao = m.vao;
      item.count = m.soup.size();
      item.model = localToWorld;
      item.color = tint;
    }
    items_.push_back(item);
  }

  void DrawLine(const LineStrip& line, const Material* material) override {
    ++stats_.lineDraws;
    std::size_t n = line.points.size();
    if (n < 2) return;
    std::size_t segs = line.loop ? n : n - 1;
    float total = 0;
    for (std::size_t i = 0; i < segs; ++i) total += glm::length(line.points[(i + 1) % n] - line.points[i]);
    DrawItem item;
    FillKey(item, material, true);
    item.first = verts_.size();
    Color tint = material ? material->GetColor() : Color{1, 1, 1, 1};
    float along = 0;
    for (std::size_t i = 0; i < segs; ++i) {
      Vec3 a = line.points[i], b = line.points[(i + 1) % n];
      Vec3 d = b - a;
      float len = glm::length(d);
      if (len < 1e-9f) continue;
      float t0 = total > 0 ? along / total : 0, t1 = total > 0 ? (along + len) / total : 1;
      along += len;
      Vec3 toCam = view_.position - (a + b) * 0.5f;
      Vec3 side = glm::cross(d, toCam);
      float sl = glm::length(side);
      if (sl < 1e-12f) continue;  // seen end-on: nothing to show
      side /= sl;
      Vec3 normal = glm::normalize(toCam);
      float w0 = (line.startWidth + (line.endWidth - line.startWidth) * t0) * 0.5f;
      float w1 = (line.startWidth + (line.endWidth - line.startWidth) * t1) * 0.5f;
      Color32 c0 = ToColor32(Lerp(line.startColor, line.endColor, t0) * tint);
      Color32 c1 = ToColor32(Lerp(line.startColor, line.endColor, t1) * tint);
      Vertex q[4] = {{a - side * w0, normal, {t0, 0}, c0},
                     {a + side * w0, normal, {t0, 1}, c0},
                     {b + side * w1, normal, {t1, 1}, c1},
                     {b - side * w1, normal, {t1, 0}, c1}};
      for (int k : {0, 1, 2, 0, 2, 3}) verts_.push_back(q[k]);
    }
    item.count = verts_.size() - item.first;
    if (item.count) items_.push_back(item);
  }

  // Two triangles a quad, in world space with the meshes, in the transparent
  // queue after the renderers there (the draw order keeps the given order).
  void DrawWorldQuads(std::span<const WorldUIVertex> corners, const Texture* texture) override {
    const std::size_t quads = corners.size() / 4;
    stats_.worldQuads += quads;
    if (!camTarget_ || quads == 0) return;
    DrawItem item;
    item.key.look = ShaderLook::UnlitBlended;
    item.key.texture = texture ? TextureId(*texture) : 0;
    item.key.depthWrite = false;
    item.queue = Material::kQueueTransparent;
    item.first = verts_.size();
    item.count = quads * 6;
    for (std::size_t q = 0; q < quads; ++q)
      for (std::size_t k : {0u, 1u, 2u, 0u, 2u, 3u}) {
        const WorldUIVertex& v = corners[q * 4 + k];
        verts_.push_back(Vertex{v.position, Vec3(0), v.uv, v.color});
      }
    items_.push_back(item);
  }

  void EndCamera() override {
    if (!camTarget_) return;
    // Queue order; renderer order within a queue.
    std::stable_sort(items_.begin(), items_.end(),
                     [](const DrawItem& a, const DrawItem& b) { return a.queue < b.queue; });
    // Gather the world-space runs so each run of equal keys is contiguous.
    staged_.clear();
    staged_.reserve(verts_.size());
    std::vector<Run>& runs = runs_;
    runs.clear();
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const DrawItem& it = items_[i];
      if (!it.batched) {
        runs.push_back({i, 0, 0});
        continue;
      }
      if (!runs.empty() && items_[runs.back().item].batched && items_[runs.back().item].key == it.key) {
        runs.back().count += it.count;
      } else {
        runs.push_back({i, staged_.size(), it.count});
      }
      staged_.insert(staged_.end(), verts_.begin() + static_cast<std::ptrdiff_t>(it.first),
                     verts_.begin() + static_cast<std::ptrdiff_t>(it.first + it.count));
    }
    gl_.UseProgram(meshProgram_);
    glUniformMatrix4fv(u_.viewProj, 1, GL_FALSE, &viewProj_[0][0]);
    glUniform3fv(u_.cameraPos, 1, &view_.position[0]);
    gl_.Enable(GL_DEPTH_TEST, true);
    gl_.DepthFunc(GL_LEQUAL);
    if (!staged_.empty()) {
      glBindBuffer(GL_ARRAY_BUFFER, batchVbo_);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(staged_.size() * sizeof(Vertex)), staged_.data(),
                   GL_STREAM_DRAW);
    }
    const Mat4 identity(1.0f);
    const Mat3 identity3(1.0f);
    for (const Run& r : runs) {
      const DrawItem& it = items_[r.item];
      ApplyKey(it.key);
      if (it.batched) {
        glUniformMatrix4fv(u_.model, 1, GL_FALSE, &identity[0][0]);
        glUniformMatrix3fv(u_.normalMat, 1, GL_FALSE, &identity3[0][0]);
        glUniform4f(u_.color, 1, 1, 1, 1);
        gl_.BindVertexArray(batchVao_);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(r.first), static_cast<GLsizei>(r.count));
      } else {
        Mat3 nm = glm::transpose(glm::inverse(Mat3(it.model)));
        glUniformMatrix4fv(u_.model, 1, GL_FALSE, &it.model[0][0]);
        glUniformMatrix3fv(u_.normalMat, 1, GL_FALSE, &nm[0][0]);
        glUniform4f(u_.color, it.color.r, it.color.g, it.color.b, it.color.a);
        gl_.BindVertexArray(it.vao);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(it.count));
      }
      ++stats_.drawCalls;
    }
    gl_.BindVertexArray(0);
    gl_.Enable(GL_STENCIL_TEST, false);
    gl_.Enable(GL_BLEND, false);
    gl_.DepthMask(GL_TRUE);
    gl_.ColorMask(GL_TRUE);
    MarkDrawn(*camTarget_);
    camTarget_ = nullptr;
  }

  void Clear(RenderTexture& target, Color color) override {
    ctx_->MakeCurrent();
    BindTarget(target);
    gl_.Enable(GL_SCISSOR_TEST, false);
    gl_.DepthMask(GL_TRUE);
    gl_.ColorMask(GL_TRUE);
    gl_.StencilMask(0xff);
    glClearColor(color.r, color.g, color.b, color.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    MarkDrawn(target);
  }

  // ---- overlay ----

  void BeginOverlay(RenderTexture& target) override {
    ctx_->MakeCurrent();
    overlayTarget_ = &target;
    uiVerts_.clear();
    uiRuns_.clear();
  }

  void DrawQuads(std::span<const UIVertex> corners, const Texture* texture, const Rect* clip) override {
    if (!overlayTarget_ || corners.size() < 4) return;
    std::size_t quads = corners.size() / 4;
    stats_.quads += quads;
    GLuint tex = texture ? TextureId(*texture) : whiteTexture_;
    Rect c = clip ? *clip : Rect{-1e9f, -1e9f, 2e9f, 2e9f};
    bool clipped = clip != nullptr;
    if (!uiRuns_.empty() && uiRuns_.back().texture == tex && uiRuns_.back().clipped == clipped &&
        (!clipped || SameRect(uiRuns_.back().clip, c))) {
      uiRuns_.back().quads += quads;
    } else {
      uiRuns_.push_back({tex, clipped, c, uiVerts_.size() / 4, quads});
    }
    const auto* src = reinterpret_cast<const UiVertexGpu*>(corners.data());
    uiVerts_.insert(uiVerts_.end(), src, src + quads * 4);
  }

  void EndOverlay() override {
    if (!overlayTarget_) return;
    RenderTexture& target = *overlayTarget_;
    overlayTarget_ = nullptr;
    if (uiRuns_.empty()) return;
    BindTarget(target);
    gl_.Enable(GL_DEPTH_TEST, false);
    gl_.Enable(GL_STENCIL_TEST, false);
    gl_.DepthMask(GL_FALSE);
    gl_.Enable(GL_BLEND, true);
    gl_.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl_.UseProgram(uiProgram_);
    glUniform2f(u_.targetSize, static_cast<float>(target.Width()), static_cast<float>(target.Height()));
    gl_.BindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiVerts_.size() * sizeof(UiVertexGpu)), uiVerts_.data(),
                 GL_STREAM_DRAW);
    EnsureQuadIndices(uiVerts_.size() / 4);
    gl_.ActiveTexture(0);
    for (const UiRun& r : uiRuns_) {
      if (r.clipped) {
        int x0 = static_cast<int>(std::floor(r.clip.x)), y0 = static_cast<int>(std::floor(r.clip.y));
        int x1 = static_cast<int>(std::ceil(r.clip.x + r.clip.width));
        int y1 = static_cast<int>(std::ceil(r.clip.y + r.clip.height));
        gl_.Enable(GL_SCISSOR_TEST, true);
        glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
      } else {
        gl_.Enable(GL_SCISSOR_TEST, false);
      }
      gl_.BindTexture(0, r.texture);
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(r.quads * 6), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(r.firstQuad * 6 * sizeof(GLuint)));
      ++stats_.drawCalls;
    }
    gl_.Enable(GL_SCISSOR_TEST, false);
    gl_.Enable(GL_BLEND, false);
    gl_.DepthMask(GL_TRUE);
    gl_.BindVertexArray(0);
    MarkDrawn(target);
  }

  void DrawImage(const RenderTexture& source, RenderTexture& target, const Grain& grain) override {
    ctx_->MakeCurrent();
    GLuint tex = TextureId(source);
    const int taps = BlurTaps(grain.blur);
    gl_.Enable(GL_DEPTH_TEST, false);
    gl_.Enable(GL_STENCIL_TEST, false);
    gl_.Enable(GL_BLEND, false);
    gl_.Enable(GL_SCISSOR_TEST, false);
    gl_.BindVertexArray(emptyVao_);
    if (taps > 1) {
      // The smear first, at the source's size into a scratch image; then
      // the scaled-up copy with the grain reads that with one sample.
      if (!blurScratch_ || blurScratch_->Width() != source.Width() || blurScratch_->Height() != source.Height()) {
        blurScratch_ = std::make_unique<RenderTexture>(std::max(1, source.Width()), std::max(1, source.Height()), 0);
        blurScratch_->SetName("CameraImageSmear");
      }
      BindTarget(*blurScratch_);
      gl_.UseProgram(smearProgram_);
      glUniform2f(u_.blur, grain.blur.x / static_cast<float>(std::max(1, source.Width())),
                  grain.blur.y / static_cast<float>(std::max(1, source.Height())));
      glUniform1i(u_.taps, taps);
      gl_.BindTexture(0, tex);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      ++stats_.drawCalls;
      tex = targets_.at(&blurScratch_->Gpu()).color;
    }
    BindTarget(target);
    gl_.UseProgram(imageProgram_);
    glUniform1f(u_.noise, grain.noise);
    glUniform1ui(u_.seed, grain.seed);
    gl_.BindTexture(0, tex);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
    gl_.BindVertexArray(0);
    MarkDrawn(target);
  }

  void ReadBack(RenderTexture& target) override {
    auto it = targets_.find(&target.Gpu());
    if (it == targets_.end() || target.Width() == 0) return;
    ctx_->MakeCurrent();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, it->second.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, target.Width(), target.Height(), GL_RGBA, GL_UNSIGNED_BYTE, CpuPixels(target).data());
  }

  // Only a fence now: the device goes on drawing, and the pixels are read
  // once it has passed the fence (a frame or so later, or when they are
  // first needed). Drawing into the target again first takes them, so a
  // read always sees what was drawn before it was asked for.
  std::shared_ptr<PixelReadback> StartReadBack(RenderTexture& target, int x, int y, int width, int height) override {
    auto it = targets_.find(&target.Gpu());
    if (it == targets_.end() || width <= 0 || height <= 0)
      return RenderBackend::StartReadBack(target, x, y, width, height);
    ctx_->MakeCurrent();
    DeleteAbandonedFences();
    std::erase_if(live_, [](const std::weak_ptr<GlReadback>& w) { return w.expired(); });
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();  // the device starts on what is queued now, not at the first wait
    auto rb = std::make_shared<GlReadback>(*this, &target.Gpu(), x, y, width, height, fence);
    live_.push_back(rb);
    auto& reads = it->second.reads;
    std::erase_if(reads, [](const std::weak_ptr<GlReadback>& w) { return w.expired(); });
    reads.push_back(rb);
    return rb;
  }

  void Present(RenderTexture& screen) override {
    auto it = targets_.find(&screen.Gpu());
    if (it == targets_.end()) return;
    ctx_->MakeCurrent();
    ctx_->Present(it->second.fbo, screen.Width(), screen.Height());
    gl_.Invalidate();  // the window's blit set state of its own
  }

  void Forget(const GpuLink& link) override {
    ctx_->MakeCurrent();
    if (auto t = targets_.find(&link); t != targets_.end()) {
      FinishReads(t->second);
      DeleteTarget(t->second);
      targets_.erase(t);
    }
    if (auto t = textures_.find(&link); t != textures_.end()) {
      gl_.Deleted(t->second.id);
      glDeleteTextures(1, &t->second.id);
      textures_.erase(t);
    }
    if (auto m = meshes_.find(&link); m != meshes_.end()) {
      DeleteMesh(m->second);
      meshes_.erase(m);
    }
  }

  GLuint FramebufferOf(RenderTexture& target) {
    ctx_->MakeCurrent();
    return Target(target).fbo;
  }

 private:
  struct TargetEntry;

  // Pixel buffers of finished reads kept for the next ones: a screen-sized
  // buffer taken fresh costs the main thread its page faults at every
  // capture. Shared with the reads, which may end on any thread, and may
  // outlive the backend.
  class PixelPool {
   public:
    std::vector<Color32> Take(std::size_t count) {
      std::lock_guard lock(mu_);
      for (auto it = spare_.begin(); it != spare_.end(); ++it)
        if (it->capacity() >= count) {
          std::vector<Color32> v = std::move(*it);
          spare_.erase(it);
          return v;
        }
      return {};
    }
    void Give(std::vector<Color32>&& v) {
      if (v.capacity() == 0) return;
      std::lock_guard lock(mu_);
      spare_.push_back(std::move(v));
      if (spare_.size() > 2) spare_.erase(spare_.begin());
    }

   private:
    std::mutex mu_;
    std::vector<std::vector<Color32>> spare_;
  };

  // A read of a target's pixels waiting for the device to pass its fence.
  class GlReadback final : public PixelReadback {
   public:
    GlReadback(GlBackend& owner, const GpuLink* target, int x, int y, int width, int height, GLsync fence)
        : PixelReadback(width, height),
          owner_(&owner),
          pool_(owner.pool_),
          target_(target),
          x_(x),
          y_(y),
          fence_(fence) {}
    ~GlReadback() override {
      if (owner_) owner_->AbandonFence(fence_);
      pool_->Give(std::move(pixels_));
    }

   private:
    friend class GlBackend;
    bool Collect(bool wait) override {
      if (!owner_) return true;
      if (!owner_->Finish(*this, wait)) return false;
      owner_ = nullptr;
      return true;
    }
    GlBackend* owner_;  // none once the pixels are taken
    std::shared_ptr<PixelPool> pool_;
    const GpuLink* target_;
    int x_, y_;
    GLsync fence_;
  };

  // Takes a read's pixels once the device has passed its fence; false when
  // it has not and `wait` is not asked. A device failure leaves the pixels
  // empty, with an error in the log.
  bool Finish(GlReadback& rb, bool wait) {
    ctx_->MakeCurrent();
    for (;;) {
      const GLenum r = glClientWaitSync(rb.fence_, GL_SYNC_FLUSH_COMMANDS_BIT, wait ? 1'000'000'000u : 0u);
      if (r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED) break;
      if (r == GL_WAIT_FAILED) {
        Log::Error("[Graphics] a read-back's fence failed; reading at once");
        break;
      }
      if (!wait) return false;
    }
    glDeleteSync(rb.fence_);
    rb.fence_ = nullptr;
    auto it = targets_.find(rb.target_);
    if (it == targets_.end()) {
      Log::Error("[Graphics] a read-back's target is gone; its pixels are lost");
      return true;
    }
    const std::size_t count = static_cast<std::size_t>(rb.Width()) * static_cast<std::size_t>(rb.Height());
    rb.pixels_ = pool_->Take(count);
    rb.pixels_.resize(count);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, it->second.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(rb.x_, rb.y_, rb.Width(), rb.Height(), GL_RGBA, GL_UNSIGNED_BYTE, rb.pixels_.data());
    return true;
  }

  // Reads of `t` still waiting take their pixels now (before it is drawn
  // into again, resized or deleted).
  void FinishReads(TargetEntry& t) {
    if (t.reads.empty()) return;
    std::vector<std::weak_ptr<GlReadback>> reads;
    reads.swap(t.reads);
    for (auto& weak : reads)
      if (auto rb = weak.lock()) rb->Wait();
  }

  // A read dropped before its pixels were taken (any thread): its fence is
  // deleted on the backend's thread.
  void AbandonFence(GLsync fence) {
    std::lock_guard lock(abandonedMu_);
    abandoned_.push_back(fence);
  }
  void DeleteAbandonedFences() {
    std::vector<GLsync> dropped;
    {
      std::lock_guard lock(abandonedMu_);
      dropped.swap(abandoned_);
    }
    for (GLsync f : dropped) glDeleteSync(f);
  }

  struct TargetEntry {
    GLuint fbo = 0, color = 0, depthStencil = 0;
    int width = 0, height = 0;
    std::vector<std::weak_ptr<GlReadback>> reads;  // waiting for the device
  };
  struct TextureEntry {
    GLuint id = 0;
    std::uint64_t version = 0;
    int width = 0, height = 0;
    TextureWrapMode wrap = TextureWrapMode::Clamp;
  };
  struct MeshEntry {
    GLuint vao = 0, vbo = 0;
    std::uint64_t version = ~std::uint64_t{0};
    std::vector<Vertex> soup;  // triangle list in mesh space
  };
  struct UiRun {
    GLuint texture;
    bool clipped;
    Rect clip;
    std::size_t firstQuad, quads;
  };

  static bool SameRect(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
  }
  static Color Lerp(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
  }

  static void SetSampling() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }

  void SetupMeshVao(GLuint vao, GLuint vbo) {
    gl_.BindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, color)));
    gl_.BindVertexArray(0);
  }

  void FillKey(DrawItem& item, const Material* m, bool line) {
    ShaderLook look = m ? m->Look() : (line ? ShaderLook::UnlitColor : ShaderLook::Lit);
    DrawKey& k = item.key;
    k.look = look;
    k.lit = LitLook(look) && !line;
    if (m) {
      if (auto t = m->MainTexture(); t && look != ShaderLook::UnlitColor) k.texture = TextureId(*t);
      if (m->HasColor(Material::kEmissionColor)) {
        Color e = m->GetColor(Material::kEmissionColor);
        k.emission = Vec3(e.r, e.g, e.b);
        if (auto t = m->GetTexture(Material::kEmissionMap)) k.emissionTexture = TextureId(*t);
      }
      k.stencil = m->stencil;
      k.colorWrite = m->colorWrite;
      k.depthWrite = m->depthWrite && !Blended(look);
      item.queue = m->RenderQueue();
    } else {
      item.queue = Material::kQueueGeometry;
    }
  }

  void ApplyKey(const DrawKey& k) {
    if (Blended(k.look)) {
      gl_.Enable(GL_BLEND, true);
      switch (k.look) {
        case ShaderLook::Premultiplied:
          gl_.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
          break;
        case ShaderLook::Additive:
          gl_.BlendFunc(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
          break;
        default:
          gl_.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      }
    } else {
      gl_.Enable(GL_BLEND, false);
    }
    gl_.DepthMask(k.depthWrite ? GL_TRUE : GL_FALSE);
    GLboolean cw = k.colorWrite ? GL_TRUE : GL_FALSE;
    gl_.ColorMask(cw);
    if (k.stencil.enabled) {
      gl_.Enable(GL_STENCIL_TEST, true);
      gl_.StencilFunc(Compare(k.stencil.compare), k.stencil.reference, static_cast<GLuint>(k.stencil.readMask));
      gl_.StencilOp(Op(k.stencil.fail), GL_KEEP, Op(k.stencil.pass));
      gl_.StencilMask(static_cast<GLuint>(k.stencil.writeMask));
    } else {
      gl_.Enable(GL_STENCIL_TEST, false);
    }
    glUniform1i(u_.lit, k.lit ? 1 : 0);
    glUniform1i(u_.premultiply, k.look == ShaderLook::Premultiplied || k.look == ShaderLook::Additive ? 1 : 0);
    glUniform3f(u_.emission, k.emission.x, k.emission.y, k.emission.z);
    gl_.BindTexture(0, k.texture ? k.texture : whiteTexture_);
    glUniform1i(u_.useTex, k.texture ? 1 : 0);
    gl_.BindTexture(1, k.emissionTexture ? k.emissionTexture : whiteTexture_);
    glUniform1i(u_.useEmissionTex, k.emissionTexture ? 1 : 0);
  }

  void Claim(const GpuLink& link) {
    if (link.Owner() && link.Owner() != this) link.Owner()->Forget(link);
    Tie(link, this);
  }

  TargetEntry& Target(RenderTexture& rt) {
    const GpuLink* key = &rt.Gpu();
    auto it = targets_.find(key);
    if (it != targets_.end() && it->second.width == rt.Width() && it->second.height == rt.Height()) return it->second;
    if (it == targets_.end()) {
      Claim(rt.Gpu());
      it = targets_.emplace(key, TargetEntry{}).first;
    } else {
      FinishReads(it->second);
      DeleteTarget(it->second);
    }
    TargetEntry& t = it->second;
    t.width = rt.Width();
    t.height = rt.Height();
    glGenTextures(1, &t.color);
    gl_.BindForEditing(t.color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, std::max(1, t.width), std::max(1, t.height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    SetSampling();
    glGenRenderbuffers(1, &t.depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, std::max(1, t.width), std::max(1, t.height));
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depthStencil);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      Log::Error("[Graphics] framebuffer for '" + rt.Name() + "' is incomplete");
    return t;
  }

  void DeleteTarget(TargetEntry& t) {
    gl_.Deleted(t.color);
    glDeleteFramebuffers(1, &t.fbo);
    glDeleteTextures(1, &t.color);
    glDeleteRenderbuffers(1, &t.depthStencil);
    t = {};
  }

  void BindTarget(RenderTexture& rt) {
    TargetEntry& t = Target(rt);
    FinishReads(t);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glViewport(0, 0, t.width, t.height);
  }

  GLuint TextureId(const Texture& tex) {
    // A render texture this backend draws into is sampled as it stands.
    if (auto* rt = dynamic_cast<const RenderTexture*>(&tex)) {
      auto it = targets_.find(&rt->Gpu());
      if (it != targets_.end()) return it->second.color;
    }
    const GpuLink* key = &tex.Gpu();
    auto it = textures_.find(key);
    std::uint64_t version = 0;
    if (auto* t2 = dynamic_cast<const Texture2D*>(&tex)) version = t2->AppliedVersion();
    if (it != textures_.end() && it->second.version == version && it->second.width == tex.Width() &&
        it->second.height == tex.Height() && it->second.wrap == tex.wrapMode)
      return it->second.id;
    if (it == textures_.end()) {
      Claim(tex.Gpu());
      it = textures_.emplace(key, TextureEntry{}).first;
      glGenTextures(1, &it->second.id);
    }
    TextureEntry& e = it->second;
    gl_.BindForEditing(e.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (tex.Width() > 0) {
      if (e.width == tex.Width() && e.height == tex.Height()) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, tex.Width(), tex.Height(), GL_RGBA, GL_UNSIGNED_BYTE,
                        tex.Pixels32().data());
      } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex.Width(), tex.Height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     tex.Pixels32().data());
      }
    } else {
      const Color32 clear{0, 0, 0, 0};
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &clear);
    }
    SetSampling();
    if (tex.wrapMode == TextureWrapMode::Repeat) {
      // Patterns repeat across whole walls and floors: mipmaps keep them
      // from shimmering into moire in the distance.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
      glGenerateMipmap(GL_TEXTURE_2D);
    }
    e.wrap = tex.wrapMode;
    e.version = version;
    e.width = tex.Width();
    e.height = tex.Height();
    return e.id;
  }

  MeshEntry& MeshFor(const Mesh& mesh) {
    const GpuLink* key = &mesh.Gpu();
    auto it = meshes_.find(key);
    if (it == meshes_.end()) {
      Claim(mesh.Gpu());
      it = meshes_.emplace(key, MeshEntry{}).first;
    }
    MeshEntry& m = it->second;
    if (m.version == mesh.Version()) return m;
    m.version = mesh.Version();
    m.soup.clear();
    const auto& v = mesh.Vertices();
    const auto& t = mesh.Triangles();
    const auto& n = mesh.Normals();
    const auto& uv = mesh.UV();
    m.soup.reserve(t.size());
    for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
      Vec3 face = mesh.FaceNormal(i / 3);
      for (std::size_t k = 0; k < 3; ++k) {
        auto idx = static_cast<std::size_t>(t[i + k]);
        m.soup.push_back(
            Vertex{v[idx], n.empty() ? face : n[idx], uv.empty() ? Vec2(0) : uv[idx], Color32{255, 255, 255, 255}});
      }
    }
    if (m.soup.size() > kBatchVertexLimit) {
      if (!m.vao) {
        glGenVertexArrays(1, &m.vao);
        glGenBuffers(1, &m.vbo);
        SetupMeshVao(m.vao, m.vbo);
      }
      glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.soup.size() * sizeof(Vertex)), m.soup.data(),
                   GL_STATIC_DRAW);
    }
    return m;
  }

  void DeleteMesh(MeshEntry& m) {
    gl_.Deleted(m.vao);
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    m.vao = m.vbo = 0;
  }

  void EnsureQuadIndices(std::size_t quads) {
    if (quads <= indexQuads_) return;
    std::size_t n = std::max<std::size_t>(quads, indexQuads_ * 2);
    std::vector<GLuint> idx;
    idx.reserve(n * 6);
    for (std::size_t q = 0; q < n; ++q) {
      auto b = static_cast<GLuint>(q * 4);
      for (GLuint o : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(b + o);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo_);  // the UI array is bound
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(GLuint)), idx.data(),
                 GL_STATIC_DRAW);
    indexQuads_ = n;
  }

  std::unique_ptr<GlContext> ctx_;
  GlStateCache gl_{stats_.stateCalls};
  GLuint meshProgram_ = 0, uiProgram_ = 0, imageProgram_ = 0, smearProgram_ = 0;
  struct {
    GLint viewProj, model, normalMat, color, emission, lit, useTex, useEmissionTex, premultiply, cameraPos;
    GLint targetSize;
    GLint blur, taps, noise, seed;
  } u_{};
  GLuint batchVao_ = 0, batchVbo_ = 0, uiVao_ = 0, uiVbo_ = 0, uiIbo_ = 0, emptyVao_ = 0, whiteTexture_ = 0;
  std::size_t indexQuads_ = 0;

  std::unordered_map<const GpuLink*, TargetEntry> targets_;
  std::unordered_map<const GpuLink*, TextureEntry> textures_;
  std::unordered_map<const GpuLink*, MeshEntry> meshes_;
  std::vector<std::weak_ptr<GlReadback>> live_;
  std::shared_ptr<PixelPool> pool_ = std::make_shared<PixelPool>();
  std::mutex abandonedMu_;
  std::vector<GLsync> abandoned_;

  CameraView view_;
  Mat4 viewProj_{1.0f};
  RenderTexture* camTarget_ = nullptr;
  std::vector<DrawItem> items_;
  std::vector<Vertex> verts_, staged_;
  std::vector<Run> runs_;
  RenderTexture* overlayTarget_ = nullptr;
  std::vector<UiVertexGpu> uiVerts_;
  std::vector<UiRun> uiRuns_;
  // The smeared camera image, at the image's size (DrawImage).
  std::unique_ptr<RenderTexture> blurScratch_;
};

std::unique_ptr<RenderBackend> CreateHeadlessGlBackend() {
  return std::make_unique<GlBackend>(std::make_unique<EglContext>());
}

std::unique_ptr<RenderBackend> CreateWindowGlBackend(const std::string& title, int width, int height) {
  return std::make_unique<GlBackend>(std::make_unique<SdlContext>(title, width, height));
}

bool MakeGlContextCurrent(RenderBackend& backend) {
  auto* gl = dynamic_cast<GlBackend*>(&backend);
  if (!gl) return false;
  gl->MakeCurrent();
  return true;
}

unsigned GlFramebufferOf(RenderBackend& backend, RenderTexture& target) {
  auto* gl = dynamic_cast<GlBackend*>(&backend);
  return gl ? gl->FramebufferOf(target) : 0u;
}

}  // namespace engine
