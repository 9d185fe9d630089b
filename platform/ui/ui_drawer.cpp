#include "platform/ui/ui_drawer.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/png_file.hpp"
#include "platform/services/app_paths.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/scroll_rect.hpp"
#include "platform/ui/text_layout.hpp"

namespace engine {

namespace {

// Pictures by file, loaded once; a file that cannot be read is reported
// once and drawn as its colour.
class Pictures {
 public:
  const Texture* Get(const std::string& path) {
    auto it = loaded_.find(path);
    if (it != loaded_.end()) return it->second.get();
    // Relative paths are in the application's read-only data folder.
    std::string file = path;
    if (!file.empty() && file.front() != '/') file = platform::AppPaths::AssetsDir() + "/" + file;
    PngLoadResult r = LoadPng(file);
    if (!r) Log::Warning("[UI] picture not shown: " + r.error);
    return loaded_.emplace(path, r.texture).first->second.get();
  }

 private:
  std::unordered_map<std::string, std::shared_ptr<Texture2D>> loaded_;
};

Pictures& PicturesOf() {
  static Pictures p;  // pictures are read-only files; one cache serves every engine
  return p;
}

Color32 Straight(Color c, float alpha) {
  return ToColor32(Color{c.r, c.g, c.b, c.a * alpha});
}

// Where a tree of world-space UI lies. Its rectangles are laid out as on a
// screen (ScreenRect), around `origin`, the root's pivot; the root's frame
// takes them into the world (its scale: metres per unit). Text is laid out
// with `raster` pixels per unit, about what a camera shows of it, so glyphs
// are neither blurred nor wasted.
struct Plane {
  Mat4 toWorld{1.0f};
  Vec2 origin{0};
  float raster = 1;
};

class Pass {
 public:
  // plane: none draws over the screen in target pixels.
  Pass(RenderBackend& b, const Plane* plane) : backend_(b), font_(Font::Default()), plane_(plane) {}

  void Walk(GameObject& go, float alpha, const Rect& clip) {
    if (!go.ActiveSelf() || go.IsDestroyed()) return;
    for (CanvasGroup* g : go.GetComponents<CanvasGroup>()) {
      if (!g->Enabled()) continue;
      alpha = g->ignoreParentGroups ? g->alpha : alpha * g->alpha;
    }
    if (alpha > 0.0f && go.transform().IsRect()) {
      for (Graphic* g : go.GetComponents<Graphic>()) {
        if (!g->Enabled()) continue;
        if (auto* img = dynamic_cast<Image*>(g)) DrawImage(*img, alpha, clip);
        if (auto* txt = dynamic_cast<Text*>(g)) DrawText(*txt, alpha, clip);
      }
    }
    Rect below = ScrollRect::ClipBelow(go, clip);
    if (below.width <= 0 || below.height <= 0) return;
    for (Transform* c : go.transform().Children()) Walk(c->gameObject(), alpha, below);
  }

  void Flush() {
    if (verts_.empty()) return;
    if (plane_) {
      world_.clear();
      for (const UIVertex& v : verts_) {
        Vec4 w = plane_->toWorld * Vec4(v.position.x - plane_->origin.x, v.position.y - plane_->origin.y, 0, 1);
        world_.push_back({Vec3(w), v.uv, v.color});
      }
      backend_.DrawWorldQuads(world_, texture_);
    } else {
      backend_.DrawQuads(verts_, texture_, clipped_ ? &clip_ : nullptr);
    }
    verts_.clear();
  }

