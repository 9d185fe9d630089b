// The GL backend's drawing: what cameras and canvases hand it is sorted by
// queue, batched, and issued through the state cache. Where it draws is
// gl_context, the GL objects it owns gl_resources, read-back (fences, the
// buffer pool) gl_readback, its shaders gl_shaders.
#include "platform/render/gl_backend.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <cassert>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/engine/log.hpp"
#include "platform/render/gl_context.hpp"
#include "platform/render/gl_readback.hpp"
#include "platform/render/gl_resources.hpp"
#include "platform/render/gl_shaders.hpp"
#include "platform/render/gl_state_cache.hpp"

namespace engine {

namespace {

using Mat3 = glm::mat3;
using gl::BlurTaps;
using gl::GlReadback;
using gl::GlStateCache;
using gl::kImageFS;
using gl::kImageVS;
using gl::kMeshVS;
using gl::kSmearFS;
using gl::kUiFS;
using gl::kUiVS;

Color operator*(Color a, Color b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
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
  bool cullBack = false;  // faces turned away from the camera left out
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

// A mesh program and where its uniforms are; `camera`: the camera whose
// view it was last given.
struct MeshProgram {
  gl::Program program;
  GLint viewProj = -1, model = -1, normalMat = -1, color = -1, emission = -1, cameraPos = -1;
  std::uint64_t camera = 0;
};

}  // namespace

// ---- the backend ------------------------------------------------------------------

class GlBackend final : public RenderBackend, private gl::ReadbackOwner {
 public:
  explicit GlBackend(std::unique_ptr<GlContext> ctx) : ctx_(std::move(ctx)) {
    // Owned until all four link: a failure part-way leaves none behind.
    // The mesh program with every feature is linked now, so that a device
    // that cannot build it says so at once; the others when first drawn.
    constexpr unsigned kAll =
        gl::kMeshTexture | gl::kMeshLit | gl::kMeshEmission | gl::kMeshEmissionTexture | gl::kMeshPremultiply;
    MeshProgram mesh = LinkMeshProgram(kAll);
    gl::Program ui = gl::LinkProgram(kUiVS, kUiFS), image = gl::LinkProgram(kImageVS, kImageFS),
                smear = gl::LinkProgram(kImageVS, kSmearFS);
    meshPrograms_[kAll] = std::make_unique<MeshProgram>(std::move(mesh));
    uiProgram_ = std::move(ui);
    imageProgram_ = std::move(image);
    smearProgram_ = std::move(smear);
    auto loc = [](GLuint p, const char* n) { return glGetUniformLocation(p, n); };
    u_.targetSize = loc(uiProgram_.Id(), "uTargetSize");
    gl_.UseProgram(uiProgram_.Id());
    glUniform1i(loc(uiProgram_.Id(), "uTex"), 0);
    u_.noise = loc(imageProgram_.Id(), "uNoise");
    u_.seed = loc(imageProgram_.Id(), "uSeed");
    gl_.UseProgram(imageProgram_.Id());
    glUniform1i(loc(imageProgram_.Id(), "uTex"), 0);
    u_.blur = loc(smearProgram_.Id(), "uBlur");
    u_.taps = loc(smearProgram_.Id(), "uTaps");
    gl_.UseProgram(smearProgram_.Id());
    glUniform1i(loc(smearProgram_.Id(), "uTex"), 0);

    // Dynamic world-space vertices, one upload per camera.
    batchVao_ = gl::MakeVertexArray();
    batchVbo_ = gl::MakeBuffer();
    SetupMeshVao(batchVao_.Id(), batchVbo_.Id());
    uiVao_ = gl::MakeVertexArray();
    uiVbo_ = gl::MakeBuffer();
    uiIbo_ = gl::MakeBuffer();
    gl_.BindVertexArray(uiVao_.Id());
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_.Id());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertexGpu),
                          reinterpret_cast<void*>(offsetof(UiVertexGpu, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertexGpu),
                          reinterpret_cast<void*>(offsetof(UiVertexGpu, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UiVertexGpu),
                          reinterpret_cast<void*>(offsetof(UiVertexGpu, color)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo_.Id());
    gl_.BindVertexArray(0);
    emptyVao_ = gl::MakeVertexArray();

    const Color32 white{255, 255, 255, 255};
    whiteTexture_ = gl::MakeTexture();
    gl_.BindForEditing(whiteTexture_.Id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
    SetSampling();
  }

  ~GlBackend() override {
    ctx_->MakeCurrent();
    pendingBackdrop_.reset();
    // Reads still on their way get their pixels while the device is here.
    for (auto& weak : live_)
      if (auto rb = weak.lock()) rb->Wait();
    DeleteAbandonedFences();
    for (auto& [link, t] : targets_) Tie(*link, nullptr);
    for (auto& [link, t] : textures_) Tie(*link, nullptr);
    for (auto& [link, m] : meshes_) Tie(*link, nullptr);
    // The entries' and the backend's own GL names go with them, the context
    // still current (it is the last member to go).
    targets_.clear();
    textures_.clear();
    meshes_.clear();
  }

  const char* Name() const override { return "gl"; }

  // For a caller that issues GL calls of its own: the state cache cannot
  // know what they change, so it starts again.
  void MakeCurrent() {
    FlushBackdrop();
    ctx_->MakeCurrent();
    gl_.Invalidate();
  }

  // ---- cameras ----

  void BeginCamera(const CameraView& view, RenderTexture& target) override {
    ctx_->MakeCurrent();
    ++stats_.cameras;
    view_ = view;
    viewProj_ = view.projection * view.worldToCamera;
    items_.clear();
    verts_.clear();
    // A backdrop kept for this target is this camera's; one for another
    // target is drawn there now.
    std::optional<Backdrop> mine;
    if (pendingBackdrop_ && pendingBackdrop_->target == &target) mine.swap(pendingBackdrop_);
    FlushBackdrop();
    backdrop_ = mine;
    camTarget_ = BindTarget(target) ? &target : nullptr;
    if (!camTarget_) return;
    Scissor(view.only);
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
    // A mirroring matrix turns the winding round: both sides are drawn.
    if (glm::determinant(Mat3(localToWorld)) < 0) item.key.cullBack = false;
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
      item.vao = m.vao.Id();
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

  // Kept for the camera that begins next on `target`, whose EndCamera
  // draws it behind the opaque renderers: the pixels they cover (much of
  // the screen with a TV placed) are not shaded twice. Any other call that
  // comes first draws it at once.
  void DrawBackdrop(RenderTexture& target, std::span<const UIVertex> corners, const Texture& picture) override {
    FlushBackdrop();
    if (corners.size() != 4) {
      RenderBackend::DrawBackdrop(target, corners, picture);
      return;
    }
    Backdrop b;
    b.target = &target;
    b.texture = TextureId(picture);
    b.picture = &picture.Gpu();
    std::copy(corners.begin(), corners.end(), b.corners.begin());
    pendingBackdrop_ = b;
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
    Scissor(view_.only);
    ++cameraDraws_;
    mesh_ = nullptr;
    gl_.Enable(GL_DEPTH_TEST, true);
    gl_.DepthFunc(GL_LEQUAL);
    gl_.FrontFace(GL_CW);  // the engine's front faces wind clockwise
    if (!staged_.empty()) {
      glBindBuffer(GL_ARRAY_BUFFER, batchVbo_.Id());
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(staged_.size() * sizeof(Vertex)), staged_.data(),
                   GL_STREAM_DRAW);
    }
    const Mat4 identity(1.0f);
    const Mat3 identity3(1.0f);
    // Behind the opaque renderers it would also stay out where one writes
    // depth but no colour (a mask): then it goes first, as drawn at once.
    // A camera drawing only part of its target leaves the rest's depth as
    // it was: its backdrop goes first too, over the whole target.
    bool backdropFirst = view_.only.has_value();
    for (const DrawItem& it : items_)
      if (it.queue < Material::kQueueTransparent && it.key.depthWrite && !it.key.colorWrite) backdropFirst = true;
    if (backdrop_ && backdropFirst) DrawBackdropNow(false);
    for (const Run& r : runs) {
      const DrawItem& it = items_[r.item];
      if (backdrop_ && it.queue >= Material::kQueueTransparent) DrawBackdropNow(true);
      ApplyKey(it.key);
      if (it.batched) {
        glUniformMatrix4fv(mesh_->model, 1, GL_FALSE, &identity[0][0]);
        glUniformMatrix3fv(mesh_->normalMat, 1, GL_FALSE, &identity3[0][0]);
        glUniform4f(mesh_->color, 1, 1, 1, 1);
        gl_.BindVertexArray(batchVao_.Id());
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(r.first), static_cast<GLsizei>(r.count));
      } else {
        Mat3 nm = glm::transpose(glm::inverse(Mat3(it.model)));
        glUniformMatrix4fv(mesh_->model, 1, GL_FALSE, &it.model[0][0]);
        glUniformMatrix3fv(mesh_->normalMat, 1, GL_FALSE, &nm[0][0]);
        glUniform4f(mesh_->color, it.color.r, it.color.g, it.color.b, it.color.a);
        gl_.BindVertexArray(it.vao);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(it.count));
      }
      ++stats_.drawCalls;
    }
    if (backdrop_) DrawBackdropNow(true);
    gl_.BindVertexArray(0);
    gl_.Enable(GL_CULL_FACE, false);
    gl_.Enable(GL_STENCIL_TEST, false);
    gl_.Enable(GL_BLEND, false);
    gl_.Enable(GL_SCISSOR_TEST, false);
    gl_.DepthMask(GL_TRUE);
    gl_.ColorMask(GL_TRUE);
    DrawnOtherwise(Target(*camTarget_));
    MarkDrawn(*camTarget_);
    camTarget_ = nullptr;
  }

