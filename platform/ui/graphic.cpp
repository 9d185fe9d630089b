/*
 * Reads rich-text tags, measures text, and combines the panel groups and canvas roots that decide
 * how elements are drawn and hit. ForEachGroup is the shared walk upwards: opacity multiplies
 * along it, while the interaction and raycast checks stop at the first refusal. AlphaPath gives
 * the same product to a walk down the tree by keeping a stack of levels. Link lookup and tag
 * stripping share ParseTag, and the preferred sizes remember their last answer, so an unchanged
 * text is not laid out again.
 */
#include "platform/ui/graphic.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "platform/engine/engine.hpp"

namespace engine {

namespace {

// Walks the enabled groups from `go` upwards; f returns false to stop.
template <class F>
void ForEachGroup(const GameObject& go, F&& f) {
  for (const Transform* t = &go.transform(); t; t = t->Parent()) {
    bool stop = false;
    // The components themselves, not a list of them: asked for every
    // element of a panel, every frame.
    for (const auto& c : t->gameObject().Components()) {
      const auto* g = c->IsDestroyed() ? nullptr : detail::As<const CanvasGroup>(c.get());
      if (!g || !g->Enabled()) continue;
      if (!f(*g)) return;
      // Only noted here, not acted on at once: the remaining groups of the same object still
      // count, and the walk ends after them.
      if (g->ignoreParentGroups) stop = true;
    }
    if (stop) return;
  }
}

// Parses a tag at text[i] == '<'. Returns the tag's end (index after '>') or
// npos; name receives the lower-cased tag name without '/', value the text
// after '=' (quotes removed).
std::size_t ParseTag(std::string_view text, std::size_t i, std::string& name, std::string& value, bool& closing) {
  std::size_t end = text.find('>', i + 1);
  if (end == std::string_view::npos) return std::string_view::npos;
  std::string_view body = text.substr(i + 1, end - i - 1);
  closing = !body.empty() && body.front() == '/';
  if (closing) body.remove_prefix(1);
  // With no '=', eq is npos and substr takes the whole body as the name. For <size=65%> the name
  // is "size" and the value "65%".
  std::size_t eq = body.find('=');
  std::string_view n = body.substr(0, eq);
  name.clear();
  for (char c : n) name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  value.clear();
  if (eq != std::string_view::npos) {
    std::string_view v = body.substr(eq + 1);
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    // Quotes go only when the two ends match.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
      v = v.substr(1, v.size() - 2);
    }
    value = std::string(v);
  }
  return end + 1;
}

constexpr std::array<std::string_view, 18> kKnownTags = {
    "size", "link",  "b",    "i",       "u",           "s",    "color",     "sup",       "sub",
    "mark", "alpha", "font", "voffset", "line-height", "nobr", "lowercase", "uppercase", "br"};

bool KnownTag(const std::string& name) {
  for (std::string_view k : kKnownTags)
    if (name == k) return true;
  return false;
}

}  // namespace

bool Graphic::IsRaycastable() const {
  return raycastTarget && IsActiveAndEnabled() && CanvasGroup::AllowsRaycasts(gameObject());
}

std::vector<std::string> Text::LinkIds(std::string_view text) {
  std::vector<std::string> out;
  std::string name, value;
  bool closing = false;
  // The search resumes just after this '<', not after the tag's end, so a stray one hides nothing:
  // in "<<link=a>" the first parse gives the name "<link", the second finds the link.
  for (std::size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
    std::size_t end = ParseTag(text, i, name, value, closing);
    // No '>' follows this point, so no later '<' can be closed either.
    if (end == std::string_view::npos) break;
    if (!closing && name == "link") out.push_back(value);
  }
  return out;
}

std::optional<std::string> Text::FirstLinkId() const {
  auto ids = LinkIds(text);
  if (ids.empty()) return std::nullopt;
  return ids.front();
}

std::string Text::StripTags(std::string_view text) {
  std::string out;
  std::string name, value;
  bool closing = false;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      std::size_t end = ParseTag(text, i, name, value, closing);
      // An unclosed or unknown tag falls through and is copied one character at a time, so "a < b"
      // stays whole and a known tag after a stray '<' is still found.
      if (end != std::string_view::npos && KnownTag(name)) {
        if (name == "br") out.push_back('\n');
        i = end;
        continue;
      }
    }
    out.push_back(text[i++]);
  }
  return out;
}

float Text::ScreenPixelsPerUnit() const {
  const Rect r = transform().ScreenRect();
  const Vec2 units = transform().RectSize();
  // Uses the width ratio, then the height ratio when the rectangle has no width, and 1 when it has
  // neither, so nothing is divided by zero.
  return units.x > 0 ? r.width / units.x : (units.y > 0 ? r.height / units.y : 1.0f);
}

