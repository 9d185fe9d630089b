/*
 * Draws frames: the screen target is cleared, the cameras render in depth order, the overlay
 * passes run and the backend presents the result. All of it works on one GraphicsState, kept in
 * the current engine's render slot or, with no engine, in a static one. Renderers join and leave
 * that state's list through Register and Unregister; leaving ones only blank their slot, so
 * Compact has to run before the list is read. The null backend's clears and the default read-back,
 * which work on a render texture's CPU pixels, are here too.
 */
#include "platform/render/graphics.hpp"

#include <algorithm>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/screen.hpp"
#include "platform/render/backend.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/renderer.hpp"

namespace engine {

namespace detail {
struct GraphicsState {
  // Declared first, so it outlives the screen target and its GPU copy.
  std::unique_ptr<RenderBackend> backend = std::make_unique<NullRenderBackend>();
  // None until ScreenTarget first needs it, and again after SetBackend.
  std::unique_ptr<RenderTexture> screen;
  // Renderers in enable order; leaving ones become holes, squeezed out
  // before the list is next read, so enabling and disabling stay cheap.
  std::vector<Renderer*> renderers;
  // How many entries of `renderers` are null: Unregister adds one, Compact returns it to zero.
  std::size_t holes = 0;
  // Overlay passes: raised with no camera over the screen, and with the
  // camera inside each camera render.
  Event<RenderBackend&, RenderTexture&, const Camera*> overlays;
  Connection hook;
  long long frames = 0;
  bool presentEveryFrame = true;

  ~GraphicsState() {
    // Renderers that outlive this state (made without an engine) forget it.
    for (Renderer* r : renderers)
      if (r) {
        // With both fields cleared, a later Unregister returns early instead of writing into a
        // state that is gone.
        r->registryIndex_ = -1;
        r->registry_ = nullptr;
      }
    hook.Disconnect();
  }

  // Slides the live renderers down over the holes, keeping their order, and rewrites each index to
  // match its new slot: [A, null, B] becomes [A, B], with B's index going from 2 to 1. The write
  // position never passes the read position, so one pass in place is enough.
  void Compact() {
    if (holes == 0) return;
    std::size_t w = 0;
    for (Renderer* r : renderers) {
      if (!r) continue;
      r->registryIndex_ = static_cast<std::ptrdiff_t>(w);
      renderers[w++] = r;
    }
    renderers.resize(w);
    holes = 0;
  }
};
}  // namespace detail

namespace {
using State = detail::GraphicsState;

State& S() {
  if (Engine::HasCurrent()) {
    std::shared_ptr<void>& slot = Engine::Current().RenderState();
    // The slot is a shared_ptr<void>, but make_shared<State> gives it State's own destructor, so
    // the engine can drop it without knowing the type. The cast below relies on nothing else being
    // stored there.
    if (!slot) slot = std::make_shared<State>();
    return *static_cast<State*>(slot.get());
  }
  static State standalone;
  return standalone;
}
}  // namespace

GpuLink::~GpuLink() {
  if (!owner_) return;
  // A destructor must not throw: a backend that cannot drop its copy (its
  // context is lost) leaks it, with a line in the log.
  try {
    owner_->Forget(*this);
  } catch (const std::exception& e) {
    Log::Error(std::string("[Graphics] a GPU copy could not be released: ") + e.what());
  } catch (...) {
    Log::Error("[Graphics] a GPU copy could not be released");
  }
}

namespace {
// A read-back done on the spot.
class CopiedReadback final : public PixelReadback {
 public:
  CopiedReadback(const RenderTexture& source, int x, int y, int width, int height) : PixelReadback(width, height) {
    const std::vector<Color32>& sp = source.Pixels32();
    pixels_.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
      // Pixels lie row by row, so in a source 100 wide, x = 10 on row 3 starts at 3 * 100 + 10 =
      // 310. The rectangle must lie within the source.
      auto from = sp.begin() + (static_cast<std::ptrdiff_t>(y + row) * source.Width() + x);
      pixels_.insert(pixels_.end(), from, from + width);
    }
    Wait();
  }

 private:
  bool Collect(bool) override { return true; }
};
}  // namespace

void RenderBackend::DrawBackdrop(RenderTexture& target, std::span<const UIVertex> corners, const Texture& picture) {
  BeginOverlay(target);
  DrawQuads(corners, &picture, nullptr);
  EndOverlay();
}

std::shared_ptr<PixelReadback> RenderBackend::StartReadBack(RenderTexture& target, int x, int y, int width,
                                                            int height) {
  return std::make_shared<CopiedReadback>(target, x, y, width, height);
}

void NullRenderBackend::BeginCamera(const CameraView& view, RenderTexture& target) {
  ++stats_.cameras;
  switch (view.clearFlags) {
    case CameraClearFlags::SolidColor:
      target.Clear(ToColor32(view.background));
      break;
    case CameraClearFlags::Depth:
      target.ClearDepth(1.0f);
      break;
    case CameraClearFlags::Nothing:
      break;
  }
}