  // Kept until the target is next drawn into, read or sampled, so that it
  // joins that drawing: a software device otherwise stores the whole
  // cleared target and loads it again when another target (the camera's
  // picture, drawn between the screen's clear and its first camera) came
  // in between.
  void Clear(RenderTexture& target, Color color) override {
    FlushBackdrop();
    ctx_->MakeCurrent();
    TargetEntry& t = Target(target);
    FinishReads(t);  // a read asked for before sees what was there
    if (!t.complete) return;
    t.pendingClear = color;
    DrawnOtherwise(t);
    MarkDrawn(target);
  }

  // ---- overlay ----

  void BeginOverlay(RenderTexture& target) override {
    FlushBackdrop();
    ctx_->MakeCurrent();
    overlayTarget_ = &target;
    uiVerts_.clear();
    uiRuns_.clear();
  }

  void DrawQuads(std::span<const UIVertex> corners, const Texture* texture, const Rect* clip) override {
    if (!overlayTarget_ || corners.size() < 4) return;
    DrawQuadsOn(corners, texture ? TextureId(*texture) : whiteTexture_.Id(), clip);
  }
  void DrawQuadsOn(std::span<const UIVertex> corners, GLuint tex, const Rect* clip) {
    if (!overlayTarget_ || corners.size() < 4) return;
    std::size_t quads = corners.size() / 4;
    stats_.quads += quads;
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
    if (!BindTarget(target)) return;
    gl_.Enable(GL_DEPTH_TEST, false);
    gl_.Enable(GL_STENCIL_TEST, false);
    gl_.DepthMask(GL_FALSE);
    gl_.Enable(GL_BLEND, true);
    gl_.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl_.UseProgram(uiProgram_.Id());
    glUniform2f(u_.targetSize, static_cast<float>(target.Width()), static_cast<float>(target.Height()));
    gl_.BindVertexArray(uiVao_.Id());
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_.Id());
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
    DrawnOtherwise(Target(target));
    MarkDrawn(target);
  }