TextLayout::Options Text::LayoutOptions(float pixelsPerUnit) const {
  TextLayout::Options o;
  o.pixelSize = static_cast<float>(fontSize) * pixelsPerUnit;
  o.alignment = alignment;
  o.wrap = wrap;
  o.richText = richText;
  o.lineSpacing = lineSpacing;
  o.color = color;
  return o;
}

float Text::PreferredWidth() const {
  // The unwrapped width does not depend on the rectangle, so the key uses a fixed wrap of false
  // and a box width of 0.
  if (widthAsked_.Same(*this, false, 0)) return widthAsked_.size;
  TextLayout::Options o = LayoutOptions(1.0f);
  o.wrap = false;
  const float w = std::ceil(TextLayout::Make(Font::Default(), text, Rect{0, 0, 0, 0}, o).Size().x);
  widthAsked_.Keep(*this, false, 0, w);
  return w;
}

float Text::PreferredHeight() const {
  const Vec2 size = transform().RectSize();
  // The key includes the rectangle's width because wrapping depends on it: a resized label is
  // measured again even with the same text.
  if (heightAsked_.Same(*this, wrap, size.x)) return heightAsked_.size;
  const TextLayout::Options o = LayoutOptions(1.0f);
  const float h = std::ceil(TextLayout::Make(Font::Default(), text, Rect{0, 0, size.x, 0}, o).Size().y);
  heightAsked_.Keep(*this, wrap, size.x, h);
  return h;
}

float CanvasGroup::EffectiveAlpha(const GameObject& go) {
  float a = 1.0f;
  ForEachGroup(go, [&](const CanvasGroup& g) {
    a *= g.alpha;
    return true;
  });
  return a;
}

CanvasGroup::AlphaPath::AlphaPath(const GameObject& go) {
  std::vector<const GameObject*> up;
  for (const Transform* t = &go.transform(); t; t = t->Parent()) up.push_back(&t->gameObject());
  // The objects were collected from go upwards; entering them in reverse leaves the root at the
  // bottom of levels_ and go on top.
  for (auto it = up.rbegin(); it != up.rend(); ++it) Enter(**it);
}

void CanvasGroup::AlphaPath::Enter(const GameObject& go) {
  Level l;
  for (const auto& c : go.Components()) {
    const auto* g = c->IsDestroyed() ? nullptr : detail::As<const CanvasGroup>(c.get());
    if (!g || !g->Enabled()) continue;
    l.alphas.push_back(g->alpha);
    if (g->ignoreParentGroups) l.ignoresParents = true;
  }
  // Pushed even when the object has no groups, so that each Leave removes exactly the level its
  // Enter added.
  levels_.push_back(std::move(l));
}

float CanvasGroup::AlphaPath::Alpha() const {
  // As EffectiveAlpha: from the object up, each object's groups in order,
  // stopping after an object with a group that ignores those above it.
  float a = 1.0f;
  for (auto it = levels_.rbegin(); it != levels_.rend(); ++it) {
    for (float x : it->alphas) a *= x;
    if (it->ignoresParents) break;
  }
  return a;
}

bool CanvasGroup::AllowsInteraction(const GameObject& go) {
  bool ok = true;
  ForEachGroup(go, [&](const CanvasGroup& g) {
    // Returning the flag ends the walk at the first group that forbids interaction, so a
    // permissive group further up cannot overwrite the refusal.
    ok = g.interactable;
    return ok;
  });
  return ok;
}

bool CanvasGroup::AllowsRaycasts(const GameObject& go) {
  bool ok = true;
  ForEachGroup(go, [&](const CanvasGroup& g) {
    ok = g.blocksRaycasts;
    return ok;
  });
  return ok;
}

bool Canvas::IsScreenRoot(const GameObject& go) {
  return go.transform().IsCanvasRoot() || go.GetComponent<Canvas>();
}

std::vector<GameObject*> Canvas::ScreenRoots() {
  std::vector<GameObject*> roots;
  if (!Engine::HasCurrent()) return roots;
  for (Scene* s : Engine::Current().Scenes().LoadedScenes())
    for (GameObject* r : s->Roots())
      if (IsScreenRoot(*r)) roots.push_back(r);
  auto order = [](const GameObject* g) {
    const Canvas* c = g->GetComponent<Canvas>();
    return c ? c->sortingOrder : 0;
  };
  // The sort must be stable: roots with equal orders keep the scene and root order in which they
  // were collected, and touches rely on that same order.
  std::stable_sort(roots.begin(), roots.end(), [&](GameObject* a, GameObject* b) { return order(a) < order(b); });
  return roots;
}

std::string CanvasGroup::Describe() const {
  return fmt::format("alpha={:g} interactable={} blocksRaycasts={}", alpha, interactable, blocksRaycasts);
}

}  // namespace engine
