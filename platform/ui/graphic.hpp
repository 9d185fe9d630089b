#pragma once
// Drawable UI elements (state only: a renderer reads it), panel opacity
// groups and canvas ordering.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"
#include "platform/ui/text_layout.hpp"

namespace engine {

// A picture reference: a name and pixel size, and the file it comes from
// when it has one. A default-constructed sprite is "none".
struct Sprite {
  std::string name;
  int width = 0;
  int height = 0;
  std::optional<std::string> path;

  bool IsNone() const { return name.empty() && !path; }
  friend bool operator==(const Sprite&, const Sprite&) = default;
};

// Base of every drawn UI element. Enabled (the component flag) and active in
// the hierarchy: drawn, and hit by the pointer when `raycastTarget` is set.
class Graphic : public Component {
 public:
  Color color{1, 1, 1, 1};
  bool raycastTarget = true;

  Color GetColor() const { return color; }
  void SetColor(Color c) { color = c; }
  // Whether the pointer can hit this element now: active, enabled, a raycast
  // target, and no enclosing panel group turns raycasts off.
  bool IsRaycastable() const;
};

// Text label. Rich-text tags (<size=65%>, <link="id">, <b>, <color=...>) are
// kept verbatim in `text`; helpers below read them.
class Text : public Graphic {
 public:
  Text() = default;
  explicit Text(std::string t) : text(std::move(t)) {}

  std::string text;
  int fontSize = 36;
  bool richText = true;
  TextAnchor alignment = TextAnchor::MiddleCenter;
  bool wrap = true;  // lines break at spaces to fit the rectangle's width
  float lineSpacing = 1.0f;

  // The size the text asks for, in its rectangle's units: the width of its
  // longest line unwrapped, and the height of its lines wrapped at the
  // rectangle's current width (unwrapped when wrapping is off).
  float PreferredWidth() const;
  float PreferredHeight() const;
  // Screen pixels per unit of the text's rectangle, as it stands on screen.
  float ScreenPixelsPerUnit() const;
  // How the text is laid out at `pixelsPerUnit` pixels per unit of its
  // rectangle: font size, alignment, wrapping, rich text, spacing, colour.
  TextLayout::Options LayoutOptions(float pixelsPerUnit) const;

  const std::string& GetText() const { return text; }
  void SetText(std::string t) { text = std::move(t); }

  // Link ids of the <link="..."> tags (also <link='...'> and <link=...>), in
  // order of appearance.
  static std::vector<std::string> LinkIds(std::string_view richText);
  std::vector<std::string> LinkIds() const { return LinkIds(text); }
  // Id of the first link tag; none when the text has no link.
  std::optional<std::string> FirstLinkId() const;
  // The text without the rich-text tags it knows (size, link, b, i, u, s,
  // color, sup, sub, mark, alpha, font, voffset, line-height, nobr, lowercase,
  // uppercase); anything else in angle brackets is kept.
  static std::string StripTags(std::string_view richText);
  std::string PlainText() const { return StripTags(text); }

  std::string TypeName() const override { return "Text"; }
  std::string Describe() const override { return text; }

 private:
  // The last size asked for and what it was asked with: labels that take
  // their text's size every frame (the sale-point cards) ask again and again
  // with the same text.
  struct SizeAsked {
    std::string text;
    int fontSize = 0;
    bool richText = false, wrap = false;
    float lineSpacing = 0, width = 0;
    float size = 0;
    bool valid = false;
    bool Same(const Text& t, bool w, float boxWidth) const {
      return valid && fontSize == t.fontSize && richText == t.richText && wrap == w && lineSpacing == t.lineSpacing &&
             width == boxWidth && text == t.text;
    }
    void Keep(const Text& t, bool w, float boxWidth, float got) {
      text = t.text;
      fontSize = t.fontSize;
      richText = t.richText;
      wrap = w;
      lineSpacing = t.lineSpacing;
      width = boxWidth;
      size = got;
      valid = true;
    }
  };
  mutable SizeAsked widthAsked_, heightAsked_;
};

class Image : public Graphic {
 public:
  Sprite sprite;
  bool preserveAspect = false;

  const Sprite& GetSprite() const { return sprite; }
  void SetSprite(Sprite s) { sprite = std::move(s); }

  std::string TypeName() const override { return "Image"; }
  std::string Describe() const override { return sprite.name; }
};

// Panel opacity group: its alpha multiplies the alpha of everything below it,
// and it can make its subtree non-interactable or transparent to the pointer.
class CanvasGroup final : public Component {
 public:
  float alpha = 1.0f;  // kept in 0..1 by SetAlpha
  bool interactable = true;
  bool blocksRaycasts = true;
  // Groups above this one do not apply to its subtree.
  bool ignoreParentGroups = false;

  float Alpha() const { return alpha; }
  void SetAlpha(float a) { alpha = Clamp01(a); }

  // Effective values for an object, combining every enabled group from the
  // object up to the root (or up to a group that ignores its parents).
  static float EffectiveAlpha(const GameObject& go);
  static bool AllowsInteraction(const GameObject& go);
  static bool AllowsRaycasts(const GameObject& go);

  // EffectiveAlpha for a walk down a tree: each object's groups are read
  // once as the walk enters it (Enter / Leave around its children), not
  // again for every element below. Alpha() is EffectiveAlpha of the object
  // entered last, multiplied in the same order.
  class AlphaPath {
   public:
    // Starts at `go` (entered, with the groups above it).
    explicit AlphaPath(const GameObject& go);
    void Enter(const GameObject& go);
    void Leave() { levels_.pop_back(); }
    float Alpha() const;

   private:
    struct Level {
      std::vector<float> alphas;  // its enabled groups, in component order
      bool ignoresParents = false;
    };
    std::vector<Level> levels_;  // the root first
  };

  std::string TypeName() const override { return "CanvasGroup"; }
  std::string Describe() const override;
};

// Drawing order of a root canvas: higher orders are drawn over lower ones;
// equal orders keep scene and root order. Roots without a Canvas count 0.
class Canvas : public Component {
 public:
  int sortingOrder = 0;
  std::string TypeName() const override { return "Canvas"; }

  // Whether `go` is a root of the screen's UI (a canvas root rectangle, or
  // an object with a Canvas). UI outside them stands in the world.
  static bool IsScreenRoot(const GameObject& go);
  // The screen's root canvases of the current engine's loaded scenes, in
  // drawing order; touches go to them in the reverse order.
  static std::vector<GameObject*> ScreenRoots();
};

}  // namespace engine
