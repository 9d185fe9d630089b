// One full AR-view frame at 1080 x 2340, read back: the camera's picture of
// the room, a TV with a glowing screen, a surface wireframe of 1,000 edges
// and 500 vertex spheres, and the selection screen with its tiles and text.
//
// BM_Frame_Backend draws it the application's way (the scene walked, text
// laid out, lines built, batches formed, every frame). BM_Frame_DirectGL
// draws the same geometry, captured from one frame of the backend, with a
// minimal direct GL loop in the same context: static buffers for the static
// meshes, the per-frame geometry (wireframe and spheres) rebuilt and
// uploaded each frame as a changing surface needs, the UI quads uploaded
// each frame, one draw per state change, and the same read-back. The loop
// is the baseline the backend is held to (goal: within 1.3x).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/screen.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/gl_backend.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/png_file.hpp"
#include "platform/render/renderer.hpp"
#include "platform/services/app_paths.hpp"
#include "platform/services/ar_kit.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/ui_drawer.hpp"
#include "platform/world/room_loader.hpp"
#include "platform/world/world.hpp"

using namespace engine;

namespace {

// ---- what one frame hands the backend, kept for the direct loop -------------------

struct MeshCall {
  const Mesh* mesh;
  Mat4 model;
  Color color;
  const Texture* texture;
  Vec3 emission;
  ShaderLook look;
};
struct LineCall {
  std::vector<Vec3> points;
  float w0, w1;
  Color c0, c1;
};
struct QuadRun {
  std::vector<UIVertex> corners;
  const Texture* texture;
};
struct CameraCall {
  CameraView view;
  RenderTexture* target;
  std::vector<MeshCall> meshes;
  std::vector<LineCall> lines;
};
struct Capture {
  std::vector<CameraCall> cameras;
  std::vector<QuadRun> quads;
  RenderBackend::Grain grain;
  const RenderTexture* imageSource = nullptr;
};

// Forwards everything to the GL backend and, while `capture` is set, keeps it.
class Recorder final : public RenderBackend {
 public:
  explicit Recorder(std::unique_ptr<RenderBackend> gl) : gl_(std::move(gl)) {}
  const char* Name() const override { return "recorder"; }
  Capture* capture = nullptr;
  RenderBackend& Inner() { return *gl_; }

  void BeginCamera(const CameraView& v, RenderTexture& t) override {
    if (capture) capture->cameras.push_back({v, &t, {}, {}});
    gl_->BeginCamera(v, t);
  }
  void DrawMesh(const Mesh& m, const Mat4& w, const Material* mat) override {
    if (capture) {
      Color e = mat && mat->HasColor(Material::kEmissionColor) ? mat->GetColor(Material::kEmissionColor) : Color{0, 0, 0, 0};
      capture->cameras.back().meshes.push_back({&m, w, mat ? mat->GetColor() : Color{},
                                                mat ? mat->MainTexture().get() : nullptr, Vec3(e.r, e.g, e.b),
                                                mat ? mat->Look() : ShaderLook::Lit});
    }
    gl_->DrawMesh(m, w, mat);
  }
  void DrawLine(const LineStrip& l, const Material* mat) override {
    if (capture)
      capture->cameras.back().lines.push_back(
          {std::vector<Vec3>(l.points.begin(), l.points.end()), l.startWidth, l.endWidth, l.startColor, l.endColor});
    gl_->DrawLine(l, mat);
  }
  void EndCamera() override { gl_->EndCamera(); }
  void Clear(RenderTexture& t, Color c) override { gl_->Clear(t, c); }
  void BeginOverlay(RenderTexture& t) override { gl_->BeginOverlay(t); }
  void DrawQuads(std::span<const UIVertex> c, const Texture* tex, const Rect* clip) override {
    if (capture) capture->quads.push_back({std::vector<UIVertex>(c.begin(), c.end()), tex});
    gl_->DrawQuads(c, tex, clip);
  }
  void EndOverlay() override { gl_->EndOverlay(); }
  void DrawImage(const RenderTexture& s, RenderTexture& t, const Grain& g) override {
    if (capture) {
      capture->grain = g;
      capture->imageSource = &s;
    }
    gl_->DrawImage(s, t, g);
  }
  void ReadBack(RenderTexture& t) override { gl_->ReadBack(t); }
  void Present(RenderTexture& s) override { gl_->Present(s); }
  void Forget(const GpuLink& l) override { gl_->Forget(l); }