  void DrawImage(const RenderTexture& source, RenderTexture& target, const Grain& grain) override {
    FlushBackdrop();
    ctx_->MakeCurrent();
    GLuint tex = TextureId(source);
    const int taps = BlurTaps(grain.blur);
    gl_.Enable(GL_DEPTH_TEST, false);
    gl_.Enable(GL_STENCIL_TEST, false);
    gl_.Enable(GL_BLEND, false);
    gl_.BindVertexArray(emptyVao_.Id());
    // Only part of the target: the smear reads the source up to half its
    // length either side of each pixel drawn.
    std::optional<Rect> smearOnly;
    if (grain.only) {
      const float sx = static_cast<float>(source.Width()) / static_cast<float>(std::max(1, target.Width()));
      const float sy = static_cast<float>(source.Height()) / static_cast<float>(std::max(1, target.Height()));
      const float reach = glm::length(grain.blur) * 0.5f + 2.0f;
      smearOnly = Rect{grain.only->x * sx - reach, grain.only->y * sy - reach, grain.only->width * sx + 2 * reach,
                       grain.only->height * sy + 2 * reach};
    }
    if (taps > 1) {
      // The smear first, at the source's size into a scratch image; then
      // the scaled-up copy with the grain reads that with one sample.
      if (!blurScratch_ || blurScratch_->Width() != source.Width() || blurScratch_->Height() != source.Height()) {
        blurScratch_ = std::make_unique<RenderTexture>(std::max(1, source.Width()), std::max(1, source.Height()), 0);
        blurScratch_->SetName("CameraImageSmear");
      }
      if (!BindTarget(*blurScratch_)) return;
      Scissor(smearOnly);
      gl_.UseProgram(smearProgram_.Id());
      glUniform2f(u_.blur, grain.blur.x / static_cast<float>(std::max(1, source.Width())),
                  grain.blur.y / static_cast<float>(std::max(1, source.Height())));
      glUniform1i(u_.taps, taps);
      gl_.BindTexture(0, tex);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      ++stats_.drawCalls;
      tex = targets_.at(&blurScratch_->Gpu()).color.Id();
    }
    if (!BindTarget(target)) return;
    Scissor(grain.only);
    gl_.UseProgram(imageProgram_.Id());
    glUniform1f(u_.noise, grain.noise);
    glUniform1ui(u_.seed, grain.seed);
    gl_.BindTexture(0, tex);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
    gl_.Enable(GL_SCISSOR_TEST, false);
    gl_.BindVertexArray(0);
    // The grain's colours have alpha 1.
    TargetEntry& drawn = Target(target);
    if (!grain.only) drawn.drawnOtherwise = false;
    if (!drawn.drawnOtherwise) drawn.opaque = true;
    MarkDrawn(target);
  }

