// One drawn frame of the application as it stands: the Markerless view on a
// 1080 x 2340 phone with the 55-inch TV placed on the floor, the surface
// wireframe (one batched draw), the tips and controls of the screen, read
// back. The scene is the application's own: the runner plays
// bench/process/markerless_placed.json and the benchmarks run inside its
// last step, with everything the scenario built still in place.
//
// BM_Frame_Backend draws it the application's way (the camera feed's room
// picture, the scene walked, text laid out, lines built, batches formed,
// every frame; the feed's tick before each frame is not timed). BM_Frame_DirectGL
// replays what the backend was handed in one frame with a minimal direct GL
// loop in the same context: each mesh from a buffer of its own with its own
// texture, look, emission, stencil and queue; the wireframe's ribbons and
// the UI quads rebuilt and uploaded each frame; the camera image and the same
// read-back. It is the baseline the backend is held to (goal: within 1.15x).
// Before timing, the two frames are compared: more than 1 % of the pixels
// differing by more than 8 levels fails the run (exit 1), as the two would
// then not be doing the same work.
#include <benchmark/benchmark.h>
#include <stdlib.h>  // mkdtemp
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/runner.hpp"
#include "app/scenario.hpp"
#include "platform/camera/camera_feed.hpp"
#include "platform/engine/screen.hpp"
#include "platform/render/backend.hpp"
#include "platform/render/gl_backend.hpp"
#include "platform/render/graphics.hpp"

using namespace engine;

namespace {

using Mat3 = glm::mat3;

// ---- what one frame hands the backend, in order ------------------------------------

struct MeshCall {
  // The mesh and its material are held by address, not copied. Both must outlive the recording,
  // and a material changed after the capture shows its new values in the replay.
  const Mesh* mesh;
  Mat4 model;
  const Material* material;
};
// The points are copied, so the recording does not lean on the caller's storage once the call has
// returned. With `loop` set, the last point also joins back to the first.
struct LineCall {
  std::vector<Vec3> points;
  bool loop;
  float w0, w1;
  Color c0, c1;
  const Material* material;
};
// Four corners make one quad; DrawCamera cuts each quad into two triangles and ignores an
// incomplete group at the end.
struct WorldQuads {
  std::vector<WorldUIVertex> corners;
  const Texture* texture;
};
// A run of quads that share one texture and one clip. `clip` has a meaning only while `clipped` is
// true.
struct UiRun {
  std::vector<UIVertex> corners;
  const Texture* texture;
  bool clipped;
  Rect clip;
};
// One recorded step of the frame. `kind` decides which fields count: Clear uses `color`, Camera
// uses `view`, `meshes`, `lines`, `worldQuads` and `backdrop`, Image uses `source` and `grain`,
// and Overlay uses `ui`. All four use `target`.
struct Op {
  enum Kind { Clear, Camera, Image, Overlay } kind;
  RenderTexture* target = nullptr;
  Color color{};
  CameraView view;
  std::vector<MeshCall> meshes;
  std::vector<LineCall> lines;
  std::vector<WorldQuads> worldQuads;
  std::vector<UiRun> ui;
  std::vector<UiRun> backdrop;  // a camera's, at most one
  const RenderTexture* source = nullptr;
  RenderBackend::Grain grain;
};

// Forwards everything to the GL backend and, while `capture` is set, keeps it.
class Recorder final : public RenderBackend {
 public:
  explicit Recorder(std::unique_ptr<RenderBackend> gl) : gl_(std::move(gl)) {}
  const char* Name() const override { return "recorder"; }
  // Not owned; null means that calls are only forwarded. Switch it on between frames, since the
  // draw calls append to the last recorded step and need their Begin call to have been recorded
  // first.
  std::vector<Op>* capture = nullptr;
  RenderBackend& Inner() { return *gl_; }

  void BeginCamera(const CameraView& v, RenderTexture& t) override {
    if (capture) {
      // The waiting backdrop is taken out before the flush. When it belongs to this target it
      // becomes part of the camera step and the flush finds nothing; when it belongs to another
      // target it stays behind and is recorded as an overlay ahead of this camera.
      std::optional<UiRun> mine;
      if (backdrop_ && backdropTarget_ == &t) mine.swap(backdrop_);
      FlushBackdrop();
      Op op{Op::Camera};
      op.target = &t;
      op.view = v;
      if (mine) op.backdrop.push_back(std::move(*mine));
      capture->push_back(std::move(op));
    }
    gl_->BeginCamera(v, t);
  }
  // Joins the step that BeginCamera pushed last. The matrix is copied, while mesh and material
  // stay pointers.
  void DrawMesh(const Mesh& m, const Mat4& w, const Material* mat) override {
    if (capture) capture->back().meshes.push_back({&m, w, mat});
    gl_->DrawMesh(m, w, mat);
  }
  void DrawLine(const LineStrip& l, const Material* mat) override {
    if (capture)
      capture->back().lines.push_back({std::vector<Vec3>(l.points.begin(), l.points.end()), l.loop, l.startWidth,
                                       l.endWidth, l.startColor, l.endColor, mat});
    gl_->DrawLine(l, mat);
  }
  void DrawWorldQuads(std::span<const WorldUIVertex> c, const Texture* tex) override {
    if (capture) capture->back().worldQuads.push_back({std::vector<WorldUIVertex>(c.begin(), c.end()), tex});
    gl_->DrawWorldQuads(c, tex);
  }
  void DrawBackdrop(RenderTexture& t, std::span<const UIVertex> c, const Texture& picture) override {
    // As the backend keeps it: for the camera that begins next on `t`, or
    // drawn at once as an overlay when another call comes first.
    if (capture) {
      // Only one backdrop can wait at a time, so an earlier one is recorded as an overlay before
      // the new one takes its place.
      FlushBackdrop();
      backdrop_ = UiRun{std::vector<UIVertex>(c.begin(), c.end()), &picture, false, Rect{}};
      backdropTarget_ = &t;
    }
    gl_->DrawBackdrop(t, c, picture);
  }
  void EndCamera() override { gl_->EndCamera(); }
  void Clear(RenderTexture& t, Color c) override {
    if (capture) {
      FlushBackdrop();
      Op op{Op::Clear};
      op.target = &t;
      op.color = c;
      capture->push_back(std::move(op));
    }
    gl_->Clear(t, c);
  }
  void BeginOverlay(RenderTexture& t) override {
    if (capture) {
      FlushBackdrop();
      Op op{Op::Overlay};
      op.target = &t;
      capture->push_back(std::move(op));
    }
    gl_->BeginOverlay(t);
  }
  // The clip arrives as a pointer and is stored by value, with a flag to tell "no clip" from an
  // empty rectangle.
  void DrawQuads(std::span<const UIVertex> c, const Texture* tex, const Rect* clip) override {
    if (capture)
      capture->back().ui.push_back(
          {std::vector<UIVertex>(c.begin(), c.end()), tex, clip != nullptr, clip ? *clip : Rect{}});
    gl_->DrawQuads(c, tex, clip);
  }
  void EndOverlay() override { gl_->EndOverlay(); }
  void DrawImage(const RenderTexture& s, RenderTexture& t, const Grain& g) override {
    if (capture) {
      FlushBackdrop();
      Op op{Op::Image};
      op.target = &t;
      op.source = &s;
      op.grain = g;
      capture->push_back(std::move(op));
    }
    gl_->DrawImage(s, t, g);
  }
  // Read-backs are forwarded but not recorded; the direct loop does its own at the end of each
  // frame.
  void ReadBack(RenderTexture& t) override { gl_->ReadBack(t); }
  std::shared_ptr<PixelReadback> StartReadBack(RenderTexture& t, int x, int y, int w, int h) override {
    return gl_->StartReadBack(t, x, y, w, h);
  }
  void Present(RenderTexture& s) override { gl_->Present(s); }
  void Forget(const GpuLink& l) override { gl_->Forget(l); }