 private:
  std::unique_ptr<RenderBackend> gl_;
};

// ---- the scene -------------------------------------------------------------------

struct Scene {
  Engine engine;
  Recorder* recorder = nullptr;
  Connection ui;
  std::shared_ptr<Texture2D> tvPicture;

  Scene() {
    Screen::SetSize(1080, 2340);
    auto rec = std::make_unique<Recorder>(CreateHeadlessGlBackend());
    recorder = rec.get();
    Graphics::SetBackend(std::move(rec));
    platform::AppPaths::SetAssetsDir(NV_SOURCE_DIR "/assets");
    platform::world::RoomLoadResult r = platform::world::LoadRoom(NV_SOURCE_DIR "/assets/rooms/living-room.json");
    platform::world::World::Instance().Reset(r.room);
    platform::world::World::Instance().Attach(engine);
    platform::CreateArCamera(*engine.Scenes().GetActiveScene());
    engine.Step();

    // The TV, two metres ahead: a dark body and a glowing picture.
    GameObject& tv = GameObject::Create("TV");
    tv.transform().SetPosition({0, -0.3f, 2.0f});
    tv.transform().SetLocalScale({1.23f, 0.71f, 0.05f});
    tv.AddComponent<MeshFilter>().sharedMesh = Mesh::Cube();
    auto body = std::make_shared<Material>("Standard");
    body->SetColor({0.05f, 0.05f, 0.06f, 1});
    tv.AddComponent<MeshRenderer>().SetSharedMaterial(body);
    tvPicture = std::make_shared<Texture2D>(256, 144);
    std::vector<Color32> px(256 * 144);
    for (int y = 0; y < 144; ++y)
      for (int x = 0; x < 256; ++x)
        px[static_cast<std::size_t>(y * 256 + x)] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y + 60), 200, 255};
    tvPicture->SetPixels32(px);
    tvPicture->Apply();
    GameObject& screen = GameObject::Create("Screen");
    screen.transform().SetPosition({0, -0.3f, 1.97f});
    screen.transform().SetLocalScale({1.19f, 0.67f, 1});
    screen.AddComponent<MeshFilter>().sharedMesh = Mesh::Quad();
    auto glow = std::make_shared<Material>("Unlit/Texture");
    glow->SetTexture(Material::kMainTex, tvPicture);
    glow->SetColor(Material::kEmissionColor, {0.15f, 0.15f, 0.15f, 1});
    screen.AddComponent<MeshRenderer>().SetSharedMaterial(glow);

    // The surface wireframe: a renderer and material per edge, a sphere per
    // second vertex, as the pools build them.
    auto sphere = Mesh::Sphere();
    for (int i = 0; i < 1000; ++i) {
      float x = static_cast<float>(i % 40) * 0.06f - 1.2f, z = 1.0f + static_cast<float>(i / 40) * 0.06f;
      GameObject& g = GameObject::Create("Line");
      auto& l = g.AddComponent<LineRenderer>();
      l.SetSharedMaterial(std::make_shared<Material>("Legacy Shaders/Particles/Alpha Blended Premultiply"));
      l.SetPositions({{x, -1.3f, z}, {x + 0.06f, -1.3f, z + (i % 2 ? 0.06f : 0.0f)}});
      l.SetWidth(0.007f);
      l.SetColor({0.541f, 0, 0.796f, 0.5f});
      if (i % 2 == 0) {
        GameObject& p = GameObject::Create("Point");
        p.transform().SetPosition({x, -1.3f, z});
        p.transform().SetLocalScale(Vec3(0.015f));
        p.AddComponent<MeshFilter>().sharedMesh = sphere;
        auto m = std::make_shared<Material>();
        m->SetColor({0.541f, 0, 0.796f, 0.5f});
        p.AddComponent<MeshRenderer>().SetSharedMaterial(m);
      }
    }

