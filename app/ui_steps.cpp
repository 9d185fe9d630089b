#include "app/ui_steps.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/runner.hpp"
#include "app/scenario.hpp"
#include "platform/engine/input.hpp"
#include "platform/engine/screen.hpp"
#include "platform/render/camera.hpp"
#include "platform/ui/event_system.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/scroll_rect.hpp"
#include "platform/ui/selectable.hpp"
#include "platform/ui/text_layout.hpp"
#include "platform/io/input_file.hpp"

namespace norvane::app {

using nlohmann::json;

namespace {

// Names and texts from the scenario or the scenes, quoted for a message:
// escaped (no line breaks or direction controls reach the terminal) and cut.
std::string Q(std::string_view s) {
  return platform::ExcerptText(s, 120);
}

engine::GameObject* Target(Runner& r, const Step& s, const std::string& name) {
  engine::GameObject* g = r.FindActive(name);
  if (!g) {
    r.Fail(s, r.FindObjects(name).empty() ? fmt::format("no object {} in the loaded scenes", Q(name))
                                          : fmt::format("{} is not active", Q(name)));
  }
  return g;
}

bool Click(Runner& r, const Step& s) {
  const std::string name = s.body["click"].get<std::string>();
  engine::GameObject* g = Target(r, s, name);
  if (!g) return false;
  engine::Ref<engine::GameObject> ref = g;
  bool clicked = false;
  // The tap is routed at the start of the next frame, like real input.
  r.InputThenFrame([&] {
    if (auto* go = ref.Get()) clicked = engine::EventSystem::ClickObject(*go);
  });
  if (!clicked) {
    r.Fail(s, fmt::format("{} did not take the click (not interactable, or nothing handles clicks)", Q(name)));
    return false;
  }
  return true;
}

bool SetToggle(Runner& r, const Step& s) {
  const std::string name = s.body["toggle"].get<std::string>();
  engine::GameObject* g = Target(r, s, name);
  if (!g) return false;
  auto* t = g->GetComponent<engine::Toggle>();
  if (!t) {
    r.Fail(s, fmt::format("{} has no toggle", Q(name)));
    return false;
  }
  engine::Ref<engine::Toggle> ref = t;
  const bool on = s.body["on"].get<bool>();
  r.InputThenFrame([&] {
    if (auto* tg = ref.Get()) tg->SetIsOn(on);
  });
  return true;
}

bool Type(Runner& r, const Step& s) {
  const std::string name = s.body["type"].get<std::string>();
  engine::GameObject* g = Target(r, s, name);
  if (!g) return false;
  auto* f = g->GetComponent<engine::InputField>();
  if (!f) {
    r.Fail(s, fmt::format("{} has no text field", Q(name)));
    return false;
  }
  engine::Ref<engine::InputField> ref = f;
  const std::string text = s.body["text"].get<std::string>();
  bool typed = false;
  r.InputThenFrame([&] {
    if (auto* fld = ref.Get()) typed = fld->Type(text);
  });
  if (!typed) {
    r.Fail(s, fmt::format("{} does not accept text", Q(name)));
    return false;
  }
  return true;
}

bool Key(Runner& r, const Step& s) {
  auto k = engine::KeyFromName(s.body["key"].get<std::string>());
  engine::Input::KeyDown(k.value_or(engine::Key::Escape));
  r.StepFrame();
  return true;
}

bool Pointer(Runner& r, const Step& s) {
  const std::string phase = s.body["pointer"].get<std::string>();
  engine::Vec2 p{s.body["x"].get<float>(), s.body["y"].get<float>()};
  if (phase == "down") engine::Input::PointerDown(p);
  if (phase == "move") engine::Input::PointerMove(p);
  if (phase == "up") engine::Input::PointerUp(p);
  r.StepFrame();
  return true;
}

// A scenario's click reaches its control whatever lies over it; a user's
// tap lands on what is drawn on top. This checks that a tap at the centre of
// each named control would reach it: on screen, interactable, and its click
// handler the one of the topmost target there.
std::string CheckTappable(Runner& r, const json& names) {
  std::string problems;
  auto add = [&](const std::string& p) { problems += (problems.empty() ? "" : "\n  ") + p; };
  for (const auto& n : names) {
    const std::string name = n.get<std::string>();
    engine::GameObject* g = r.FindActive(name);
    if (!g) {
      add(fmt::format("tappable: no active object {}", Q(name)));
      continue;
    }
    const engine::Rect rect = g->transform().ScreenRect();
    const engine::Vec2 c{rect.x + rect.width * 0.5f, rect.y + rect.height * 0.5f};
    engine::GameObject* handler = engine::EventSystem::FindHandler<engine::IPointerClickHandler>(g);
    if (c.x < 0 || c.y < 0 || c.x > float(engine::Screen::Width()) || c.y > float(engine::Screen::Height())) {
      add(fmt::format("tappable: {} has its centre off the screen, at ({:.0f}, {:.0f})", Q(name), c.x, c.y));
      continue;
    }
    if (!handler || !engine::EventSystem::TakesClicks(*g)) {
      add(fmt::format("tappable: {} does not take taps", Q(name)));
      continue;
    }
    engine::GameObject* top = engine::EventSystem::Raycast(c);
    if (!top) {
      add(fmt::format("tappable: a tap at the centre of {} ({:.0f}, {:.0f}) hits nothing", Q(name), c.x, c.y));
    } else if (engine::EventSystem::FindHandler<engine::IPointerClickHandler>(top) != handler) {
      add(fmt::format("tappable: {} is covered at its centre ({:.0f}, {:.0f}) by {}", Q(name), c.x, c.y, Q(top->Name())));
    }
  }
  return problems;
}

// WCAG's relative luminance of an sRGB colour, and the contrast of two.
float Luminance(const engine::Color& c) {
  auto lin = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
  return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}
float Contrast(const engine::Color& a, const engine::Color& b) {
  const float la = Luminance(a);
  const float lb = Luminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// What the screen's canvases draw, in drawing order (root canvases by sorting
// order, inside one a parent before its children, earlier siblings first),
// each with the scroll viewports' clip over it.
struct Drawn {
  const engine::Graphic* graphic;
  engine::Rect clip;
};
void CollectDrawn(engine::GameObject& go, const engine::Rect& clip, std::vector<Drawn>& out) {
  if (!go.ActiveSelf() || go.IsDestroyed()) return;
  for (engine::Graphic* g : go.GetComponents<engine::Graphic>()) out.push_back({g, clip});
  const engine::Rect below = engine::ScrollRect::ClipBelow(go, clip);
  for (engine::Transform* c : go.transform().Children()) CollectDrawn(c->gameObject(), below, out);
}

engine::Rect Intersect(const engine::Rect& a, const engine::Rect& b) {
  const float x0 = std::max(a.x, b.x);
  const float y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.width, b.x + b.width);
  const float y1 = std::min(a.y + a.height, b.y + b.height);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Where a label's letters are drawn on screen: laid out as the drawer lays it
// out, within its viewport's clip. Empty when nothing of it shows.
engine::Rect InkRect(const engine::Text& t, const engine::Rect& clip) {
  const engine::TextLayout layout = engine::TextLayout::Make(
      engine::Font::Default(), t.text, t.transform().ScreenRect(), t.LayoutOptions(t.ScreenPixelsPerUnit()));
  if (layout.Quads().empty()) return {};
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (const engine::TextLayout::Quad& q : layout.Quads()) {
    x0 = std::min(x0, q.rect.x);
    y0 = std::min(y0, q.rect.y);
    x1 = std::max(x1, q.rect.x + q.rect.width);
    y1 = std::max(y1, q.rect.y + q.rect.height);
  }
  return Intersect({x0, y0, x1 - x0, y1 - y0}, clip);
}

float ShownAlpha(const engine::Graphic& g) {
  return g.IsActiveAndEnabled() ? g.color.a * engine::CanvasGroup::EffectiveAlpha(g.gameObject()) : 0.0f;
}

// What is drawn over `ink`, the letters of the label at `at` in `drawn`: the
// first mostly opaque image or visible label after it that overlaps them by
// more than a sliver. A label that an opaque panel hides whole (a control
// under the open catalogue) is hidden, not garbled, and is not reported.
const engine::Graphic* CoveredBy(const std::vector<Drawn>& drawn, std::size_t at, const engine::Rect& ink) {
  if (ink.width <= 0 || ink.height <= 0) return nullptr;
  constexpr float kSliver = 2.0f;  // pixels: anti-aliased edges may touch
  for (std::size_t j = at + 1; j < drawn.size(); ++j) {
    const engine::Graphic& g = *drawn[j].graphic;
    if (ShownAlpha(g) < 0.5f) continue;
    const auto* text = dynamic_cast<const engine::Text*>(&g);
    const bool image = dynamic_cast<const engine::Image*>(&g) != nullptr;
    if (text ? text->text.empty() : !image) continue;
    const engine::Rect over =
        Intersect(ink, text ? InkRect(*text, drawn[j].clip) : Intersect(g.transform().ScreenRect(), drawn[j].clip));
    if (over.width <= kSliver || over.height <= kSliver) continue;
    const bool hidesWhole = image && over == ink && ShownAlpha(g) >= 0.85f;
    return hidesWhole ? nullptr : &g;
  }
  return nullptr;
}

std::string PathName(const engine::GameObject& go) {
  const engine::Transform* up = go.transform().Parent();
  return up ? up->gameObject().Name() + "/" + go.Name() : go.Name();
}

}  // namespace

// A label can be read when it stands on a panel (the nearest enclosing image
// that is mostly opaque), its letters within the panel's edges, with a
// contrast of at least 3 to it (the least for large text), and nothing drawn
// after it (a panel, a button, another label) lies over its letters.
std::string ReadabilityProblems(engine::GameObject& root) {
  constexpr float kMinContrast = 3.0f;
  std::string problems;
  auto add = [&](const std::string& p) { problems += (problems.empty() ? "" : "\n  ") + p; };
  std::vector<Drawn> drawn;
  for (engine::GameObject* c : engine::Canvas::ScreenRoots()) CollectDrawn(*c, engine::ScrollRect::kNoClip, drawn);
  for (engine::Text* t : root.GetComponentsInChildren<engine::Text>()) {
    if (!t->IsActiveAndEnabled() || t->text.empty()) continue;
    const engine::Image* back = nullptr;
    for (engine::Transform* p = &t->transform(); p && !back; p = p->Parent())
      for (engine::Image* img : p->gameObject().GetComponents<engine::Image>())
        if (img->IsActiveAndEnabled() && img->color.a >= 0.5f) back = img;
    if (!back) {
      // Straight on the camera's image, whose light walls and floors can be
      // as light as the letters.
      add(fmt::format("readable: {} stands on no panel", Q(PathName(t->gameObject()))));
      continue;
    }
    const auto at = std::find_if(drawn.begin(), drawn.end(), [t](const Drawn& d) { return d.graphic == t; });
    if (at != drawn.end() && ShownAlpha(*t) >= 0.5f) {
      const engine::Rect ink = InkRect(*t, at->clip);
      if (const engine::Graphic* over = CoveredBy(drawn, static_cast<std::size_t>(at - drawn.begin()), ink))
        add(fmt::format("readable: {} is covered by {}", Q(PathName(t->gameObject())), Q(PathName(over->gameObject()))));
      // Letters that spill past the panel's edge stand on the camera's image.
      const engine::Rect onPanel = Intersect(ink, back->transform().ScreenRect());
      constexpr float kSlack = 2.0f;
      if (ink.width > 0 && (onPanel.width < ink.width - kSlack || onPanel.height < ink.height - kSlack))
        add(fmt::format("readable: the letters of {} run past the edge of {}", Q(PathName(t->gameObject())), Q(back->gameObject().Name())));
    }
    const engine::Color bg = back->color;
    const float a = t->color.a;
    const engine::Color ink{a * t->color.r + (1 - a) * bg.r, a * t->color.g + (1 - a) * bg.g,
                            a * t->color.b + (1 - a) * bg.b, 1};
    const float c = Contrast(ink, bg);
    if (c < kMinContrast)
      add(fmt::format("readable: {} on {} has a contrast of {:.2f} (at least {})", Q(t->gameObject().Name()), Q(back->gameObject().Name()), c, kMinContrast));
  }
  return problems;
}

namespace {

std::string CheckReadable(Runner& r, const json& names) {
  std::string problems;
  for (const auto& n : names) {
    const std::string name = n.get<std::string>();
    engine::GameObject* root = r.FindActive(name);
    const std::string found =
        root ? ReadabilityProblems(*root) : fmt::format("readable: no active object {}", Q(name));
    if (!found.empty()) problems += (problems.empty() ? "" : "\n  ") + found;
  }
  return problems;
}

// Labels that stand in the room (beside a TV) are seen when every card of
// theirs lies whole within the main camera's view, in front of it, and no
// mostly opaque panel of the screen's canvases lies over it.
std::string CheckOnScreen(Runner& r, const json& names) {
  std::string problems;
  auto add = [&](const std::string& p) { problems += (problems.empty() ? "" : "\n  ") + p; };
  const engine::Camera* cam = engine::Camera::Main();
  if (!cam) return "on_screen: no main camera";
  std::vector<Drawn> hud;
  for (engine::GameObject* c : engine::Canvas::ScreenRoots()) CollectDrawn(*c, engine::ScrollRect::kNoClip, hud);
  const float sw = float(engine::Screen::Width()), sh = float(engine::Screen::Height());
  for (const auto& n : names) {
    const std::string name = n.get<std::string>();
    engine::GameObject* root = r.FindActive(name);
    if (!root) {
      add(fmt::format("on_screen: no active object {}", Q(name)));
      continue;
    }
    int cards = 0;
    for (engine::Image* img : root->GetComponentsInChildren<engine::Image>()) {
      if (!img->IsActiveAndEnabled() || img->color.a < 0.5f) continue;
      // The world-space tree's root: the last rectangle going up.
      const engine::Transform* top = &img->transform();
      while (top->Parent() && top->Parent()->IsRect()) top = top->Parent();
      if (engine::Canvas::IsScreenRoot(top->gameObject())) continue;
      ++cards;
      const engine::Rect rr = top->ScreenRect();
      const engine::Vec2 origin{rr.x + top->Pivot().x * rr.width, rr.y + top->Pivot().y * rr.height};
      const engine::Rect c = img->transform().ScreenRect();
      const engine::Mat4 toWorld = top->LocalToWorld();
      float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
      bool behind = false;
      for (int i = 0; i < 4; ++i) {
        const engine::Vec2 p{c.x + ((i & 1) ? c.width : 0) - origin.x, c.y + ((i & 2) ? c.height : 0) - origin.y};
        const engine::Vec3 v = cam->WorldToViewportPoint(engine::Vec3(toWorld * engine::Vec4(p.x, p.y, 0, 1)));
        behind = behind || v.z < cam->nearClipPlane;
        x0 = std::min(x0, v.x), y0 = std::min(y0, v.y), x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
      }
      const engine::Text* text = top->gameObject().GetComponentInChildren<engine::Text>();
      const std::string what = Q(text ? text->text : PathName(img->gameObject()));
      if (behind) {
        add(fmt::format("on_screen: the card of {} is behind the camera", what));
        continue;
      }
      if (x0 < 0 || y0 < 0 || x1 > 1 || y1 > 1) {
        add(fmt::format("on_screen: the card of {} spans ({:.2f}, {:.2f})-({:.2f}, {:.2f}) of the view, past its edge",
                        what, x0, y0, x1, y1));
        continue;
      }
      const engine::Rect px{x0 * sw, y0 * sh, (x1 - x0) * sw, (y1 - y0) * sh};
      for (const Drawn& d : hud) {
        const auto* over = dynamic_cast<const engine::Image*>(d.graphic);
        if (!over || ShownAlpha(*over) < 0.5f) continue;
        const engine::Rect o = Intersect(px, Intersect(over->transform().ScreenRect(), d.clip));
        if (o.width > 2 && o.height > 2) {
          add(fmt::format("on_screen: the card of {} is covered by {}", what, Q(PathName(over->gameObject()))));
          break;
        }
      }
    }
    if (cards == 0) add(fmt::format("on_screen: {} shows no card", Q(name)));
  }
  return problems;
}

void ValidateNames(const json& v, const char* key) {
  const std::string what = fmt::format("{} must be a non-empty array of object names", Q(key));
  if (!v.is_array() || v.empty()) throw std::invalid_argument(what);
  for (const auto& e : v)
    if (!e.is_string() || e.get_ref<const std::string&>().empty() || e.get_ref<const std::string&>().size() > 200)
      throw std::invalid_argument(what);
}

}  // namespace

void RegisterUiSteps() {
  StepKinds::Instance().AddExpectation("tappable", [](const json& v) { ValidateNames(v, "tappable"); });
  Runner::AddExpectationChecker("tappable", CheckTappable);
  StepKinds::Instance().AddExpectation("readable", [](const json& v) { ValidateNames(v, "readable"); });
  Runner::AddExpectationChecker("readable", CheckReadable);
  StepKinds::Instance().AddExpectation("on_screen", [](const json& v) { ValidateNames(v, "on_screen"); });
  Runner::AddExpectationChecker("on_screen", CheckOnScreen);
  Runner::AddStepRunner("click", Click);
  Runner::AddStepRunner("toggle", SetToggle);
  Runner::AddStepRunner("type", Type);
  Runner::AddStepRunner("key", Key);
  Runner::AddStepRunner("pointer", Pointer);
}

std::string CheckUiExpectation(Runner& r, const std::string& key, const json& value) {
  std::string problems;
  auto add = [&](const std::string& p) { problems += (problems.empty() ? "" : "\n  ") + p; };
  if (key == "text") {
    for (auto it = value.begin(); it != value.end(); ++it) {
      engine::GameObject* g = r.FindActive(it.key());
      auto* t = g ? g->GetComponentInChildren<engine::Text>() : nullptr;
      auto* f = g ? g->GetComponent<engine::InputField>() : nullptr;
      if (!t && !f) {
        add(fmt::format("no active text label {}", Q(it.key())));
        continue;
      }
      const std::string got = f ? f->Text() : t->text;
      const std::string want = it.value().is_string() ? it.value().get<std::string>() : it.value().dump();
      if (got != want) add(fmt::format("text of {}: expected {}, found {}", Q(it.key()), Q(want), Q(got)));
    }
  } else {
    const bool wantOn = key == "toggle_on";
    for (const auto& n : value) {
      const std::string name = n.get<std::string>();
      auto found = r.FindObjects(name);
      engine::Toggle* t = nullptr;
      for (auto* g : found)
        if ((t = g->GetComponent<engine::Toggle>())) break;
      if (!t) {
        add(fmt::format("no toggle {}", Q(name)));
      } else if (t->IsOn() != wantOn) {
        add(fmt::format("toggle {} is {}", Q(name), t->IsOn() ? "on" : "off"));
      }
    }
  }
  return problems;
}

}  // namespace norvane::app