void NullRenderBackend::Clear(RenderTexture& target, Color color) {
  target.Clear(ToColor32(color));
}

RenderBackend& Graphics::Backend() {
  return *S().backend;
}

void Graphics::SetBackend(std::unique_ptr<RenderBackend> backend) {
  State& s = S();
  // The screen's GPU copy belongs to the old backend; start it afresh.
  s.screen.reset();
  // Replaced only after the screen is gone, so the screen's link could still reach the old backend
  // to have its copy dropped.
  s.backend = backend ? std::move(backend) : std::make_unique<NullRenderBackend>();
}

RenderTexture& Graphics::ScreenTarget() {
  State& s = S();
  if (!s.screen) {
    s.screen = std::make_unique<RenderTexture>(Screen::Width(), Screen::Height(), 24);
    s.screen->SetName("Screen");
  } else if (s.screen->Width() != Screen::Width() || s.screen->Height() != Screen::Height()) {
    s.screen->Resize(Screen::Width(), Screen::Height());
  }
  return *s.screen;
}

void Graphics::RenderCamera(const Camera& camera) {
  State& s = S();
  RenderTexture& target = camera.targetTexture ? *camera.targetTexture : ScreenTarget();
  RenderBackend& b = *s.backend;
  CameraView view = camera.View();
  if (camera.background) {
    camera.background->Draw(b, target, camera);
    // The background is already in the target, and a colour clear in BeginCamera would wipe it;
    // only the depth is cleared instead. `view` is a local copy, so the camera keeps its own
    // setting.
    if (view.clearFlags == CameraClearFlags::SolidColor) view.clearFlags = CameraClearFlags::Depth;
  }
  b.BeginCamera(view, target);
  s.Compact();
  // A camera's mask has one bit per layer: a renderer on layer 5 is drawn only if bit 5 (value 32)
  // is set.
  for (Renderer* r : s.renderers)
    if (!r->IsDestroyed() && r->Enabled() && (camera.cullingMask & (1 << r->Layer()))) r->Draw(b);
  s.overlays.Raise(b, target, &camera);
  b.EndCamera();
}

void Graphics::RenderFrame() {
  State& s = S();
  RenderTexture& screen = ScreenTarget();
  s.backend->Clear(screen, Color{0, 0, 0, 1});
  std::vector<Camera*> cams = Camera::AllCameras();
  std::stable_sort(cams.begin(), cams.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  for (Camera* c : cams)
    if (c->IsActiveAndEnabled()) RenderCamera(*c);
  // The null camera marks this as the screen pass; RenderCamera raises the same event with its
  // camera.
  s.overlays.Raise(*s.backend, screen, nullptr);
  if (s.presentEveryFrame) s.backend->Present(screen);
  ++s.frames;
}

void Graphics::PresentEveryFrame(bool every) {
  S().presentEveryFrame = every;
}

void Graphics::PresentScreen() {
  State& s = S();
  // Before the first frame the screen target holds nothing drawn, so there is nothing to present.
  if (s.frames > 0) s.backend->Present(ScreenTarget());
}

void Graphics::Attach(Engine& engine) {
  State& s = S();
  // Dropping the earlier hook first keeps a second Attach from drawing two frames per step.
  s.hook.Disconnect();
  s.hook = engine.Render.Connect([] { RenderFrame(); });
}

void Graphics::Detach() {
  S().hook.Disconnect();
}

Connection Graphics::AddOverlay(OverlayPass pass, CameraPass inCameras) {
  return S().overlays.Connect(
      [pass = std::move(pass), inCameras = std::move(inCameras)](RenderBackend& b, RenderTexture& t, const Camera* c) {
        if (!c) {
          if (pass) pass(b, t);
        } else if (inCameras) {
          inCameras(b, *c);
        }
      });
}

long long Graphics::FramesDrawn() {
  return S().frames;
}

// The reference is to the live list: a later Unregister puts a null in it until the next Compact,
// and a Register may move its storage.
const std::vector<Renderer*>& Graphics::Renderers() {
  State& s = S();
  s.Compact();
  return s.renderers;
}

void Graphics::Register(Renderer& r) {
  // An index of zero or more means the renderer is already listed; adding it again would draw it
  // twice.
  if (r.registryIndex_ >= 0) return;
  State& s = S();
  r.registry_ = &s;
  r.registryIndex_ = static_cast<std::ptrdiff_t>(s.renderers.size());
  s.renderers.push_back(&r);
}

void Graphics::Unregister(Renderer& r) {
  if (r.registryIndex_ < 0 || !r.registry_) return;
  // The state the renderer joined, not S(): another engine may be current by now.
  State& s = *r.registry_;
  auto i = static_cast<std::size_t>(r.registryIndex_);
  if (i < s.renderers.size() && s.renderers[i] == &r) {
    // Blanking the slot instead of erasing it leaves the other renderers' indices valid.
    s.renderers[i] = nullptr;
    ++s.holes;
  }
  r.registryIndex_ = -1;
  r.registry_ = nullptr;
}

}  // namespace engine
