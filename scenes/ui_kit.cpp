/*
 * Builds the shared UI pieces as game objects with their components already set, and returns
 * references so that callers can adjust them further. MakePanel is the base: texts, buttons and
 * fading panels are each a panel rectangle with components added. Content normally goes under the
 * transform that SafeAreaOf finds in a canvas made by MakeCanvas.
 */
#include "scenes/ui_kit.hpp"

#include "flow/screen_resolution_changer.hpp"
#include "platform/engine/layers.hpp"
#include "platform/ui/canvas_scaler.hpp"

namespace norvane::scenes {

engine::GameObject& MakeCanvas(engine::Scene& scene, const std::string& name, int sortingOrder) {
  engine::GameObject& canvas = engine::GameObject::CreateIn(scene, name);
  canvas.transform().MakeRect();
  canvas.SetLayer(engine::Layers::kUI);
  MakeCanvasOf(canvas, sortingOrder);
  engine::GameObject& safe = engine::GameObject::CreateUI("SafeArea", &canvas.transform());
  // Anchors at the parent's corners with a zero size delta make the child fill the whole canvas.
  safe.transform().SetAnchors({0, 0}, {1, 1});
  safe.transform().SetSizeDelta({0, 0});
  safe.AddComponent<SafeArea>();
  return canvas;
}

void MakeCanvasOf(engine::GameObject& canvas, int sortingOrder) {
  canvas.AddComponent<engine::Canvas>().sortingOrder = sortingOrder;
  auto& scaler = canvas.AddComponent<engine::CanvasScaler>();
  scaler.referenceResolution = {1080, 1920};
  // Applied after the reference resolution is set, so that the scaling uses 1080 by 1920.
  scaler.Apply();
  canvas.AddComponent<ScreenResolutionChanger>().canvasScaler = &scaler;
}

engine::Transform& SafeAreaOf(engine::GameObject& canvas) {
  engine::Transform* t = canvas.transform().Find("SafeArea");
  // A canvas without a "SafeArea" child gives its own transform, so callers always get a usable
  // parent.
  return t ? *t : canvas.transform();
}

engine::GameObject& MakePanel(engine::Transform& parent, const std::string& name, engine::Vec2 anchorMin,
                              engine::Vec2 anchorMax, engine::Vec2 size, engine::Vec2 position) {
  engine::GameObject& g = engine::GameObject::CreateUI(name, &parent);
  g.transform().SetAnchors(anchorMin, anchorMax);
  // The size is relative to the anchors: with both at one point it is the panel's own size, while
  // with {0, 0} to {1, 1} it is added to the parent's, so zero fills it.
  g.transform().SetSizeDelta(size);
  g.transform().SetAnchoredPosition(position);
  return g;
}

engine::Text& MakeText(engine::Transform& parent, const std::string& name, const std::string& text, engine::Vec2 size,
                       engine::Vec2 position, int fontSize) {
  engine::GameObject& g = MakePanel(parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, size, position);
  auto& t = g.AddComponent<engine::Text>(text);
  t.fontSize = fontSize;
  // Labels let presses through to what lies behind them, such as the image of the button they sit
  // on.
  t.raycastTarget = false;
  return t;
}

engine::Button& MakeButton(engine::Transform& parent, const std::string& name, const std::string& label,
                           engine::Vec2 size, engine::Vec2 position) {
  engine::GameObject& g = MakePanel(parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, size, position);
  g.AddComponent<engine::Image>().color = engine::Color{0.12f, 0.16f, 0.28f, 1};
  auto& b = g.AddComponent<engine::Button>();
  // An empty label creates no child at all, which suits buttons that show a sprite instead.
  if (!label.empty()) MakeText(g.transform(), "Label", label, size, {0, 0}, 44).color = engine::Color{1, 1, 1, 1};
  return b;
}

ScreenHider& MakeFadingPanel(engine::Transform& parent, const std::string& name, const std::string& text,
                             engine::Vec2 size, engine::Vec2 position, const FadingPanelStyle& style) {
  // Positions count from this edge and y grows upwards, so a panel hung from the top needs a
  // negative y to come down into view.
  const engine::Vec2 anchor{0.5f, style.fromTop ? 1.0f : 0.0f};
  engine::GameObject& p = MakePanel(parent, name, anchor, anchor, size, position);
  AddHintCard(p).raycastTarget = !style.passesTaps;
  // With size {640, 260} and the default margins {40, 20} the text box is {600, 240}: 20 free on
  // the left and right, 10 above and below.
  MakeText(p.transform(), "Text", text, size - style.margins, {0, 0}, style.fontSize).color = engine::Color{1, 1, 1, 1};
  auto& group = p.AddComponent<engine::CanvasGroup>();
  group.SetAlpha(style.shown ? 1.0f : 0.0f);
  auto& h = p.AddComponent<ScreenHider>();
  h.Method = HideMethod::Fade;
  h.Group = &group;
  h.AnimTime = 0.3f;
  // Active state and alpha both follow `shown`, so the panel starts either fully visible or both
  // transparent and inactive.
  p.SetActive(style.shown);
  return h;
}

}  // namespace norvane::scenes