 private:
  // A kept backdrop that no camera took: drawn as the overlay would.
  void FlushBackdrop() {
    // The callers check `capture` first, since the push below uses it unguarded.
    if (!backdrop_) return;
    Op op{Op::Overlay};
    op.target = backdropTarget_;
    op.ui.push_back(std::move(*backdrop_));
    backdrop_.reset();
    capture->push_back(std::move(op));
  }

  std::unique_ptr<RenderBackend> gl_;
  std::optional<UiRun> backdrop_;
  // Meaningful only while `backdrop_` holds a value.
  RenderTexture* backdropTarget_ = nullptr;
};

// ---- the direct loop -------------------------------------------------------------

constexpr const char* kVS = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
uniform mat4 uViewProj;
uniform mat4 uModel;
uniform mat3 uNormalMat;
out vec3 vNormal; out vec2 vUV; out vec4 vColor; out vec3 vWorld;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz; vNormal = uNormalMat * aNormal; vUV = aUV; vColor = aColor;
  gl_Position = uViewProj * w;
}
)";
// Light is 0.42 everywhere plus up to 0.58 by angle, with the normal turned towards the camera so
// that both sides of a surface are lit alike. A zero normal leaves `d` at 1, which gives 0.42 +
// 0.58 = 1, full brightness. Emission is added after the light, so shade does not dim it, but
// before the premultiply, so alpha scales it too.
constexpr const char* kFS = R"(#version 330 core
in vec3 vNormal; in vec2 vUV; in vec4 vColor; in vec3 vWorld;
uniform vec4 uColor; uniform vec3 uEmission; uniform int uLit; uniform int uPremultiply;
uniform sampler2D uTex; uniform sampler2D uEmissionTex; uniform vec3 uCameraPos;
out vec4 o;
void main() {
  vec4 c = uColor * vColor * texture(uTex, vUV);
  if (uLit == 1) {
    vec3 n = vNormal;
    float len = length(n), d = 1.0;
    if (len > 1e-6) {
      n /= len;
      if (dot(n, uCameraPos - vWorld) < 0.0) n = -n;
      d = max(dot(n, normalize(vec3(0.35, 0.85, -0.4))), 0.0);
    }
    c.rgb *= 0.42 + 0.58 * d;
  }
  c.rgb += uEmission * texture(uEmissionTex, vUV).rgb;
  if (uPremultiply == 1) c.rgb *= c.a;
  o = c;
}
)";
// Corners come in target pixels with y counted upwards from the bottom. On a target 1080 wide, x =
// 0 becomes -1, x = 540 becomes 0 and x = 1080 becomes 1.
constexpr const char* kUiVS = R"(#version 330 core
layout(location = 0) in vec2 aPos; layout(location = 1) in vec2 aUV; layout(location = 2) in vec4 aColor;
uniform vec2 uSize; out vec2 vUV; out vec4 vColor;
void main() { vUV = aUV; vColor = aColor; gl_Position = vec4(aPos / uSize * 2.0 - 1.0, 0.0, 1.0); }
)";
constexpr const char* kUiFS = R"(#version 330 core
in vec2 vUV; in vec4 vColor; uniform sampler2D uTex; out vec4 o;
void main() { o = vColor * texture(uTex, vUV); }
)";
// Builds one triangle from the vertex number alone, with no buffer. Vertices 0, 1 and 2 land at
// (-1,-1), (3,-1) and (-1,3), which covers the whole target, and the part on screen gets uv from 0
// to 1.
constexpr const char* kPostVS = R"(#version 330 core
out vec2 vUV;
void main() { vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)); vUV = p; gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0); }
)";
// Averages `uTaps` samples spread along the blur from -0.5 to +0.5 of its length (three taps:
// -0.5, 0, +0.5), then adds one grey noise value to all three channels. The noise depends only on
// pixel and seed, so replaying a frame gives the same grain, which the pixel comparison relies on.
constexpr const char* kPostFS = R"(#version 330 core
in vec2 vUV; uniform sampler2D uTex; uniform vec2 uBlur; uniform int uTaps; uniform float uNoise; uniform uint uSeed;
out vec4 o;
uint H(uint x) { x ^= x >> 16; x *= 0x7feb352du; x ^= x >> 15; x *= 0x846ca68bu; x ^= x >> 16; return x; }
void main() {
  vec3 s = vec3(0.0);
  for (int i = 0; i < uTaps; ++i) s += texture(uTex, vUV + uBlur * (uTaps > 1 ? float(i) / float(uTaps - 1) - 0.5 : 0.0)).rgb;
  uvec2 p = uvec2(gl_FragCoord.xy);
  float n = float(H(p.x * 1973u + p.y * 9277u + uSeed * 26699u) & 0xffffu) / 65535.0 - 0.5;
  o = vec4(clamp(s / float(uTaps) + vec3(n * uNoise), 0.0, 1.0), 1.0);
}
)";