    // The selection screen: category buttons, a search bar, twelve tiles
    // with a picture, a name and the diagonals.
    GameObject& canvas = GameObject::Create("Canvas");
    canvas.transform().SetCanvasSize({1080, 2340});
    canvas.AddComponent<Canvas>();
    auto panel = [&](Transform& parent, Rect r, Color c) -> GameObject& {
      GameObject& g = GameObject::CreateUI("Panel", &parent);
      g.transform().SetAnchors({0, 0}, {0, 0});
      g.transform().SetPivot({0, 0});
      g.transform().SetAnchoredPosition({r.x, r.y});
      g.transform().SetSizeDelta({r.width, r.height});
      g.AddComponent<Image>().color = c;
      return g;
    };
    auto label = [&](Transform& parent, const char* text, Rect r, int size) {
      GameObject& g = GameObject::CreateUI("Label", &parent);
      g.transform().SetAnchors({0, 0}, {0, 0});
      g.transform().SetPivot({0, 0});
      g.transform().SetAnchoredPosition({r.x, r.y});
      g.transform().SetSizeDelta({r.width, r.height});
      g.AddComponent<Text>(text).fontSize = size;
    };
    GameObject& bg = panel(canvas.transform(), {0, 0, 1080, 800}, {0.1f, 0.1f, 0.12f, 0.92f});
    const char* cats[] = {"8K Lumina", "Lumina", "Vista", "Ornata", "Corsa", "Лектра"};
    for (int i = 0; i < 6; ++i) {
      GameObject& b = panel(bg.transform(), {10.0f + static_cast<float>(i) * 178, 700, 168, 80}, {0.2f, 0.2f, 0.24f, 1});
      label(b.transform(), cats[i], {0, 0, 168, 80}, 30);
    }
    GameObject& search = panel(bg.transform(), {10, 610, 1060, 70}, {0.2f, 0.2f, 0.24f, 1});
    label(search.transform(), "Поиск", {0, 0, 1060, 70}, 32);
    const char* thumbs[] = {"lumina-8k-qx900", "lumina-ql800", "lumina-ql700", "vista-v60", "vista-premium-vp85",
                            "ornata-frame-of50"};
    for (int i = 0; i < 12; ++i) {
      float x = 10.0f + static_cast<float>(i % 4) * 268, y = 20.0f + static_cast<float>(i / 4) * 195;
      GameObject& tile = panel(bg.transform(), {x, y, 258, 185}, {0.16f, 0.16f, 0.2f, 1});
      GameObject& pic = panel(tile.transform(), {20, 70, 218, 105}, {1, 1, 1, 1});
      Sprite s;
      s.name = thumbs[i % 6];
      s.path = std::string("thumbnails/") + thumbs[i % 6] + ".png";
      pic.GetComponent<Image>()->SetSprite(s);
      label(tile.transform(), "Lumina QL800", {0, 30, 258, 40}, 30);
      label(tile.transform(), "55\"/65\"/75\"", {0, 0, 258, 30}, 22);
    }
    ui = UIDrawer::Attach();
  }
  ~Scene() {
    ui.Disconnect();
    Graphics::SetBackend(nullptr);
    platform::world::World::Instance().Reset();
  }

  const std::vector<Color32>& Frame() {
    Graphics::RenderFrame();
    return Graphics::ScreenTarget().Pixels32();  // the read-back
  }
};

// ---- the direct loop -------------------------------------------------------------

constexpr const char* kVS = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
uniform mat4 uViewProj;
out vec3 vNormal; out vec2 vUV; out vec4 vColor;
void main() { vNormal = aNormal; vUV = aUV; vColor = aColor; gl_Position = uViewProj * vec4(aPos, 1.0); }
)";
constexpr const char* kFS = R"(#version 330 core
in vec3 vNormal; in vec2 vUV; in vec4 vColor;
uniform sampler2D uTex; uniform int uLit; uniform vec3 uEmission; uniform int uPremultiply;
out vec4 o;
void main() {
  vec4 c = vColor * texture(uTex, vUV);
  if (uLit == 1) c.rgb *= 0.42 + 0.58 * abs(dot(normalize(vNormal), normalize(vec3(0.35, 0.85, -0.4))));
  c.rgb += uEmission;
  if (uPremultiply == 1) c.rgb *= c.a;
  o = c;
}
)";
constexpr const char* kUiVS = R"(#version 330 core
layout(location = 0) in vec2 aPos; layout(location = 1) in vec2 aUV; layout(location = 2) in vec4 aColor;
uniform vec2 uSize; out vec2 vUV; out vec4 vColor;
void main() { vUV = aUV; vColor = aColor; gl_Position = vec4(aPos / uSize * 2.0 - 1.0, 0.0, 1.0); }
)";
constexpr const char* kUiFS = R"(#version 330 core
in vec2 vUV; in vec4 vColor; uniform sampler2D uTex; out vec4 o;
void main() { o = vColor * texture(uTex, vUV); }
)";
constexpr const char* kPostVS = R"(#version 330 core
out vec2 vUV;
void main() { vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)); vUV = p; gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0); }
)";
constexpr const char* kPostFS = R"(#version 330 core
in vec2 vUV; uniform sampler2D uTex; uniform vec2 uBlur; uniform float uNoise; uniform uint uSeed; out vec4 o;
uint H(uint x) { x ^= x >> 16; x *= 0x7feb352du; x ^= x >> 15; x *= 0x846ca68bu; x ^= x >> 16; return x; }
void main() {
  vec3 s = vec3(0.0);
  for (int i = 0; i < 8; ++i) s += texture(uTex, vUV + uBlur * (float(i) / 7.0 - 0.5)).rgb;
  uvec2 p = uvec2(gl_FragCoord.xy);
  float n = float(H(p.x * 1973u + p.y * 9277u + uSeed * 26699u) & 0xffffu) / 65535.0 - 0.5;
  o = vec4(clamp(s / 8.0 + vec3(n * uNoise), 0.0, 1.0), 1.0);
}
)";