 private:
  // Cuts an axis-aligned quad to `clip`, its texture coordinates with it;
  // false when nothing is left.
  static bool Cut(Rect& r, Vec2& uv0, Vec2& uv1, const Rect& clip) {
    float x0 = std::max(r.x, clip.x), x1 = std::min(r.x + r.width, clip.x + clip.width);
    float y0 = std::max(r.y, clip.y), y1 = std::min(r.y + r.height, clip.y + clip.height);
    if (x1 <= x0 || y1 <= y0) return false;
    auto at = [](float a, float b, float from, float size, float p) {
      return size > 0 ? a + (b - a) * (p - from) / size : a;
    };
    Vec2 n0{at(uv0.x, uv1.x, r.x, r.width, x0), at(uv0.y, uv1.y, r.y, r.height, y0)};
    Vec2 n1{at(uv0.x, uv1.x, r.x, r.width, x1), at(uv0.y, uv1.y, r.y, r.height, y1)};
    r = Rect{x0, y0, x1 - x0, y1 - y0};
    uv0 = n0;
    uv1 = n1;
    return true;
  }

  void Quad(Rect r, Vec2 uv0, Vec2 uv1, Color32 c, const Texture* tex, const Rect& clip) {
    bool clipped = clip.width < ScrollRect::kNoClip.width;
    // A plane seen in perspective has no scissor rectangle: it is cut here.
    if (plane_ && clipped) {
      if (!Cut(r, uv0, uv1, clip)) return;
      clipped = false;
    }
    if (tex != texture_ || clipped != clipped_ || (clipped && !(clip == clip_))) {
      Flush();
      texture_ = tex;
      clipped_ = clipped;
      clip_ = clip;
    }
    verts_.push_back({{r.x, r.y}, {uv0.x, uv0.y}, c});
    verts_.push_back({{r.x, r.y + r.height}, {uv0.x, uv1.y}, c});
    verts_.push_back({{r.x + r.width, r.y + r.height}, {uv1.x, uv1.y}, c});
    verts_.push_back({{r.x + r.width, r.y}, {uv1.x, uv0.y}, c});
  }

  void DrawImage(const Image& img, float alpha, const Rect& clip) {
    Color32 c = Straight(img.color, alpha);
    if (c.a == 0) return;
    Rect r = img.transform().ScreenRect();
    const Texture* pic = img.sprite.path ? PicturesOf().Get(*img.sprite.path) : nullptr;
    if (!pic) {
      Vec2 w = font_.WhiteUV();
      Quad(r, w, w, c, font_.Atlas().get(), clip);
      return;
    }
    if (img.preserveAspect && pic->Height() > 0 && r.height > 0) {
      float ar = static_cast<float>(pic->Width()) / static_cast<float>(pic->Height());
      if (r.width / r.height > ar) {
        float w = r.height * ar;
        r = Rect{r.x + (r.width - w) * 0.5f, r.y, w, r.height};
      } else {
        float h = r.width / ar;
        r = Rect{r.x, r.y + (r.height - h) * 0.5f, r.width, h};
      }
    }
    Quad(r, {0, 0}, {1, 1}, c, pic, clip);
  }

  void DrawText(const Text& t, float alpha, const Rect& clip) {
    if (t.text.empty()) return;
    const Transform& tr = t.transform();
    Rect r = tr.ScreenRect();
    // In the world the text is laid out in raster pixels and brought back.
    const float k = plane_ ? plane_->raster : 1.0f;
    const Vec2 at = plane_ ? plane_->origin : Vec2(0);
    const TextLayout::Options o = t.LayoutOptions(t.ScreenPixelsPerUnit() * k);
    Rect box = plane_ ? Rect{(r.x - at.x) * k, (r.y - at.y) * k, r.width * k, r.height * k} : r;
    TextLayout layout = TextLayout::Make(font_, t.text, box, o);
    for (const TextLayout::Quad& q : layout.Quads()) {
      Color32 c = Straight(q.color, alpha);
      if (!c.a) continue;
      Rect qr = plane_ ? Rect{q.rect.x / k + at.x, q.rect.y / k + at.y, q.rect.width / k, q.rect.height / k} : q.rect;
      Quad(qr, q.uvMin, q.uvMax, c, font_.Atlas().get(), clip);
    }
  }