GLuint Program(const char* vs, const char* fs) {
  auto sh = [](GLenum t, const char* src) {
    GLuint s = glCreateShader(t);
    // With no length given, GL reads the source up to its terminating zero.
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[1024];
      glGetShaderInfoLog(s, sizeof log, nullptr, log);
      std::fprintf(stderr, "bench_render: shader: %s\n", log);
    }
    return s;
  };
  GLuint p = glCreateProgram(), v = sh(GL_VERTEX_SHADER, vs), f = sh(GL_FRAGMENT_SHADER, fs);
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // The shaders are still attached, so GL only marks them for deletion and keeps them as long as
  // the program needs them.
  glDeleteShader(v);
  glDeleteShader(f);
  return p;
}

// The vertex layout shared by mesh buffers and the per-frame stream. Attribs reads the offsets
// from this struct, and its attribute numbers must match the locations in kVS.
struct V {
  Vec3 p, n;
  Vec2 uv;
  Color32 c;
};

// One answer that settles several things in DrawCamera: blending on, depth writes off, back-face
// culling off, and whether a draw can force the backdrop to come first.
bool Blended(ShaderLook l) {
  return l == ShaderLook::UnlitBlended || l == ShaderLook::LitBlended || l == ShaderLook::Premultiplied ||
         l == ShaderLook::Additive;
}

// Always, and a value outside the enum, fall through to GL_ALWAYS. Without a default label, a
// compiler that checks switches can point out an enumerator added later.
GLenum Compare(CompareFunction f) {
  switch (f) {
    case CompareFunction::Never: return GL_NEVER;
    case CompareFunction::Equal: return GL_EQUAL;
    case CompareFunction::NotEqual: return GL_NOTEQUAL;
    case CompareFunction::Less: return GL_LESS;
    case CompareFunction::LessEqual: return GL_LEQUAL;
    case CompareFunction::Greater: return GL_GREATER;
    case CompareFunction::GreaterEqual: return GL_GEQUAL;
    case CompareFunction::Always: break;
  }
  return GL_ALWAYS;
}
GLenum StencilOpOf(StencilOp o) {
  switch (o) {
    case StencilOp::Zero: return GL_ZERO;
    case StencilOp::Replace: return GL_REPLACE;
    // GL_INCR and GL_DECR stop at the ends of the stencil range; the wrapping forms are
    // GL_INCR_WRAP and GL_DECR_WRAP.
    case StencilOp::IncrementSaturate: return GL_INCR;
    case StencilOp::DecrementSaturate: return GL_DECR;
    case StencilOp::Invert: return GL_INVERT;
    case StencilOp::Keep: break;
  }
  return GL_KEEP;
}