GLuint Program(const char* vs, const char* fs) {
  auto sh = [](GLenum t, const char* src) {
    GLuint s = glCreateShader(t);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return s;
  };
  GLuint p = glCreateProgram(), v = sh(GL_VERTEX_SHADER, vs), f = sh(GL_FRAGMENT_SHADER, fs);
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  return p;
}

struct V {
  Vec3 p, n;
  Vec2 uv;
  Color32 c;
};

class DirectLoop {
 public:
  DirectLoop(const Capture& cap, int w, int h) : cap_(cap), w_(w), h_(h) {
    prog_ = Program(kVS, kFS);
    ui_ = Program(kUiVS, kUiFS);
    post_ = Program(kPostVS, kPostFS);
    const Color32 white{255, 255, 255, 255};
    white_ = MakeTexture(1, 1, &white, false);
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &stream_);
    glGenVertexArrays(1, &uiVao_);
    glGenBuffers(1, &uiVbo_);
    glGenBuffers(1, &uiIbo_);
    glGenVertexArrays(1, &empty_);
    Target(screen_, w, h);
    const CameraCall& room = cap.cameras.at(0);
    Target(image_, room.target->Width(), room.target->Height());
    // Static meshes: the room and the TV, one buffer each, in world space.
    for (const CameraCall& c : cap.cameras)
      for (const MeshCall& m : c.meshes)
        if (m.mesh->VertexCount() > 200) {
          std::vector<V> soup;
          Soup(m, soup);
          GLuint b = 0;
          glGenBuffers(1, &b);
          glBindBuffer(GL_ARRAY_BUFFER, b);
          glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(soup.size() * sizeof(V)), soup.data(), GL_STATIC_DRAW);
          static_[&m] = {b, soup.size()};
        }
    std::vector<GLuint> idx;
    for (GLuint q = 0; q < 4096; ++q)
      for (GLuint o : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(q * 4 + o);
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    pixels_.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  }

  // One frame, the same geometry as the backend's.
  const std::vector<Color32>& Frame() {
    glBindFramebuffer(GL_FRAMEBUFFER, screen_.fbo);
    glViewport(0, 0, w_, h_);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    const CameraCall& room = cap_.cameras[0];
    glBindFramebuffer(GL_FRAMEBUFFER, image_.fbo);
    glViewport(0, 0, image_.w, image_.h);
    glClearColor(room.view.background.r, room.view.background.g, room.view.background.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawCamera(room);
    // The camera image, smeared and grainy, over the screen.
    glBindFramebuffer(GL_FRAMEBUFFER, screen_.fbo);
    glViewport(0, 0, w_, h_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glUseProgram(post_);
    glUniform2f(glGetUniformLocation(post_, "uBlur"), cap_.grain.blur.x / static_cast<float>(image_.w),
                cap_.grain.blur.y / static_cast<float>(image_.h));
    glUniform1f(glGetUniformLocation(post_, "uNoise"), cap_.grain.noise);
    glUniform1ui(glGetUniformLocation(post_, "uSeed"), seed_++);
    glBindTexture(GL_TEXTURE_2D, image_.color);
    glBindVertexArray(empty_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    for (std::size_t i = 1; i < cap_.cameras.size(); ++i) DrawCamera(cap_.cameras[i]);
    DrawUi();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, screen_.fbo);
    glReadPixels(0, 0, w_, h_, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    return pixels_;
  }

 private:
  struct Fbo {
    GLuint fbo = 0, color = 0, depth = 0;
    int w = 0, h = 0;
  };
  static void Target(Fbo& f, int w, int h) {
    f.w = w;
    f.h = h;
    glGenTextures(1, &f.color);
    glBindTexture(GL_TEXTURE_2D, f.color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &f.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, f.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glGenFramebuffers(1, &f.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, f.color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, f.depth);
  }
  static GLuint MakeTexture(int w, int h, const Color32* px, bool repeat) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (repeat) {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
      glGenerateMipmap(GL_TEXTURE_2D);
    } else {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    return t;
  }
  GLuint TextureOf(const Texture* t) {
    if (!t) return white_;
    auto it = textures_.find(t);
    if (it != textures_.end()) return it->second;
    return textures_[t] = MakeTexture(t->Width(), t->Height(), t->Pixels32().data(),
                                      t->wrapMode == TextureWrapMode::Repeat);
  }
  static void Soup(const MeshCall& m, std::vector<V>& out) {
    const Mesh& mesh = *m.mesh;
    Mat3 nm = glm::transpose(glm::inverse(Mat3(m.model)));
    Color32 c = ToColor32(m.color);
    const auto& t = mesh.Triangles();
    for (std::size_t i = 0; i < t.size(); ++i) {
      auto k = static_cast<std::size_t>(t[i]);
      out.push_back({Vec3(m.model * Vec4(mesh.Vertices()[k], 1)), nm * (mesh.Normals().empty() ? Vec3(0, 1, 0) : mesh.Normals()[k]),
                     mesh.UV().empty() ? Vec2(0) : mesh.UV()[k], c});
    }
  }
  void Attribs() {
    glBindVertexArray(vao_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(offsetof(V, p)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(offsetof(V, n)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(offsetof(V, uv)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V), reinterpret_cast<void*>(offsetof(V, c)));
  }
  void Uniforms(const MeshCall* m, bool premultiply) {
    bool lit = m && (m->look == ShaderLook::Lit || m->look == ShaderLook::LitBlended);
    glUniform1i(glGetUniformLocation(prog_, "uLit"), lit ? 1 : 0);
    glUniform1i(glGetUniformLocation(prog_, "uPremultiply"), premultiply ? 1 : 0);
    Vec3 e = m ? m->emission : Vec3(0);
    glUniform3f(glGetUniformLocation(prog_, "uEmission"), e.x, e.y, e.z);
    glBindTexture(GL_TEXTURE_2D, TextureOf(m ? m->texture : nullptr));
  }
  void DrawCamera(const CameraCall& c) {
    glUseProgram(prog_);
    Mat4 vp = c.view.projection * c.view.worldToCamera;
    glUniformMatrix4fv(glGetUniformLocation(prog_, "uViewProj"), 1, GL_FALSE, &vp[0][0]);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    // Static meshes from their buffers; the small ones (spheres) rebuilt.
    dynamic_.clear();
    for (const MeshCall& m : c.meshes) {
      auto it = static_.find(&m);
      if (it == static_.end()) {
        Soup(m, dynamic_);
        continue;
      }
      glBindBuffer(GL_ARRAY_BUFFER, it->second.first);
      Attribs();
      Uniforms(&m, false);
      glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(it->second.second));
    }
    if (!dynamic_.empty()) {
      glBindBuffer(GL_ARRAY_BUFFER, stream_);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(dynamic_.size() * sizeof(V)), dynamic_.data(), GL_STREAM_DRAW);
      Attribs();
      Uniforms(&c.meshes.back(), false);
      glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(dynamic_.size()));
    }
    if (c.lines.empty()) return;
    // The wireframe: camera-facing ribbons, premultiplied over the scene.
    dynamic_.clear();
    for (const LineCall& l : c.lines) {
      Vec3 a = l.points[0], b = l.points[1];
      Vec3 side = glm::normalize(glm::cross(b - a, c.view.position - (a + b) * 0.5f));
      Color32 c0 = ToColor32(l.c0), c1 = ToColor32(l.c1);
      V q[4] = {{a - side * l.w0 * 0.5f, {0, 0, 1}, {0, 0}, c0}, {a + side * l.w0 * 0.5f, {0, 0, 1}, {0, 1}, c0},
                {b + side * l.w1 * 0.5f, {0, 0, 1}, {1, 1}, c1}, {b - side * l.w1 * 0.5f, {0, 0, 1}, {1, 0}, c1}};
      for (int k : {0, 1, 2, 0, 2, 3}) dynamic_.push_back(q[k]);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glBindBuffer(GL_ARRAY_BUFFER, stream_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(dynamic_.size() * sizeof(V)), dynamic_.data(), GL_STREAM_DRAW);
    Attribs();
    Uniforms(nullptr, true);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(dynamic_.size()));
    glDepthMask(GL_TRUE);
  }
  void DrawUi() {
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(ui_);
    glUniform2f(glGetUniformLocation(ui_, "uSize"), static_cast<float>(w_), static_cast<float>(h_));
    std::vector<UIVertex>& all = uiVerts_;
    all.clear();
    for (const QuadRun& r : cap_.quads) all.insert(all.end(), r.corners.begin(), r.corners.end());
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(all.size() * sizeof(UIVertex)), all.data(), GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UIVertex), reinterpret_cast<void*>(offsetof(UIVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UIVertex), reinterpret_cast<void*>(offsetof(UIVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UIVertex), reinterpret_cast<void*>(offsetof(UIVertex, color)));
    std::size_t first = 0;
    for (const QuadRun& r : cap_.quads) {
      std::size_t n = r.corners.size() / 4;
      glBindTexture(GL_TEXTURE_2D, TextureOf(r.texture));
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(n * 6), GL_UNSIGNED_INT, reinterpret_cast<void*>(first * 24));
      first += n;
    }
    glBindVertexArray(0);
    glDisable(GL_BLEND);
  }

  using Mat3 = glm::mat3;
  const Capture& cap_;
  int w_, h_;
  GLuint prog_ = 0, ui_ = 0, post_ = 0, white_ = 0, vao_ = 0, stream_ = 0, uiVao_ = 0, uiVbo_ = 0, uiIbo_ = 0,
         empty_ = 0;
  unsigned seed_ = 0;
  Fbo screen_, image_;
  std::map<const MeshCall*, std::pair<GLuint, std::size_t>> static_;
  std::map<const Texture*, GLuint> textures_;
  std::vector<V> dynamic_;
  std::vector<UIVertex> uiVerts_;
  std::vector<Color32> pixels_;
};

Scene& TheScene() {
  static Scene s;
  return s;
}

void BM_Frame_Backend(benchmark::State& state) {
  Scene& s = TheScene();
  s.Frame();  // textures, buffers and glyphs made once
  Graphics::Backend().ResetStats();
  s.recorder->Inner().ResetStats();
  for (auto _ : state) {
    const std::vector<Color32>& px = s.Frame();
    benchmark::DoNotOptimize(px.data());
    benchmark::ClobberMemory();
  }
  const RenderStats& st = s.recorder->Inner().Stats();
  const double frames = static_cast<double>(state.iterations());
  state.counters["draw_calls"] = static_cast<double>(st.drawCalls) / frames;
  state.counters["mesh_draws"] = static_cast<double>(st.meshDraws) / frames;
  state.counters["line_draws"] = static_cast<double>(st.lineDraws) / frames;
  state.counters["ui_quads"] = static_cast<double>(st.quads) / frames;
}
BENCHMARK(BM_Frame_Backend)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Frame_DirectGL(benchmark::State& state) {
  Scene& s = TheScene();
  Capture cap;
  s.recorder->capture = &cap;
  s.Frame();
  s.recorder->capture = nullptr;
  MakeGlContextCurrent(s.recorder->Inner());
  DirectLoop loop(cap, Screen::Width(), Screen::Height());
  loop.Frame();
  for (auto _ : state) {
    const std::vector<Color32>& px = loop.Frame();
    benchmark::DoNotOptimize(px.data());
    benchmark::ClobberMemory();
  }
  state.counters["draw_calls"] = static_cast<double>(2 + cap.cameras[0].meshes.size() + 4 + cap.quads.size());
}
BENCHMARK(BM_Frame_DirectGL)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
