#include "platform/ui/ui_drawer.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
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

int SortingOrder(GameObject* root) {
  Canvas* c = root->GetComponent<Canvas>();
  return c ? c->sortingOrder : 0;
}

Color32 Straight(Color c, float alpha) {
  return ToColor32(Color{c.r, c.g, c.b, c.a * alpha});
}

class Pass {
 public:
  Pass(RenderBackend& b, RenderTexture& t) : backend_(b), target_(t), font_(Font::Default()) {}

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
    backend_.DrawQuads(verts_, texture_, clipped_ ? &clip_ : nullptr);
    verts_.clear();
  }

 private:
  void Quad(const Rect& r, Vec2 uv0, Vec2 uv1, Color32 c, const Texture* tex, const Rect& clip) {
    bool clipped = clip.width < ScrollRect::kNoClip.width;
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
    Vec2 units = tr.RectSize();
    float scale = units.x > 0 ? r.width / units.x : (units.y > 0 ? r.height / units.y : 1.0f);
    TextLayout::Options o;
    o.pixelSize = static_cast<float>(t.fontSize) * scale;
    o.alignment = t.alignment;
    o.wrap = t.wrap;
    o.richText = t.richText;
    o.lineSpacing = t.lineSpacing;
    o.color = t.color;
    TextLayout layout = TextLayout::Make(font_, t.text, r, o);
    for (const TextLayout::Quad& q : layout.Quads()) {
      Color32 c = Straight(q.color, alpha);
      if (c.a) Quad(q.rect, q.uvMin, q.uvMax, c, font_.Atlas().get(), clip);
    }
  }

  RenderBackend& backend_;
  RenderTexture& target_;
  Font& font_;
  std::vector<UIVertex> verts_;
  const Texture* texture_ = nullptr;
  bool clipped_ = false;
  Rect clip_{};
};

}  // namespace

void UIDrawer::DrawCanvases(RenderBackend& backend, RenderTexture& target) {
  if (!Engine::HasCurrent()) return;
  std::vector<GameObject*> roots;
  for (Scene* s : Engine::Current().Scenes().LoadedScenes())
    for (GameObject* r : s->Roots())
      if (r->transform().IsCanvasRoot() || r->GetComponent<Canvas>()) roots.push_back(r);
  std::stable_sort(roots.begin(), roots.end(),
                   [](GameObject* a, GameObject* b) { return SortingOrder(a) < SortingOrder(b); });
  backend.BeginOverlay(target);
  Pass pass(backend, target);
  for (GameObject* r : roots) pass.Walk(*r, 1.0f, ScrollRect::kNoClip);
  pass.Flush();
  backend.EndOverlay();
}

Connection UIDrawer::Attach() {
  return Graphics::AddOverlay([](RenderBackend& b, RenderTexture& screen) { DrawCanvases(b, screen); });
}

}  // namespace engine