// Replays a recording with plain GL calls. The constructor makes programs, targets, mesh buffers
// and the quad index buffer, so a GL context must be current there, and the same one in Frame.
// Textures are uploaded when first used, which makes the first frame dearer than the later ones.
// The recording is held by reference and must outlive the loop unchanged.
class DirectLoop {
 public:
  explicit DirectLoop(const std::vector<Op>& ops) : ops_(ops) {
    prog_ = Program(kVS, kFS);
    ui_ = Program(kUiVS, kUiFS);
    post_ = Program(kPostVS, kPostFS);
    // glUniform acts on the program in use, so this comes before the samplers are set. The other
    // two programs have a single sampler, which GLSL starts at unit 0, the unit their textures are
    // bound to.
    glUseProgram(prog_);
    glUniform1i(glGetUniformLocation(prog_, "uTex"), 0);
    glUniform1i(glGetUniformLocation(prog_, "uEmissionTex"), 1);
    auto loc = [&](const char* n) { return glGetUniformLocation(prog_, n); };
    // Filled by position: the order here must match the order of the fields in `loc_`, and the
    // same goes for `post_loc_`.
    loc_ = {loc("uViewProj"), loc("uModel"), loc("uNormalMat"), loc("uColor"),
            loc("uEmission"), loc("uLit"), loc("uPremultiply"), loc("uCameraPos")};
    post_loc_ = {glGetUniformLocation(post_, "uBlur"), glGetUniformLocation(post_, "uTaps"),
                 glGetUniformLocation(post_, "uNoise"), glGetUniformLocation(post_, "uSeed")};
    uiSize_ = glGetUniformLocation(ui_, "uSize");
    const Color32 white{255, 255, 255, 255};
    // White is neutral where the shader multiplies by a texture, so untextured draws use the same
    // program without a branch.
    white_ = MakeTexture(1, 1, &white, false);
    glGenVertexArrays(1, &streamVao_);
    glGenBuffers(1, &stream_);
    Attribs(streamVao_, stream_);
    glGenVertexArrays(1, &uiVao_);
    glGenBuffers(1, &uiVbo_);
    glGenBuffers(1, &uiIbo_);
    glGenVertexArrays(1, &empty_);
    // The index buffer is shared by all UI draws and never grows, so it is sized for the step with
    // the most quads. An overlay with runs of 10 and 5 quads needs 15, because DrawUi numbers its
    // quads across all runs of a step.
    std::size_t quads = 0;
    for (const Op& op : ops) {
      if (!targets_.count(op.target)) targets_[op.target] = MakeTarget(op.target->Width(), op.target->Height());
      std::size_t q = 0;
      for (const UiRun& r : op.ui) q += r.corners.size() / 4;
      q = std::max(q, op.backdrop.size());
      quads = std::max(quads, q);
      // Every mesh a buffer of its own, in its own space, made once.
      for (const MeshCall& m : op.meshes)
        if (!meshes_.count(m.mesh)) meshes_[m.mesh] = MakeMesh(*m.mesh);
    }
    std::vector<GLuint> idx;
    // Two triangles per quad over four corners: quad 0 gives 0,1,2,0,2,3 and quad 1 gives
    // 4,5,6,4,6,7.
    for (GLuint q = 0; q < static_cast<GLuint>(quads); ++q)
      for (GLuint o : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(q * 4 + o);
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UIVertex), reinterpret_cast<void*>(offsetof(UIVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UIVertex), reinterpret_cast<void*>(offsetof(UIVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UIVertex), reinterpret_cast<void*>(offsetof(UIVertex, color)));
    // The index buffer binding is stored in the bound vertex array, so it must be made while
    // `uiVao_` is bound; later draws need only bind the vertex array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    // The target of the first recorded call is taken as the screen to read back, so the recording
    // must not be empty and must begin on that target.
    screen_ = ops.front().target;
    pixels_.resize(static_cast<std::size_t>(screen_->Width()) * static_cast<std::size_t>(screen_->Height()));
  }

  // One frame: the captured calls replayed in their order, then the screen
  // read back.
  const std::vector<Color32>& Frame() {
    for (const Op& op : ops_) {
      const Fbo& t = targets_.at(op.target);
      glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
      glViewport(0, 0, t.w, t.h);
      switch (op.kind) {
        case Op::Clear:
          // glClear obeys the scissor and the colour, depth and stencil masks. Each is opened
          // first, or a setting left by an earlier draw would keep part of the target from being
          // cleared.
          glDisable(GL_SCISSOR_TEST);
          glDepthMask(GL_TRUE);
          glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
          glStencilMask(0xff);
          glClearColor(op.color.r, op.color.g, op.color.b, op.color.a);
          glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
          break;
        case Op::Camera:
          DrawCamera(op);
          break;
        case Op::Image:
          DrawImage(op);
          break;
        case Op::Overlay:
          DrawUi(op, t);
          break;
      }
    }
    const Fbo& s = targets_.at(screen_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Reading into client memory waits until the drawing is done, so a timed frame includes the
    // rendering and not just the issuing of calls. The same vector is overwritten by the next
    // frame; a caller that wants to keep the pixels must copy them.
    glReadPixels(0, 0, s.w, s.h, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    return pixels_;
  }

 private:
  struct Fbo {
    GLuint fbo = 0, color = 0, depth = 0;
    int w = 0, h = 0;
  };
  struct MeshBuffer {
    GLuint vao = 0, vbo = 0;
    GLsizei count = 0;
  };
  // Starts out zeroed in Look, so `mesh` is null unless DrawCamera sets it, and a null `mesh`
  // means that `first` and `count` name a range of the stream.
  struct Draw {
    int queue;
    const Material* material;
    ShaderLook look;
    GLuint texture, emissionTexture;
    Vec3 emission;
    Color color;
    bool lit;
    // A mesh with its matrix, or a range of the per-frame stream.
    const MeshBuffer* mesh;
    Mat4 model;
    GLint first;
    GLsizei count;
  };

  static Fbo MakeTarget(int w, int h) {
    Fbo f;
    f.w = w;
    f.h = h;
    glGenTextures(1, &f.color);
    glBindTexture(GL_TEXTURE_2D, f.color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // GL's default minifying filter expects mipmaps. This texture has none and would be incomplete
    // when a later step samples it, so a plain linear filter is set.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &f.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, f.depth);
    // Depth and stencil share one buffer, since the replayed materials may test and write the
    // stencil.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glGenFramebuffers(1, &f.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, f.color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, f.depth);
    return f;
  }
  static GLuint MakeTexture(int w, int h, const Color32* px, bool repeat) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Repeating textures get mipmaps and a filter that blends between them; the others are clamped
    // and have the base level only. The mipmaps are built after the upload because they are
    // computed from it.
    if (repeat) {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
      glGenerateMipmap(GL_TEXTURE_2D);
    } else {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    return t;
  }
  // A texture as sampled: a render target drawn here is its colour buffer.
  GLuint TextureOf(const Texture* t) {
    if (!t) return white_;
    if (auto* rt = dynamic_cast<const RenderTexture*>(t)) {
      // The cast only matches the key type of the map; the target is not changed. A render target
      // that no recorded step draws to is not found here and goes on as an ordinary texture.
      auto it = targets_.find(const_cast<RenderTexture*>(rt));
      if (it != targets_.end()) return it->second.color;
    }
    // Cached by address and uploaded once, so a change to the texture's pixels after the first use
    // is not seen by the loop.
    auto it = textures_.find(t);
    if (it != textures_.end()) return it->second;
    // A texture without pixels is stood in for by one transparent pixel, cached like the rest.
    if (t->Width() < 1) {
      const Color32 clear{0, 0, 0, 0};
      return textures_[t] = MakeTexture(1, 1, &clear, false);
    }
    return textures_[t] =
               MakeTexture(t->Width(), t->Height(), t->Pixels32().data(), t->wrapMode == TextureWrapMode::Repeat);
  }
  // glVertexAttribPointer remembers the buffer bound at the time of the call, so the vertex array
  // stays valid when the same buffer is refilled with glBufferData each frame.
  static void Attribs(GLuint vao, GLuint vbo) {
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(offsetof(V, p)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(offsetof(V, n)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(offsetof(V, uv)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V), reinterpret_cast<void*>(offsetof(V, c)));
    glBindVertexArray(0);
  }
  static MeshBuffer MakeMesh(const Mesh& mesh) {
    // Indexed triangles are unrolled to three vertices each, so a mesh of two triangles gives six.
    // Unsharing the corners lets each triangle carry its own face normal when the mesh has no
    // normals.
    std::vector<V> soup;
    const auto& t = mesh.Triangles();
    for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
      const Vec3 face = mesh.FaceNormal(i / 3);
      for (std::size_t k = 0; k < 3; ++k) {
        auto idx = static_cast<std::size_t>(t[i + k]);
        soup.push_back({mesh.Vertices()[idx], mesh.Normals().empty() ? face : mesh.Normals()[idx],
                        mesh.UV().empty() ? Vec2(0) : mesh.UV()[idx], Color32{255, 255, 255, 255}});
      }
    }
    MeshBuffer b;
    glGenVertexArrays(1, &b.vao);
    glGenBuffers(1, &b.vbo);
    Attribs(b.vao, b.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(soup.size() * sizeof(V)), soup.data(), GL_STATIC_DRAW);
    b.count = static_cast<GLsizei>(soup.size());
    return b;
  }

  // Turns a material into plain values for one draw. Without a material, a line is unlit and a
  // mesh is lit, both white and in the geometry queue. A line is never lit, whatever its material
  // says.
  Draw Look(const Material* m, bool line) {
    Draw d{};
    d.material = m;
    d.look = m ? m->Look() : (line ? ShaderLook::UnlitColor : ShaderLook::Lit);
    d.lit = !line && (d.look == ShaderLook::Lit || d.look == ShaderLook::LitBlended);
    d.queue = m ? m->RenderQueue() : Material::kQueueGeometry;
    d.color = m ? m->GetColor() : Color{1, 1, 1, 1};
    d.texture = white_;
    d.emissionTexture = white_;
    if (m) {
      // The plain-colour look ignores a main texture even if the material has one.
      if (auto t = m->MainTexture(); t && d.look != ShaderLook::UnlitColor) d.texture = TextureOf(t.get());
      // The emission map counts only when an emission colour is set, as it scales that colour.
      if (m->HasColor(Material::kEmissionColor)) {
        Color e = m->GetColor(Material::kEmissionColor);
        d.emission = Vec3(e.r, e.g, e.b);
        if (auto t = m->GetTexture(Material::kEmissionMap)) d.emissionTexture = TextureOf(t.get());
      }
    }
    return d;
  }

  // Builds one camera-facing quad per segment and appends it to the stream as two triangles in
  // world space. Fewer than two points give nothing; four points give three segments, or four when
  // looped.
  void Ribbon(const LineCall& l, const CameraView& view, Color tint) {
    const std::size_t n = l.points.size();
    if (n < 2) return;
    const std::size_t segs = l.loop ? n : n - 1;
    float total = 0;
    for (std::size_t i = 0; i < segs; ++i) total += glm::length(l.points[(i + 1) % n] - l.points[i]);
    auto mix = [](Color a, Color b, float t) {
      return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    };
    auto times = [](Color a, Color b) { return Color{a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; };
    float along = 0;
    for (std::size_t i = 0; i < segs; ++i) {
      Vec3 a = l.points[i], b = l.points[(i + 1) % n], d = b - a;
      float len = glm::length(d);
      if (len < 1e-9f) continue;
      // Width and colour follow the distance along the line, not the point number. With points at
      // 0, 1 and 4 metres the middle one has t = 0.25, so a width going from 0.01 to 0.03 is 0.015
      // there.
      float t0 = total > 0 ? along / total : 0, t1 = total > 0 ? (along + len) / total : 1;
      // Advanced before the end-on check below, so that a segment skipped there still counts and
      // the later ones keep their place in the gradient.
      along += len;
      Vec3 toCam = view.position - (a + b) * 0.5f;
      // Perpendicular to both the segment and the view direction, so the ribbon shows its full
      // width. It shrinks to nothing when the segment points straight at the camera; that case is
      // skipped to avoid dividing by zero.
      Vec3 side = glm::cross(d, toCam);
      float sl = glm::length(side);
      if (sl < 1e-12f) continue;
      side /= sl;
      Vec3 normal = glm::normalize(toCam);
      // Halved because the corners are moved out to both sides of the centre line.
      float w0 = (l.w0 + (l.w1 - l.w0) * t0) * 0.5f, w1 = (l.w0 + (l.w1 - l.w0) * t1) * 0.5f;
      Color32 c0 = ToColor32(times(mix(l.c0, l.c1, t0), tint)), c1 = ToColor32(times(mix(l.c0, l.c1, t1), tint));
      V q[4] = {{a - side * w0, normal, {t0, 0}, c0},
                {a + side * w0, normal, {t0, 1}, c0},
                {b + side * w1, normal, {t1, 1}, c1},
                {b - side * w1, normal, {t1, 0}, c1}};
      for (int k : {0, 1, 2, 0, 2, 3}) stream_verts_.push_back(q[k]);
    }
  }

  // As the backend: a camera or picture drawn only in part clears and
  // draws only there (whole pixels).
  static void Only(const std::optional<Rect>& only) {
    if (!only) {
      glDisable(GL_SCISSOR_TEST);
      return;
    }
    // Rounded outwards so that pixels touched in part are included: x = 10.4 with width 5.2 ends
    // at 15.6 and becomes pixels 10 up to 16, six wide. GL rejects a negative scissor size, hence
    // the floor of zero.
    const int x0 = static_cast<int>(std::floor(only->x)), y0 = static_cast<int>(std::floor(only->y));
    const int x1 = static_cast<int>(std::ceil(only->x + only->width));
    const int y1 = static_cast<int>(std::ceil(only->y + only->height));
    glEnable(GL_SCISSOR_TEST);
    glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
  }

  void DrawCamera(const Op& op) {
    // Set before the clears, which the scissor limits as well.
    Only(op.view.only);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xff);
    if (op.view.clearFlags == CameraClearFlags::SolidColor) {
      glClearColor(op.view.background.r, op.view.background.g, op.view.background.b, op.view.background.a);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    } else if (op.view.clearFlags == CameraClearFlags::Depth) {
      // The colour already in the target is kept; only depth and stencil start afresh. Any other
      // flag clears nothing.
      glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    // What changes every frame (ribbons facing the camera, world-space UI)
    // goes into one stream; meshes keep their buffers.
    draws_.clear();
    stream_verts_.clear();
    for (const MeshCall& m : op.meshes) {
      Draw d = Look(m.material, false);
      d.mesh = &meshes_.at(m.mesh);
      d.model = m.model;
      draws_.push_back(d);
    }
    for (const LineCall& l : op.lines) {
      Draw d = Look(l.material, true);
      d.first = static_cast<GLint>(stream_verts_.size());
      // The material's colour is baked into the ribbon's vertices here, so the draw colour is set
      // to white afterwards; otherwise the shader would apply the tint twice.
      Ribbon(l, op.view, d.color);
      d.color = Color{1, 1, 1, 1};
      d.count = static_cast<GLsizei>(stream_verts_.size()) - d.first;
      // A line with too few points or no usable segment adds no vertices and is dropped.
      if (d.count) draws_.push_back(d);
    }
    for (const WorldQuads& q : op.worldQuads) {
      // World quads have no material, so look and queue are set by hand to blended and
      // transparent; the blended look also keeps them from writing depth.
      Draw d = Look(nullptr, true);
      d.look = ShaderLook::UnlitBlended;
      d.queue = Material::kQueueTransparent;
      d.texture = TextureOf(q.texture);
      d.first = static_cast<GLint>(stream_verts_.size());
      for (std::size_t i = 0; i + 3 < q.corners.size(); i += 4)
        for (std::size_t k : {0u, 1u, 2u, 0u, 2u, 3u}) {
          const WorldUIVertex& v = q.corners[i + k];
          stream_verts_.push_back({v.position, Vec3(0), v.uv, v.color});
        }
      d.count = static_cast<GLsizei>(stream_verts_.size()) - d.first;
      if (d.count) draws_.push_back(d);
    }
    // The sort must be stable: within a queue the draws keep the order meshes, lines, world quads,
    // each as recorded, and for blended draws that order changes the picture.
    std::stable_sort(draws_.begin(), draws_.end(), [](const Draw& a, const Draw& b) { return a.queue < b.queue; });
    if (!stream_verts_.empty()) {
      glBindBuffer(GL_ARRAY_BUFFER, stream_);
      // Replaces the whole buffer instead of editing it, so GL can hand out fresh storage while
      // earlier draws still read the old one.
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(stream_verts_.size() * sizeof(V)), stream_verts_.data(),
                   GL_STREAM_DRAW);
    }
    glUseProgram(prog_);
    const Mat4 vp = op.view.projection * op.view.worldToCamera;
    glUniformMatrix4fv(loc_.viewProj, 1, GL_FALSE, &vp[0][0]);
    glUniform3fv(loc_.cameraPos, 1, &op.view.position[0]);
    glEnable(GL_DEPTH_TEST);
    // Equal depth must pass, because the backdrop is drawn at exactly the far depth of 1 and has
    // to show where the cleared depth is still 1.
    glDepthFunc(GL_LEQUAL);
    const Mat4 identity(1.0f);
    const Mat3 identity3(1.0f);
    // The backdrop after the opaque draws, where the depth is still clear,
    // unless one of them writes depth without colour: then before them all.
    bool backdropDrawn = op.backdrop.empty(), backdropFirst = false;
    // A draw that writes depth without colour leaves pixels nearer than the far plane with nothing
    // painted on them. A backdrop drawn later at the far depth would be rejected there and leave
    // holes, so it goes first.
    for (const Draw& d : draws_)
      if (d.queue < Material::kQueueTransparent && d.material && d.material->depthWrite && !d.material->colorWrite &&
          !Blended(d.look))
        backdropFirst = true;
    auto backdrop = [&](bool behind) {
      backdropDrawn = true;
      const Fbo& t = targets_.at(op.target);
      glDisable(GL_CULL_FACE);
      glDisable(GL_STENCIL_TEST);
      if (behind) glEnable(GL_DEPTH_TEST); else glDisable(GL_DEPTH_TEST);
      glDepthMask(GL_FALSE);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glEnable(GL_BLEND);
      // Alpha has factors of its own so that an opaque target stays opaque: alpha 0.5 over 1 gives
      // 0.5 + 1 x 0.5 = 1, while the colour factors would give 0.25 + 0.5 = 0.75.
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      glUseProgram(ui_);
      glUniform2f(uiSize_, static_cast<float>(t.w), static_cast<float>(t.h));
      glBindVertexArray(uiVao_);
      glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
      const UiRun& r = op.backdrop.front();
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(r.corners.size() * sizeof(UIVertex)), r.corners.data(),
                   GL_STREAM_DRAW);
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, TextureOf(r.texture));
      // Both ends of the range at 1 put the quad at the far depth whatever its vertices say, so
      // the depth test passes only where nothing nearer was drawn. The normal range is put back
      // right after the draw.
      if (behind) glDepthRangef(1.0f, 1.0f);
      glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
      glDepthRangef(0.0f, 1.0f);
      // The draw loop sets blending, masks, stencil, culling, textures and vertex array for each
      // draw, but not the program or the depth test, so these two are restored here.
      glUseProgram(prog_);
      glEnable(GL_DEPTH_TEST);
    };
    if (!backdropDrawn && backdropFirst) backdrop(false);
    for (const Draw& d : draws_) {
      // The draws are sorted by queue, so this fires just before the first transparent one, which
      // must blend over the backdrop.
      if (!backdropDrawn && d.queue >= Material::kQueueTransparent) backdrop(true);
      const Material* m = d.material;
      if (Blended(d.look)) {
        glEnable(GL_BLEND);
        if (d.look == ShaderLook::Premultiplied)
          glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        else if (d.look == ShaderLook::Additive)
          glBlendFunc(GL_ONE, GL_ONE);
        else
          glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      } else {
        glDisable(GL_BLEND);
      }
      // A blended draw never writes depth, even if its material asks for it, so what lies behind
      // can still be drawn after it.
      const bool depthWrite = (m ? m->depthWrite : true) && !Blended(d.look);
      glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
      const GLboolean cw = !m || m->colorWrite ? GL_TRUE : GL_FALSE;
      glColorMask(cw, cw, cw, cw);
      if (m && m->stencil.enabled) {
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(Compare(m->stencil.compare), m->stencil.reference, static_cast<GLuint>(m->stencil.readMask));
        // The middle argument keeps the stencil unchanged where the stencil test passes but the
        // depth test fails, so hidden parts leave no mark.
        glStencilOp(StencilOpOf(m->stencil.fail), GL_KEEP, StencilOpOf(m->stencil.pass));
        glStencilMask(static_cast<GLuint>(m->stencil.writeMask));
      } else {
        glDisable(GL_STENCIL_TEST);
      }
      glFrontFace(GL_CW);
      // A negative determinant means that the matrix mirrors the mesh, which reverses the winding,
      // so culling would remove the wrong side; such meshes are drawn with both sides. Stream
      // geometry is not culled either.
      if (d.mesh && m && m->cullBackFaces && !Blended(d.look) && glm::determinant(Mat3(d.model)) >= 0)
        glEnable(GL_CULL_FACE);
      else
        glDisable(GL_CULL_FACE);
      glUniform1i(loc_.lit, d.lit ? 1 : 0);
      // For these two looks the shader multiplies colour by alpha itself, which is why their blend
      // functions take the source with a factor of one.
      glUniform1i(loc_.premultiply,
                  d.look == ShaderLook::Premultiplied || d.look == ShaderLook::Additive ? 1 : 0);
      glUniform3f(loc_.emission, d.emission.x, d.emission.y, d.emission.z);
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, d.emissionTexture);
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, d.texture);
      glUniform4f(loc_.color, d.color.r, d.color.g, d.color.b, d.color.a);
      if (d.mesh) {
        // The inverse transpose keeps normals at right angles under uneven scale. With x doubled,
        // the direction (1,-1,0) becomes (2,-1,0) and the normal (1,1,0) becomes (0.5,1,0), whose
        // dot product is still 0.
        const Mat3 nm = glm::transpose(glm::inverse(Mat3(d.model)));
        glUniformMatrix4fv(loc_.model, 1, GL_FALSE, &d.model[0][0]);
        glUniformMatrix3fv(loc_.normalMat, 1, GL_FALSE, &nm[0][0]);
        glBindVertexArray(d.mesh->vao);
        glDrawArrays(GL_TRIANGLES, 0, d.mesh->count);
      } else {
        // Stream vertices are already in world space, so both matrices are the identity.
        glUniformMatrix4fv(loc_.model, 1, GL_FALSE, &identity[0][0]);
        glUniformMatrix3fv(loc_.normalMat, 1, GL_FALSE, &identity3[0][0]);
        glBindVertexArray(streamVao_);
        glDrawArrays(GL_TRIANGLES, d.first, d.count);
      }
    }
    // With no transparent draw in the list the loop never reached the backdrop, so it is drawn
    // here.
    if (!backdropDrawn) backdrop(true);
    // Leaves known state for the next step. The scissor matters most, as it would cut down
    // whatever is drawn after a partial camera.
    glBindVertexArray(0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
  }

  void DrawImage(const Op& op) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    Only(op.grain.only);
    glUseProgram(post_);
    const float len = glm::length(op.grain.blur);
    // About one sample per pixel of blur, between 2 and 16: a length of 3.2 gives 5 taps and a
    // length of 40 is held at 16. Below half a pixel a single tap copies the picture unblurred.
    const int taps = len >= 0.5f ? std::clamp(static_cast<int>(std::ceil(len)) + 1, 2, 16) : 1;
    // The blur is given in pixels of the source and the shader works in texture coordinates, so it
    // is divided by the source's size.
    glUniform2f(post_loc_.blur, op.grain.blur.x / static_cast<float>(op.source->Width()),
                op.grain.blur.y / static_cast<float>(op.source->Height()));
    glUniform1i(post_loc_.taps, taps);
    glUniform1f(post_loc_.noise, op.grain.noise);
    glUniform1ui(post_loc_.seed, op.grain.seed);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, TextureOf(op.source));
    // The core profile needs a vertex array bound for any draw, even though this shader reads no
    // attributes.
    glBindVertexArray(empty_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glDisable(GL_SCISSOR_TEST);
  }

