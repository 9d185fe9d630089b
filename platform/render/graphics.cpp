#include "platform/render/graphics.hpp"

#include <algorithm>

#include "platform/engine/engine.hpp"
#include "platform/engine/screen.hpp"
#include "platform/render/backend.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/renderer.hpp"

namespace engine {

namespace {
struct State {
  std::unique_ptr<RenderBackend> backend = std::make_unique<NullRenderBackend>();
  std::unique_ptr<RenderTexture> screen;
  // Renderers in enable order; leaving ones become holes, squeezed out
  // before the list is next read, so enabling and disabling stay cheap.
  std::vector<Renderer*> renderers;
  std::size_t holes = 0;
  Connection hook;
};

State& S() {
  static State s;
  return s;
}

}  // namespace

void Graphics::Compact() {
  State& s = S();
  if (s.holes == 0) return;
  std::size_t w = 0;
  for (Renderer* r : s.renderers) {
    if (!r) continue;
    r->registryIndex_ = static_cast<std::ptrdiff_t>(w);
    s.renderers[w++] = r;
  }
  s.renderers.resize(w);
  s.holes = 0;
}

void NullRenderBackend::BeginCamera(const CameraView& view, RenderTexture& target) {
  ++counters_.cameras;
  switch (view.clearFlags) {
    case CameraClearFlags::SolidColor:
      target.Clear(ToColor32(view.background));
      break;
    case CameraClearFlags::Depth:
      std::fill(target.DepthBuffer().begin(), target.DepthBuffer().end(), 1.0f);
      break;
    case CameraClearFlags::Nothing:
      break;
  }
}

RenderBackend& Graphics::Backend() {
  return *S().backend;
}

void Graphics::SetBackend(std::unique_ptr<RenderBackend> backend) {
  S().backend = backend ? std::move(backend) : std::make_unique<NullRenderBackend>();
}

RenderTexture& Graphics::ScreenTarget() {
  State& s = S();
  if (!s.screen) {
    s.screen = std::make_unique<RenderTexture>(Screen::Width(), Screen::Height(), 24);
  } else if (s.screen->Width() != Screen::Width() || s.screen->Height() != Screen::Height()) {
    s.screen->Resize(Screen::Width(), Screen::Height());
  }
  return *s.screen;
}

void Graphics::RenderCamera(const Camera& camera) {
  RenderTexture& target = camera.targetTexture ? *camera.targetTexture : ScreenTarget();
  RenderBackend& b = Backend();
  b.BeginCamera(camera.View(), target);
  Compact();
  for (Renderer* r : S().renderers)
    if (!r->IsDestroyed() && r->Enabled() && (camera.cullingMask & (1 << r->Layer()))) r->Draw(b);
  b.EndCamera();
}

void Graphics::RenderFrame() {
  std::vector<Camera*> cams = Camera::AllCameras();
  std::stable_sort(cams.begin(), cams.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  for (Camera* c : cams)
    if (c->IsActiveAndEnabled()) RenderCamera(*c);
}

void Graphics::Attach(Engine& engine) {
  S().hook.Disconnect();
  S().hook = engine.Render.Connect([] { RenderFrame(); });
}

void Graphics::Detach() {
  S().hook.Disconnect();
}

const std::vector<Renderer*>& Graphics::Renderers() {
  Compact();
  return S().renderers;
}

void Graphics::Register(Renderer& r) {
  State& s = S();
  if (r.registryIndex_ >= 0) return;
  r.registryIndex_ = static_cast<std::ptrdiff_t>(s.renderers.size());
  s.renderers.push_back(&r);
}

void Graphics::Unregister(Renderer& r) {
  State& s = S();
  if (r.registryIndex_ < 0) return;
  auto i = static_cast<std::size_t>(r.registryIndex_);
  if (i < s.renderers.size() && s.renderers[i] == &r) {
    s.renderers[i] = nullptr;
    ++s.holes;
  }
  r.registryIndex_ = -1;
}

}  // namespace engine
