#include "ui/selection/selection_screen.hpp"

#include <string>
#include <utility>

#include "platform/engine/object_template.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/layout.hpp"
#include "platform/ui/scroll_rect.hpp"
#include "platform/ui/selectable.hpp"
#include "ui/custom_toggle_group.hpp"
#include "ui/hint_card.hpp"
#include "ui/screen_hider.hpp"
#include "ui/selection/buy_tv_button.hpp"
#include "ui/selection/category_controller.hpp"
#include "ui/selection/diag_selector.hpp"
#include "ui/selection/diag_toggle_vm.hpp"
#include "ui/selection/extended_category_selector.hpp"
#include "ui/selection/pacement_vm.hpp"
#include "ui/selection/tv_grid.hpp"
#include "ui/selection/tv_toggle_controller.hpp"
#include "ui/selection/tv_view.hpp"

namespace norvane {

using engine::Color;
using engine::GameObject;
using engine::Transform;
using engine::Vec2;

namespace {

constexpr Color kPanel{0.08f, 0.08f, 0.1f, 0.85f};
constexpr Color kTile{0.16f, 0.16f, 0.2f, 1};
constexpr Color kAccent{0.0f, 0.47f, 0.84f, 1};
constexpr Color kPassiveText{0.65f, 0.65f, 0.7f, 1};
constexpr Color kActiveText{1, 1, 1, 1};

// A rectangle under `parent`: anchors, pivot, anchored position and size in
// the parent's units.
GameObject& Rect(const std::string& name, Transform& parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 pos,
                 Vec2 size) {
  GameObject& g = GameObject::CreateUI(name, &parent);
  Transform& t = g.transform();
  t.SetAnchors(anchorMin, anchorMax);
  t.SetPivot(pivot);
  t.SetAnchoredPosition(pos);
  t.SetSizeDelta(size);
  return g;
}

// Fills the parent.
GameObject& Fill(const std::string& name, Transform& parent) {
  return Rect(name, parent, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
}

engine::Text& Label(const std::string& name, Transform& parent, std::string text, int fontSize = 36) {
  engine::Text& t = Fill(name, parent).AddComponent<engine::Text>(std::move(text));
  t.fontSize = fontSize;
  t.raycastTarget = false;  // the control under it takes the tap
  return t;
}

engine::Image& Background(GameObject& g, Color c) {
  engine::Image& img = g.AddComponent<engine::Image>();
  img.color = c;
  return img;
}

// The check mark of a toggle: drawn only while the toggle is on.
void CheckMark(engine::Toggle& toggle, Transform& parent) {
  GameObject& g = Rect("Check", parent, {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 8});
  engine::Image& img = Background(g, kAccent);
  img.raycastTarget = false;
  img.SetEnabled(false);
  toggle.graphic = &img;
}

GameObject& TextButton(const std::string& name, Transform& parent, Vec2 size, std::string text) {
  GameObject& g = Rect(name, parent, {0, 1}, {0, 1}, {0, 1}, {0, 0}, size);
  engine::Button& b = g.AddComponent<engine::Button>();
  b.targetGraphic = &Background(g, kTile);
  Label("Text", g.transform(), std::move(text), 32);
  return g;
}

GameObject& Row(const std::string& name, Transform& parent, float top, float height) {
  GameObject& g = Rect(name, parent, {0, 1}, {1, 1}, {0.5f, 1}, {0, -top}, {0, height});
  engine::HorizontalLayoutGroup& l = g.AddComponent<engine::HorizontalLayoutGroup>();
  l.spacing = 12;
  l.padding = {24, 24, 0, 0};
  l.childAlignment = engine::VerticalAlignment::Middle;
  return g;
}

// One catalogue tile: thumbnail above a two-line label, a check mark while
// chosen. The grid names each instance after its line.
engine::ObjectTemplate TileTemplate() {
  return engine::ObjectTemplate("TVTile", [](GameObject& root) {
    root.transform().SetSizeDelta({300, 420});
    engine::Toggle& toggle = root.AddComponent<engine::Toggle>();
    toggle.targetGraphic = &Background(root, kTile);
    TVView& view = root.AddComponent<TVView>();
    GameObject& thumb = Rect("Thumbnail", root.transform(), {0, 1}, {1, 1}, {0.5f, 1}, {0, -12}, {-24, 276});
    engine::Image& img = thumb.AddComponent<engine::Image>();
    img.preserveAspect = true;
    img.raycastTarget = false;
    view.Thumbnail = &img;
    GameObject& label = Rect("Label", root.transform(), {0, 0}, {1, 0}, {0.5f, 0}, {0, 16}, {-24, 112});
    engine::Text& text = label.AddComponent<engine::Text>();
    text.fontSize = 30;
    text.raycastTarget = false;
    view.Label = &text;
    CheckMark(toggle, root.transform());
  });
}

// One diagonal toggle; its value change drives the view model.
engine::ObjectTemplate DiagonalTemplate() {
  return engine::ObjectTemplate("DiagToggle", [](GameObject& root) {
    root.transform().SetSizeDelta({150, 96});
    engine::Toggle& toggle = root.AddComponent<engine::Toggle>();
    toggle.targetGraphic = &Background(root, kTile);
    DiagToggleVM& vm = root.AddComponent<DiagToggleVM>();
    vm.Toggle = toggle;
    engine::Text& label = Label("Label", root.transform(), "", 40);
    label.color = kPassiveText;  // a new toggle is off; SetColor runs on its first change
    vm.Label = &label;
    vm.PassiveColor = kPassiveText;
    vm.ActiveColor = kActiveText;
    vm.Subscribe(toggle.onValueChanged, [&vm](bool on) { vm.ValueChanged(on); });
    CheckMark(toggle, root.transform());
  });
}

engine::Toggle& CategoryToggle(const std::string& name, Transform& bar, std::string text) {
  GameObject& g = Rect(name, bar, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {140, 80});
  engine::Toggle& t = g.AddComponent<engine::Toggle>();
  t.targetGraphic = &Background(g, kTile);
  Label("Label", g.transform(), std::move(text), 26);
  CheckMark(t, g.transform());
  return t;
}

// Category toggles, in the selector's declaration order.
CategorySelectorBase& BuildSelector(GameObject& host, Transform& bar, CategorySelectorVariant v) {
  if (v == CategorySelectorVariant::Basic) {
    CategoryController& c = host.AddComponent<CategoryController>();
    c.EightK_Lumina = CategoryToggle("EightK_Lumina", bar, "8K Lumina");
    c.Lumina = CategoryToggle("Lumina", bar, "Lumina");
    c.Vista = CategoryToggle("Vista", bar, "Vista");
    c.VistaPremium = CategoryToggle("VistaPremium", bar, "Vista Premium");
    return c;
  }
  ExtendedCategorySelector& c = host.AddComponent<ExtendedCategorySelector>();
  c.EightK_Lumina = CategoryToggle("EightK_Lumina", bar, "8K Lumina");
  c.Lumina = CategoryToggle("Lumina", bar, "Lumina");
  c.Vista = CategoryToggle("Vista", bar, "Vista");
  c.VistaPremium = CategoryToggle("VistaPremium", bar, "Vista Premium");
  c.Ornata = CategoryToggle("Ornata", bar, "Ornata");
  c.Corsa = CategoryToggle("Corsa", bar, "Corsa");
  c.Lectra = CategoryToggle("Lectra", bar, "Lectra");
  return c;
}

}  // namespace

SelectionScreenOptions SelectionScreenOptions::For(ARMode mode) {
  SelectionScreenOptions o;
  if (mode == ARMode::Portal) {
    o.gridMode = TVGridMode::Normal;
    o.selector = CategorySelectorVariant::Basic;
  }
  return o;
}

namespace {

void BuildInto(GameObject& root, const SelectionScreenOptions& o) {
  Transform& rt = root.transform();
  rt.SetAnchors({0, 0}, {1, 1});
  rt.SetSizeDelta({0, 0});
  // Order matters: the grid builds its tiles when it starts, before the
  // selector's first filter looks for them.
  TVGrid& grid = root.AddComponent<TVGrid>();
  grid.SetGridMode(o.gridMode);
  grid.Prototype = TileTemplate();

  // ---- catalogue panel, at the bottom; slides down when stashed ----
  GameObject& panel = Rect("CataloguePanel", root.transform(), {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 760});
  Background(panel, kPanel);
  ScreenHider& panelHider = panel.AddComponent<ScreenHider>();
  panelHider.AnimTime = 0.3f;
  panelHider.Curve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
  panelHider.ShiftTo = {0, -760, 0};

  GameObject& handle = TextButton("CatalogueHandle", panel.transform(), {200, 40}, "");
  handle.transform().SetAnchors({0.5f, 1}, {0.5f, 1});
  handle.transform().SetPivot({0.5f, 1});

  GameObject& bar = Row("Categories", panel.transform(), 48, 80);
  CategorySelectorBase& selector = BuildSelector(root, bar.transform(), o.selector);

  GameObject& searchGo = Rect("SearchField", panel.transform(), {0, 1}, {1, 1}, {0.5f, 1}, {0, -140}, {-48, 80});
  engine::InputField& search = searchGo.AddComponent<engine::InputField>();
  search.targetGraphic = &Background(searchGo, kTile);
  Label("Placeholder", searchGo.transform(), "Поиск", 32);
  // Filter as the user types; confirming the text applies it again only when
  // a category change replaced it since (the keystroke already searched).
  selector.Subscribe(search.onValueChanged, [&selector](const std::string& s) { selector.OnSearch(s); });
  selector.Subscribe(search.onEndEdit, [&selector](const std::string& s) { selector.ConfirmSearch(s); });

  GameObject& scroll = Rect("TVScroll", panel.transform(), {0, 0}, {1, 0}, {0.5f, 0}, {0, 24}, {0, 500});
  Background(scroll, {0, 0, 0, 0});
  GameObject& container = Rect("TVContainer", scroll.transform(), {0, 1}, {0, 1}, {0, 1}, {0, 0}, {0, 500});
  engine::HorizontalLayoutGroup& tilesLayout = container.AddComponent<engine::HorizontalLayoutGroup>();
  tilesLayout.spacing = 16;
  tilesLayout.padding = {24, 24, 40, 0};
  tilesLayout.fitWidth = true;
  engine::ScrollRect& sr = scroll.AddComponent<engine::ScrollRect>();
  sr.content = container.transform();
  sr.vertical = false;

  engine::Text& notFound = Label("NotFound", scroll.transform(), "Ничего не найдено", 40);
  notFound.gameObject().SetActive(false);

  grid.Container = container.transform();
  selector.TVContainer = container.transform();
  selector.NotFound = notFound;

  // ---- the grid's Hider: on stashes the catalogue, off brings it back ----
  GameObject& hiderGo = Rect("CatalogueToggle", root.transform(), {1, 0}, {1, 0}, {1, 0}, {-24, 780}, {220, 80});
  engine::Toggle& hider = hiderGo.AddComponent<engine::Toggle>();
  hider.targetGraphic = &Background(hiderGo, kTile);
  Label("Label", hiderGo.transform(), "Каталог", 32);
  TVToggleController& hiderControl = hiderGo.AddComponent<TVToggleController>();
  panelHider.Subscribe(hider.onValueChanged, [&panelHider](bool stashed) { panelHider.SetIsShown(!stashed); });
  grid.Hider = hider;
  handle.GetComponent<engine::Button>()->onClick.Connect([&hiderControl] { hiderControl.SwitchToggle(true); },
                                                         hiderControl.LifeToken());

  // ---- notice until a tile is touched ----
  // On the search hint's row and in its column, on a card like it: the
  // camera's image behind may be as light as the letters, and on a tablet the
  // catalogue switch at the right comes up to this row.
  GameObject& attention = Rect("TVAttention", root.transform(), {0.5f, 1}, {0.5f, 1}, {0.5f, 0.5f},
                               {kHintColumnOffset, -660}, {kHintColumnWidth, 100});
  AddHintCard(attention);
  Label("Text", attention.transform(), "Выберите телевизор в каталоге", 40);

  // ---- model panel, at the top ----
  GameObject& model = Rect("ModelPanel", root.transform(), {0, 1}, {1, 1}, {0.5f, 1}, {0, -40}, {0, 330});

  GameObject& diagGo = Row("DiagSelector", model.transform(), 0, 96);
  engine::ToggleGroup& diagGroup = diagGo.AddComponent<engine::ToggleGroup>();
  DiagSelector& diags = diagGo.AddComponent<DiagSelector>();
  diags.TogglePrototype = DiagonalTemplate();
  diags.Group = diagGroup;
  diagGo.SetActive(false);  // revealed once a line is chosen

  GameObject& placement = Row("Placement", model.transform(), 116, 96);
  PacementVM& pvm = placement.AddComponent<PacementVM>();
  TextButton("StandingButton", placement.transform(), {300, 96}, "На подставке")
      .GetComponent<engine::Button>()
      ->onClick.Connect([&pvm] { pvm.SetStanding(); }, pvm.LifeToken());
  TextButton("HangingButton", placement.transform(), {300, 96}, "На стене")
      .GetComponent<engine::Button>()
      ->onClick.Connect([&pvm] { pvm.SetHanging(); }, pvm.LifeToken());

  GameObject& buyGo = Rect("BuyButton", model.transform(), {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -232}, {420, 96});
  engine::Button& buy = buyGo.AddComponent<engine::Button>();
  buy.targetGraphic = &Background(buyGo, kAccent);
  Label("Text", buyGo.transform(), "Купить", 40);
  // On the panel, which is active from the start: see BuyTVButton::_button.
  BuyTVButton& buyer = model.AddComponent<BuyTVButton>();
  buyer._button = buy;
  buyGo.SetActive(false);  // revealed once a line is chosen

  // ---- the tiles' group, revealing the model panel's widgets ----
  CustomToggleGroup& group = root.AddComponent<CustomToggleGroup>();
  group.diagSelector = diagGo;
  group.tvAttention = attention;
  group.arSearch = o.arSearch;
  group.buyBtn = buyGo;
  grid.Group = group;
}

}  // namespace

GameObject& BuildSelectionScreen(Transform& canvas, const SelectionScreenOptions& o) {
  // Built as a template so that no component wakes up half wired: the
  // creation callbacks run once the whole screen exists (at once in a live
  // scene, at the scene's load otherwise).
  engine::ObjectTemplate screen("SelectionScreen", [o](GameObject& root) { BuildInto(root, o); });
  return *engine::Instantiate(screen, &canvas, true);
}

}  // namespace norvane