  void DrawUi(const Op& op, const Fbo& t) {
    if (op.ui.empty()) return;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(ui_);
    glUniform2f(uiSize_, static_cast<float>(t.w), static_cast<float>(t.h));
    uiVerts_.clear();
    // All runs go up in one upload, in order, and each is then drawn as its own range of it.
    for (const UiRun& r : op.ui) uiVerts_.insert(uiVerts_.end(), r.corners.begin(), r.corners.end());
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiVerts_.size() * sizeof(UIVertex)), uiVerts_.data(),
                 GL_STREAM_DRAW);
    glActiveTexture(GL_TEXTURE0);
    std::size_t first = 0;
    // Runs are drawn in recorded order because later ones cover earlier ones. `first` counts
    // quads: after a run of 3, the next starts at index 18, which is byte 72.
    for (const UiRun& r : op.ui) {
      const std::size_t n = r.corners.size() / 4;
      if (r.clipped) {
        int x0 = static_cast<int>(std::floor(r.clip.x)), y0 = static_cast<int>(std::floor(r.clip.y));
        int x1 = static_cast<int>(std::ceil(r.clip.x + r.clip.width));
        int y1 = static_cast<int>(std::ceil(r.clip.y + r.clip.height));
        glEnable(GL_SCISSOR_TEST);
        glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
      } else {
        glDisable(GL_SCISSOR_TEST);
      }
      glBindTexture(GL_TEXTURE_2D, TextureOf(r.texture));
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(n * 6), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(first * 6 * sizeof(GLuint)));
      first += n;
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
  }

  const std::vector<Op>& ops_;
  GLuint prog_ = 0, ui_ = 0, post_ = 0, white_ = 0, streamVao_ = 0, stream_ = 0, uiVao_ = 0, uiVbo_ = 0, uiIbo_ = 0,
         empty_ = 0;
  struct {
    GLint viewProj, model, normalMat, color, emission, lit, premultiply, cameraPos;
  } loc_{};
  struct {
    GLint blur, taps, noise, seed;
  } post_loc_{};
  GLint uiSize_ = -1;
  std::map<RenderTexture*, Fbo> targets_;
  std::map<const Mesh*, MeshBuffer> meshes_;
  // Keyed by address, so a texture must stay alive, and its address must not be reused, for as
  // long as the loop is in use.
  std::map<const Texture*, GLuint> textures_;
  // This list and the vectors after it are members so that their memory is reused from frame to
  // frame.
  std::vector<Draw> draws_;
  std::vector<V> stream_verts_;
  std::vector<UIVertex> uiVerts_;
  std::vector<Color32> pixels_;
  RenderTexture* screen_ = nullptr;
};