  RenderBackend& backend_;
  Font& font_;
  const Plane* plane_;
  std::vector<UIVertex> verts_;
  std::vector<WorldUIVertex> world_;
  const Texture* texture_ = nullptr;
  bool clipped_ = false;
  Rect clip_{};
};

// Roots of world-space UI below `go`: rectangles whose parent is no
// rectangle, outside the screen's canvases.
void CollectWorldRoots(GameObject& go, std::vector<GameObject*>& out) {
  if (!go.ActiveSelf() || go.IsDestroyed()) return;
  const Transform& t = go.transform();
  if (Canvas::IsScreenRoot(go)) return;
  if (t.IsRect()) {
    out.push_back(&go);
    return;
  }
  for (Transform* c : t.Children()) CollectWorldRoots(c->gameObject(), out);
}

// Raster pixels per unit for text `distance` in front of `camera` at
// `metresPerUnit`: what the camera shows, in steps of a half octave (a
// moving camera reuses a few glyph sizes), within 1/4..2. Nearer than that
// the glyphs are magnified: every size kept costs room in the one glyph
// atlas, and the biggest ones would soon fill it.
float RasterOf(const Camera& camera, float distance, float metresPerUnit) {
  float d = std::max(distance, std::max(camera.nearClipPlane, 1e-3f));
  float tanHalf = std::tan(glm::radians(camera.fieldOfView) * 0.5f);
  float perUnit = metresPerUnit * static_cast<float>(camera.PixelHeight()) / (2.0f * d * std::max(tanHalf, 1e-4f));
  if (!(perUnit > 0)) return 1.0f;
  float steps = std::round(std::log2(perUnit) * 2.0f);
  return std::exp2(std::clamp(steps, -4.0f, 2.0f) * 0.5f);
}

}  // namespace

void UIDrawer::DrawCanvases(RenderBackend& backend, RenderTexture& target) {
  if (!Engine::HasCurrent()) return;
  const std::vector<GameObject*> roots = Canvas::ScreenRoots();
  backend.BeginOverlay(target);
  Pass pass(backend, nullptr);
  for (GameObject* r : roots) pass.Walk(*r, 1.0f, ScrollRect::kNoClip);
  pass.Flush();
  backend.EndOverlay();
}

void UIDrawer::DrawWorld(RenderBackend& backend, const Camera& camera) {
  if (!Engine::HasCurrent()) return;
  std::vector<GameObject*> found;
  for (Scene* s : Engine::Current().Scenes().LoadedScenes())
    for (GameObject* r : s->Roots()) CollectWorldRoots(*r, found);
  if (found.empty()) return;
  struct Tree {
    GameObject* root;
    float distance;  // along the camera's forward axis
  };
  std::vector<Tree> trees;
  const Mat4 toCamera = camera.WorldToCameraMatrix();
  for (GameObject* g : found) {
    if (!(camera.cullingMask & (1 << g->Layer()))) continue;
    trees.push_back({g, (toCamera * Vec4(g->transform().Position(), 1.0f)).z});
  }
  // Blended things are drawn back to front.
  std::stable_sort(trees.begin(), trees.end(), [](const Tree& a, const Tree& b) { return a.distance > b.distance; });
  for (const Tree& t : trees) {
    const Transform& tr = t.root->transform();
    Plane plane;
    plane.toWorld = tr.LocalToWorld();
    Rect rr = tr.ScreenRect();
    plane.origin = Vec2(rr.x + tr.Pivot().x * rr.width, rr.y + tr.Pivot().y * rr.height);
    plane.raster = RasterOf(camera, t.distance, glm::length(Vec3(plane.toWorld[0])));
    const Transform* parent = tr.Parent();
    Pass pass(backend, &plane);
    pass.Walk(*t.root, parent ? CanvasGroup::EffectiveAlpha(parent->gameObject()) : 1.0f, ScrollRect::kNoClip);
    pass.Flush();
  }
}

Connection UIDrawer::Attach() {
  return Graphics::AddOverlay([](RenderBackend& b, RenderTexture& screen) { DrawCanvases(b, screen); },
                              [](RenderBackend& b, const Camera& camera) { DrawWorld(b, camera); });
}

}  // namespace engine