  void ReadBack(RenderTexture& target) override {
    FlushBackdrop();
    auto it = targets_.find(&target.Gpu());
    if (it == targets_.end() || target.Width() == 0 || !it->second.complete) return;
    ctx_->MakeCurrent();
    MakePendingClear(it->second);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, it->second.fbo.Id());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, target.Width(), target.Height(), GL_RGBA, GL_UNSIGNED_BYTE, CpuPixels(target).data());
  }

  // Only a fence now: the device goes on drawing, and the pixels are read
  // once it has passed the fence (a frame or so later, or when they are
  // first needed). Drawing into the target again first takes them, so a
  // read always sees what was drawn before it was asked for.
  std::shared_ptr<PixelReadback> StartReadBack(RenderTexture& target, int x, int y, int width, int height) override {
    FlushBackdrop();
    auto it = targets_.find(&target.Gpu());
    if (it == targets_.end() || width <= 0 || height <= 0 || !it->second.complete)
      return RenderBackend::StartReadBack(target, x, y, width, height);
    ctx_->MakeCurrent();
    MakePendingClear(it->second);
    DeleteAbandonedFences();
    std::erase_if(live_, [](const std::weak_ptr<GlReadback>& w) { return w.expired(); });
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();  // the device starts on what is queued now, not at the first wait
    auto rb = std::make_shared<GlReadback>(static_cast<gl::ReadbackOwner&>(*this), pool_, &target.Gpu(), x, y, width, height, fence);
    live_.push_back(rb);
    auto& reads = it->second.reads;
    std::erase_if(reads, [](const std::weak_ptr<GlReadback>& w) { return w.expired(); });
    reads.push_back(rb);
    return rb;
  }

  void Present(RenderTexture& screen) override {
    FlushBackdrop();
    auto it = targets_.find(&screen.Gpu());
    if (it == targets_.end() || !it->second.complete) return;
    ctx_->MakeCurrent();
    MakePendingClear(it->second);
    ctx_->Present(it->second.fbo.Id(), it->second.color.Id(), screen.Width(), screen.Height());
    gl_.Invalidate();  // the window's blit set state of its own
  }

  void Forget(const GpuLink& link) override {
    ctx_->MakeCurrent();
    // A kept backdrop on a target or of a picture that goes is not drawn.
    if (pendingBackdrop_) {
      const auto t = targets_.find(&link);
      const auto x = textures_.find(&link);
      if (&pendingBackdrop_->target->Gpu() == &link ||
          (t != targets_.end() && t->second.color.Id() == pendingBackdrop_->texture) ||
          (x != textures_.end() && x->second.id.Id() == pendingBackdrop_->texture))
        pendingBackdrop_.reset();
    }
    if (auto t = targets_.find(&link); t != targets_.end()) {
      FinishReads(t->second);
      DeleteTarget(t->second);
      targets_.erase(t);
    }
    if (auto t = textures_.find(&link); t != textures_.end()) {
      gl_.Deleted(t->second.id.Id());
      textures_.erase(t);
    }
    if (auto m = meshes_.find(&link); m != meshes_.end()) {
      DeleteMesh(m->second);
      meshes_.erase(m);
    }
  }

  GLuint FramebufferOf(RenderTexture& target) {
    FlushBackdrop();
    ctx_->MakeCurrent();
    TargetEntry& t = Target(target);
    MakePendingClear(t);
    DrawnOtherwise(t);  // the caller draws what it likes
    return t.fbo.Id();
  }

 private:
  struct TargetEntry;

  // Clears and draws only within `only` (target pixels, lower-left origin,
  // widened to whole pixels), or everywhere.
  void Scissor(const std::optional<Rect>& only) {
    if (!only) {
      gl_.Enable(GL_SCISSOR_TEST, false);
      return;
    }
    const int x0 = static_cast<int>(std::floor(only->x)), y0 = static_cast<int>(std::floor(only->y));
    const int x1 = static_cast<int>(std::ceil(only->x + only->width));
    const int y1 = static_cast<int>(std::ceil(only->y + only->height));
    gl_.Enable(GL_SCISSOR_TEST, true);
    glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
  }

  // Takes a read's pixels once the device has passed its fence; false when
  // it has not and `wait` is not asked. A device failure leaves the pixels
  // empty, with an error in the log.
  bool Finish(GlReadback& rb, bool wait) override {
    // The context is this thread's; another thread would wait on a fence of
    // a context it cannot make current.
    assert(std::this_thread::get_id() == thread_ && "a read-back is polled and waited for on the backend's thread");
    ctx_->MakeCurrent();
    for (;;) {
#ifdef __EMSCRIPTEN__
      // WebGL waits on a fence for no time at all (its longest wait is 0)
      // and signals it only between the page's tasks: a read that must wait
      // reads at once, and glReadPixels waits for the device.
      const GLenum r = glClientWaitSync(rb.fence_, GL_SYNC_FLUSH_COMMANDS_BIT, 0u);
      if (wait && r == GL_TIMEOUT_EXPIRED) break;
#else
      const GLenum r = glClientWaitSync(rb.fence_, GL_SYNC_FLUSH_COMMANDS_BIT, wait ? 1'000'000'000u : 0u);
#endif
      if (r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED) break;
      if (r == GL_WAIT_FAILED) {
        Log::Error("[Graphics] a read-back's fence failed; reading at once");
        break;
      }
      if (!wait) return false;
    }
    glDeleteSync(rb.fence_);
    rb.fence_ = nullptr;
    auto it = targets_.find(rb.Target());
    if (it == targets_.end()) {
      Log::Error("[Graphics] a read-back's target is gone; its pixels are lost");
      return true;
    }
    const std::size_t count = static_cast<std::size_t>(rb.Width()) * static_cast<std::size_t>(rb.Height());
    std::vector<Color32>& px = rb.Buffer();
    px = pool_->Take(count);
    px.resize(count);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, it->second.fbo.Id());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(rb.X(), rb.Y(), rb.Width(), rb.Height(), GL_RGBA, GL_UNSIGNED_BYTE, px.data());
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
  void AbandonFence(GLsync fence) override { abandoned_.Add(fence); }
  void DeleteAbandonedFences() { abandoned_.DeleteAll(); }

  struct TargetEntry {
    gl::Framebuffer fbo;
    gl::Texture color;
    gl::Renderbuffer depthStencil;
    int width = 0, height = 0;
    bool complete = false;
    std::vector<std::weak_ptr<GlReadback>> reads;  // waiting for the device
    std::optional<Color> pendingClear;             // Clear, not yet made
    // Every pixel drawn into it has alpha 1: DrawImage drew it whole, or
    // drew it in part and nothing else drew into it since it was made or
    // last drawn whole (what no one drew is not shown).
    bool opaque = false, drawnOtherwise = false;
  };
  struct TextureEntry {
    gl::Texture id;
    std::uint64_t version = 0;
    int width = 0, height = 0;
    TextureWrapMode wrap = TextureWrapMode::Clamp;
    bool mipChain = false;
  };
  struct MeshEntry {
    gl::VertexArray vao;  // only for a mesh too big to batch
    gl::Buffer vbo;
    std::uint64_t version = ~std::uint64_t{0};
    std::vector<Vertex> soup;  // triangle list in mesh space
  };
  struct Backdrop {
    RenderTexture* target = nullptr;
    GLuint texture = 0;
    const GpuLink* picture = nullptr;
    std::array<UIVertex, 4> corners{};  // laid out as UiVertexGpu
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
      k.cullBack = m->cullBackFaces && !line && !Blended(look);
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
    gl_.Enable(GL_CULL_FACE, k.cullBack);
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
    const unsigned features = MeshFeatures(k);
    UseMeshProgram(features);
    if (features & gl::kMeshEmission) glUniform3f(mesh_->emission, k.emission.x, k.emission.y, k.emission.z);
    if (features & gl::kMeshTexture) gl_.BindTexture(0, k.texture);
    if (features & gl::kMeshEmissionTexture) gl_.BindTexture(1, k.emissionTexture);
  }

  // The features a draw with this key uses. An emission of nothing adds
  // nothing, with or without its texture; the same picture as the main
  // texture is sampled once.
  static unsigned MeshFeatures(const DrawKey& k) {
    unsigned f = 0;
    if (k.texture) f |= gl::kMeshTexture;
    if (k.lit) f |= gl::kMeshLit;
    if (k.emission != Vec3(0)) {
      f |= gl::kMeshEmission;
      if (k.emissionTexture && k.emissionTexture == k.texture)
        f |= gl::kMeshEmissionMain;
      else if (k.emissionTexture)
        f |= gl::kMeshEmissionTexture;
    }
    if (k.look == ShaderLook::Premultiplied || k.look == ShaderLook::Additive) f |= gl::kMeshPremultiply;
    return f;
  }

  MeshProgram LinkMeshProgram(unsigned features) {
    MeshProgram m;
    m.program = gl::LinkProgram(kMeshVS, gl::MeshFragmentSource(features).c_str());
    const GLuint id = m.program.Id();
    m.viewProj = glGetUniformLocation(id, "uViewProj");
    m.model = glGetUniformLocation(id, "uModel");
    m.normalMat = glGetUniformLocation(id, "uNormalMat");
    m.color = glGetUniformLocation(id, "uColor");
    m.emission = glGetUniformLocation(id, "uEmission");
    m.cameraPos = glGetUniformLocation(id, "uCameraPos");
    gl_.UseProgram(id);
    glUniform1i(glGetUniformLocation(id, "uTex"), 0);
    glUniform1i(glGetUniformLocation(id, "uEmissionTex"), 1);
    return m;
  }

  // The program for these features, linked at its first use, made current,
  // with this camera's view given to it once.
  void UseMeshProgram(unsigned features) {
    auto& slot = meshPrograms_[features];
    if (!slot) slot = std::make_unique<MeshProgram>(LinkMeshProgram(features));
    mesh_ = slot.get();
    gl_.UseProgram(mesh_->program.Id());
    if (mesh_->camera != cameraDraws_) {
      mesh_->camera = cameraDraws_;
      glUniformMatrix4fv(mesh_->viewProj, 1, GL_FALSE, &viewProj_[0][0]);
      if (mesh_->cameraPos >= 0) glUniform3fv(mesh_->cameraPos, 1, &view_.position[0]);
    }
  }

  // The kept backdrop, blended as the overlay draws it; `behind`: only where
  // the depth buffer is still clear (at the far plane, depth unchanged).
  // The camera's mesh program and depth test are set again after it.
  void DrawBackdropNow(bool behind) {
    const Backdrop b = *backdrop_;
    backdrop_.reset();
    ++stats_.quads;
    gl_.Enable(GL_CULL_FACE, false);
    gl_.Enable(GL_STENCIL_TEST, false);
    gl_.Enable(GL_SCISSOR_TEST, false);
    gl_.Enable(GL_DEPTH_TEST, behind);
    gl_.DepthMask(GL_FALSE);
    gl_.ColorMask(GL_TRUE);
    // Blending an opaque picture gives the picture itself; a software
    // device still reads and mixes every pixel under it.
    gl_.Enable(GL_BLEND, !Opaque(b));
    gl_.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl_.UseProgram(uiProgram_.Id());
    glUniform2f(u_.targetSize, static_cast<float>(camTarget_->Width()), static_cast<float>(camTarget_->Height()));
    gl_.BindVertexArray(uiVao_.Id());
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_.Id());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof b.corners), b.corners.data(), GL_STREAM_DRAW);
    EnsureQuadIndices(1);
    gl_.BindTexture(0, b.texture);
    if (behind) glDepthRangef(1.0f, 1.0f);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    if (behind) glDepthRangef(0.0f, 1.0f);
    ++stats_.drawCalls;
    if (mesh_) gl_.UseProgram(mesh_->program.Id());
    gl_.Enable(GL_DEPTH_TEST, true);
    Scissor(view_.only);
  }

  // Its picture is a camera image (alpha 1 wherever drawn) and its corners
  // are not see-through.
  bool Opaque(const Backdrop& b) const {
    const auto t = targets_.find(b.picture);
    if (t == targets_.end() || !t->second.opaque || t->second.color.Id() != b.texture) return false;
    return std::all_of(b.corners.begin(), b.corners.end(), [](const UIVertex& v) { return v.color.a == 255; });
  }

  // A backdrop kept for a camera that did not come: drawn now, as the
  // overlay would have drawn it.
  void FlushBackdrop() {
    if (!pendingBackdrop_) return;
    const Backdrop b = *pendingBackdrop_;
    pendingBackdrop_.reset();
    BeginOverlay(*b.target);
    DrawQuadsOn(b.corners, b.texture, nullptr);
    EndOverlay();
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
    t.color = gl::MakeTexture();
    gl_.BindForEditing(t.color.Id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, std::max(1, t.width), std::max(1, t.height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    SetSampling();
    t.depthStencil = gl::MakeRenderbuffer();
    glBindRenderbuffer(GL_RENDERBUFFER, t.depthStencil.Id());
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, std::max(1, t.width), std::max(1, t.height));
    t.fbo = gl::MakeFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo.Id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color.Id(), 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depthStencil.Id());
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    t.complete = status == GL_FRAMEBUFFER_COMPLETE;
    if (!t.complete) {
      // Drawing into it would be undefined: nothing is drawn there, once
      // said, until it changes size. The errors its making raised (a size
      // the device refuses) are taken here, with this report.
      while (glGetError() != GL_NO_ERROR) {
      }
      char hex[16];
      std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(status));
      Log::Error("[Graphics] framebuffer for '" + rt.Name() + "' (" + std::to_string(t.width) + "x" +
                 std::to_string(t.height) + ") is incomplete (status 0x" + hex + "); nothing is drawn into it");
    }
    return t;
  }

  void DeleteTarget(TargetEntry& t) {
    t.pendingClear.reset();
    t.opaque = t.drawnOtherwise = false;
    gl_.Deleted(t.color.Id());
    t.fbo.Reset();
    t.color.Reset();
    t.depthStencil.Reset();
    t.width = t.height = 0;
    t.complete = false;
  }

  static void DrawnOtherwise(TargetEntry& t) {
    t.opaque = false;
    t.drawnOtherwise = true;
  }

  // False (nothing bound) when the target's framebuffer is incomplete.
  bool BindTarget(RenderTexture& rt) {
    TargetEntry& t = Target(rt);
    FinishReads(t);
    if (!t.complete) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo.Id());
    glViewport(0, 0, t.width, t.height);
    MakePendingClear(t);
    return true;
  }

  // The kept clear of `t`, made now (into `t`'s framebuffer, whatever is
  // bound for drawing stays so).
  void MakePendingClear(TargetEntry& t) {
    if (!t.pendingClear) return;
    const Color c = *t.pendingClear;
    t.pendingClear.reset();
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    const GLuint was = static_cast<GLuint>(bound);
    if (was != t.fbo.Id()) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.fbo.Id());
    gl_.Enable(GL_SCISSOR_TEST, false);
    gl_.DepthMask(GL_TRUE);
    gl_.ColorMask(GL_TRUE);
    gl_.StencilMask(0xff);
    glClearColor(c.r, c.g, c.b, c.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (was != t.fbo.Id()) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, was);
  }

  GLuint TextureId(const Texture& tex) {
    // A render texture this backend draws into is sampled as it stands.
    if (auto* rt = dynamic_cast<const RenderTexture*>(&tex)) {
      auto it = targets_.find(&rt->Gpu());
      if (it != targets_.end()) {
        MakePendingClear(it->second);
        return it->second.color.Id();
      }
    }
    const GpuLink* key = &tex.Gpu();
    auto it = textures_.find(key);
    std::uint64_t version = 0;
    bool mipChain = false;
    if (auto* t2 = dynamic_cast<const Texture2D*>(&tex)) version = t2->AppliedVersion(), mipChain = t2->MipChain();
    if (it != textures_.end() && it->second.version == version && it->second.width == tex.Width() &&
        it->second.height == tex.Height() && it->second.wrap == tex.wrapMode && it->second.mipChain == mipChain)
      return it->second.id.Id();
    if (it == textures_.end()) {
      Claim(tex.Gpu());
      it = textures_.emplace(key, TextureEntry{}).first;
      it->second.id = gl::MakeTexture();
    }
    TextureEntry& e = it->second;
    gl_.BindForEditing(e.id.Id());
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
    } else if (mipChain) {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
      glGenerateMipmap(GL_TEXTURE_2D);
    }
    e.wrap = tex.wrapMode;
    e.mipChain = mipChain;
    e.version = version;
    e.width = tex.Width();
    e.height = tex.Height();
    return e.id.Id();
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
        m.vao = gl::MakeVertexArray();
        m.vbo = gl::MakeBuffer();
        SetupMeshVao(m.vao.Id(), m.vbo.Id());
      }
      glBindBuffer(GL_ARRAY_BUFFER, m.vbo.Id());
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.soup.size() * sizeof(Vertex)), m.soup.data(),
                   GL_STATIC_DRAW);
    }
    return m;
  }

  void DeleteMesh(MeshEntry& m) {
    gl_.Deleted(m.vao.Id());
    m.vao.Reset();
    m.vbo.Reset();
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
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo_.Id());  // the UI array is bound
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(GLuint)), idx.data(),
                 GL_STATIC_DRAW);
    indexQuads_ = n;
  }

  std::unique_ptr<GlContext> ctx_;
  const std::thread::id thread_ = std::this_thread::get_id();
  GlStateCache gl_{stats_.stateCalls};
  std::array<std::unique_ptr<MeshProgram>, 1u << gl::kMeshFeatureCount> meshPrograms_;
  MeshProgram* mesh_ = nullptr;  // the one in use by this camera's draws
  std::uint64_t cameraDraws_ = 0;
  gl::Program uiProgram_, imageProgram_, smearProgram_;
  struct {
    GLint targetSize;
    GLint blur, taps, noise, seed;
  } u_{};
  gl::VertexArray batchVao_, uiVao_, emptyVao_;
  gl::Buffer batchVbo_, uiVbo_, uiIbo_;
  gl::Texture whiteTexture_;
  std::size_t indexQuads_ = 0;

  std::unordered_map<const GpuLink*, TargetEntry> targets_;
  std::unordered_map<const GpuLink*, TextureEntry> textures_;
  std::unordered_map<const GpuLink*, MeshEntry> meshes_;
  std::vector<std::weak_ptr<GlReadback>> live_;
  std::shared_ptr<gl::PixelPool> pool_ = std::make_shared<gl::PixelPool>();
  gl::FenceBin abandoned_;

  CameraView view_;
  Mat4 viewProj_{1.0f};
  RenderTexture* camTarget_ = nullptr;
  std::optional<Backdrop> backdrop_;         // this camera's, until EndCamera draws it
  std::optional<Backdrop> pendingBackdrop_;  // handed over for the next camera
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
  return std::make_unique<GlBackend>(MakeSurfacelessContext());
}

std::unique_ptr<RenderBackend> CreateWindowGlBackend(const std::string& title, int width, int height) {
  return std::make_unique<GlBackend>(MakeWindowContext(title, width, height));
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