// ---- the benchmarks, run inside the scenario's last step ------------------------------

int gExit = 0;

// The camera feed's next picture: the room is drawn again by the frame
// that shows it (its listeners' work is not the drawing, and is not timed).
void NextCameraFrame() {
  platform::camera::CameraFeed::Instance().Tick(1.0f / 60.0f);
}

const std::vector<Color32>& BackendFrame() {
  Graphics::RenderFrame();
  return Graphics::ScreenTarget().Pixels32();  // the read-back
}

// Puts the recorder in front of the backend, warms it up, records one frame, checks that the
// direct loop draws the same picture, and only then times both. The outcome leaves through
// `gExit`, not through the return value, which is true either way.
bool RunInsideTheApplication(norvane::app::Runner&, const norvane::app::Step&) {
  // A backend of our own in front of GL; the scene re-uploads to it.
  auto rec = std::make_unique<Recorder>(CreateHeadlessGlBackend());
  // The graphics layer takes ownership on the next line, so this plain pointer may be used only
  // until the backend is replaced at the end.
  Recorder* recorder = rec.get();
  Graphics::SetBackend(std::move(rec));
  NextCameraFrame();
  BackendFrame();  // textures, buffers and glyphs made once
  NextCameraFrame();
  BackendFrame();
  std::vector<Op> ops;
  recorder->capture = &ops;
  NextCameraFrame();
  // Copied, so that the comparison holds this frame's pixels whatever is drawn afterwards.
  const std::vector<Color32> backendPixels = BackendFrame();
  // Recording stops before any timing, so the copying is not measured, and the list stays fixed
  // while the direct loop refers to it.
  recorder->capture = nullptr;

  // The loop calls GL directly, and the objects it makes must belong to the context it later draws
  // in.
  MakeGlContextCurrent(recorder->Inner());
  DirectLoop loop(ops);
  // This untimed frame also uploads the textures, so the timed ones find them ready.
  const std::vector<Color32> directPixels = loop.Frame();
  long differing = 0;
  for (std::size_t i = 0; i < backendPixels.size() && i < directPixels.size(); ++i) {
    const Color32 a = backendPixels[i], b = directPixels[i];
    // The largest channel difference decides and alpha is left out. Red 100 against 108 does not
    // count; 100 against 109 does.
    if (std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) > 8) ++differing;
  }
  // No pixels at all counts as fully different, so an empty read-back fails the check. At 1080 x
  // 2340 there are 2,527,200 pixels, and the limit of 1 % is 25,272 of them.
  const double share = backendPixels.empty() ? 1.0 : static_cast<double>(differing) / static_cast<double>(backendPixels.size());
  std::size_t meshes = 0, lines = 0, quads = 0;
  for (const Op& op : ops) {
    meshes += op.meshes.size();
    lines += op.lines.size();
    for (const UiRun& r : op.ui) quads += r.corners.size() / 4;
  }
  std::printf("frame %dx%d: %zu meshes, %zu lines, %zu UI quads; pixels differing by more than 8 levels: %.3f %%\n",
              Screen::Width(), Screen::Height(), meshes, lines, quads, share * 100.0);
  if (backendPixels.size() != directPixels.size() || share > 0.01) {
    std::fprintf(stderr, "bench_render: the direct loop does not draw the backend's frame (%.2f %% of pixels differ)\n",
                 share * 100.0);
    gExit = 1;
    Graphics::SetBackend(nullptr);
    return true;
  }

  double backendMs = 0, directMs = 0;
  // The body captures this function's locals by reference, so the benchmarks must run before it
  // returns, as they do below. Wall time is used because rendering may happen outside the calling
  // thread, where that thread's CPU time would miss it.
  benchmark::RegisterBenchmark("BM_Frame_Backend", [&](benchmark::State& state) {
    // The library may call this body several times with growing iteration counts; resetting here
    // makes the counters cover only the frames they are divided by.
    recorder->Inner().ResetStats();
    for (auto _ : state) {
      state.PauseTiming();
      NextCameraFrame();
      state.ResumeTiming();
      const std::vector<Color32>& px = BackendFrame();
      benchmark::DoNotOptimize(px.data());
      benchmark::ClobberMemory();
    }
    const RenderStats& st = recorder->Inner().Stats();
    const double frames = static_cast<double>(state.iterations());
    state.counters["draw_calls"] = static_cast<double>(st.drawCalls) / frames;
    state.counters["state_calls"] = static_cast<double>(st.stateCalls) / frames;
    state.counters["mesh_draws"] = static_cast<double>(st.meshDraws) / frames;
    state.counters["line_draws"] = static_cast<double>(st.lineDraws) / frames;
    state.counters["ui_quads"] = static_cast<double>(st.quads) / frames;
  })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
  benchmark::RegisterBenchmark("BM_Frame_DirectGL", [&](benchmark::State& state) {
    // The backend's calls may have left another context current, so it is selected again before
    // the loop uses its objects.
    MakeGlContextCurrent(recorder->Inner());
    for (auto _ : state) {
      const std::vector<Color32>& px = loop.Frame();
      benchmark::DoNotOptimize(px.data());
      benchmark::ClobberMemory();
    }
    MakeGlContextCurrent(recorder->Inner());  // the backend's state cache starts again
  })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

  // Passes the results on to the console and keeps the two times needed for the ratio.
  struct Reporter : benchmark::ConsoleReporter {
    double* backend;
    double* direct;
    void ReportRuns(const std::vector<Run>& runs) override {
      for (const Run& r : runs) {
        // A prefix test, because the reported name carries suffixes for the options, such as the
        // minimum time. The value is per iteration, in the benchmark's own unit of milliseconds.
        if (r.benchmark_name().rfind("BM_Frame_Backend", 0) == 0) *backend = r.GetAdjustedRealTime();
        if (r.benchmark_name().rfind("BM_Frame_DirectGL", 0) == 0) *direct = r.GetAdjustedRealTime();
      }
      ConsoleReporter::ReportRuns(runs);
    }
  } reporter;
  reporter.backend = &backendMs;
  reporter.direct = &directMs;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A benchmark left out by a filter leaves its time at 0, so the ratio is printed only when both
  // have run.
  if (backendMs > 0 && directMs > 0) std::printf("backend / direct: %.2fx (goal: at most 1.15x)\n", backendMs / directMs);
  Graphics::SetBackend(nullptr);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Takes the library's own flags out of the arguments and must come before any benchmark runs.
  benchmark::Initialize(&argc, argv);
  namespace fs = std::filesystem;
  // A folder of this run's own (made afresh, so that runs side by side, or
  // one left behind by a run that was stopped, never share one).
  std::string tmpl = (fs::temp_directory_path() / "nv-bench-render-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    std::fprintf(stderr, "render_bench: cannot make a folder like %s\n", tmpl.c_str());
    return 1;
  }
  const fs::path dir = tmpl;
  fs::create_directories(dir / "data");
  // The placed-TV scenario with one more step: the benchmarks.
  std::ifstream in(NV_SOURCE_DIR "/bench/process/markerless_placed.json");
  nlohmann::json scenario = nlohmann::json::parse(in);
  // Appended last, so that it runs after the scenario has placed the TV. The key is the step kind
  // registered below.
  scenario["steps"].push_back({{"render_bench", true}});
  const std::string path = (dir / "scenario.json").string();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // runner opens it.
  std::ofstream(path) << scenario.dump(1);
  // Both registrations use the key of the added step and must be done before the runner starts:
  // this one makes the kind known, with nothing to check in its value, and the next one gives it
  // its action.
  norvane::app::StepKinds::Instance().Add("render_bench", [](const nlohmann::json&) {});
  norvane::app::Runner::AddStepRunner("render_bench", RunInsideTheApplication);

  norvane::app::RunOptions o;
  o.scenarioPath = path;
  o.assetsDir = NV_SOURCE_DIR "/assets";
  o.dataDir = (dir / "data").string();
  o.galleryDir = (dir / "gallery").string();
  o.device = NV_SOURCE_DIR "/bench/process/phone-1080x2340.json";
  o.markerEngine = "geometric";
  o.drawing.draw = true;
  // The runner's trace is collected here and not printed, which keeps it out of the benchmark's
  // output.
  std::ostringstream trace;
  const int rc = norvane::app::Runner(o, trace, std::cerr).Run();
  benchmark::Shutdown();
  fs::remove_all(dir);
  // A failure of the scenario itself takes precedence; otherwise the exit code tells whether the
  // two frames matched.
  if (rc != 0) return rc;
  return gExit;
}
