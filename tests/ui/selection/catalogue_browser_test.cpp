// The catalogue browser as the selection screen wires it: tiles per grid
// mode, category filters of both selector variants, the Unicode search and
// its not-found notice, and what a tile tap does, in order.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/ui/event_system.hpp"
#include "tests/ui/selection/selection_test_util.hpp"
#include "ui/selection/category_controller.hpp"
#include "ui/selection/extended_category_selector.hpp"
#include "ui/selection/selection_screen.hpp"
#include "ui/selection/tv_grid.hpp"
#include "ui/selection/tv_view.hpp"

using namespace engine;
using namespace norvane;

namespace {

// The whole selection screen over a test catalogue. The pointers to the screen, grid and selector
// are null until Build has run, so each test calls Build before any helper that looks inside the
// screen.
class BrowserTest : public seltest::SelectionTest {
 protected:
  GameObject& Build(TVGridMode mode, CategorySelectorVariant v, std::shared_ptr<const TVConfigs> cfg) {
    // The manager with its catalogue comes before the screen, because the first step below already
    // builds tiles from it.
    MakeManager(std::move(cfg));
    canvas.transform().SetCanvasSize({1080, 1920});
    SelectionScreenOptions o;
    o.gridMode = mode;
    o.selector = v;
    o.arSearch = &arSearch;
    screen = &BuildSelectionScreen(canvas.transform(), o);
    engine.Step();  // first activation: tiles built, filters applied
    grid = screen->GetComponent<TVGrid>();
    selector = screen->GetComponent<CategorySelectorBase>();
    return *screen;
  }
  GameObject& Build(CategorySelectorVariant v = CategorySelectorVariant::Extended) {
    return Build(TVGridMode::Extended, v, seltest::Catalogue());
  }
  // Meant for objects that must exist. Where absence is the expected result, call seltest::FindIn
  // directly, as the basic selector test does.
  GameObject& Obj(const std::string& name) {
    GameObject* g = seltest::FindIn(*screen, name);
    EXPECT_NE(g, nullptr) << name;
    return *g;
  }
  Toggle& ToggleOf(const std::string& name) { return *Obj(name).GetComponent<Toggle>(); }
  // Names of the tiles that are active, in container order.
  std::vector<std::string> Visible() {
    // Reads each tile's own active flag, so the result does not depend on whether a parent is
    // active.
    std::vector<std::string> out;
    for (Transform* t : grid->Container->Children())
      if (t->gameObject().ActiveSelf()) out.push_back(t->gameObject().Name());
    return out;
  }
  std::vector<std::string> AllNames() const {
    std::vector<std::string> out;
    for (const auto& d : catalogue->TVs) out.push_back(d.Name);
    return out;
  }
  bool NotFoundShown() { return Obj("NotFound").ActiveSelf(); }
  // Type changes the text and then confirms the edit, so both of the field's events occur in one
  // call.
  void Search(const std::string& text) { Obj("SearchField").GetComponent<InputField>()->Type(text); }

  GameObject& canvas = GameObject::CreateUI("Canvas");
  GameObject& arSearch = GameObject::CreateUI("ArSearch", &canvas.transform());
  GameObject* screen = nullptr;
  TVGrid* grid = nullptr;
  CategorySelectorBase* selector = nullptr;
};

TEST_F(BrowserTest, ExtendedGridBuildsOneBoundTilePerLineInCatalogueOrder) {
  Build();
  ASSERT_EQ(grid->Views().size(), catalogue->TVs.size());
  EXPECT_EQ(Visible(), AllNames());
  const TVView& vista = *Obj("Vista V60").GetComponent<TVView>();
  // Compares addresses: the tile refers to the catalogue's own entry rather than to a copy.
  EXPECT_EQ(vista.DataContext(), &LineNamed("Vista V60"));
  EXPECT_EQ(vista.Label->GetText(), "Vista V60\n<size=65%>43\"/50\"/55\"</size>");
  EXPECT_EQ(vista.Thumbnail->GetSprite().path, LineNamed("Vista V60").PreviewSprite);
  EXPECT_EQ(Obj("Vista Premium VP85").GetComponent<TVView>()->Label->GetText(),
            "Vista Premium VP85\n<size=65%>55\"</size>");
  // Every tile's toggle belongs to the tiles' group, switched off.
  auto* group = screen->GetComponent<CustomToggleGroup>();
  EXPECT_EQ(group->Toggles().size(), catalogue->TVs.size());
  for (Toggle* t : group->Toggles()) EXPECT_FALSE(t->IsOn());
}

// Normal mode shows the line count less four: 7 - 4 = 3 tiles here. With two lines that would be
// -2, and the count has to stop at 0.
TEST_F(BrowserTest, NormalGridLeavesOutTheLastFourLinesAndNothingForSmallCatalogues) {
  Build(TVGridMode::Normal, CategorySelectorVariant::Basic, seltest::Catalogue());
  EXPECT_EQ(Visible(), (std::vector<std::string>{"Lumina 8K QX900", "Lumina QL800", "Vista Premium VP85"}));
  EXPECT_EQ(grid->GetTVsCount(TVGridMode::Extended), 7);

  // Four lines or fewer: no tile at all, and no negative count.
  auto small = std::make_shared<TVConfigs>();
  small->TVs = {seltest::Line("A", TVCategory::Lumina, {40}), seltest::Line("B", TVCategory::Vista, {50})};
  // The count follows the new catalogue at once; the tiles are replaced when UpdateView is called.
  manager->Config = small;
  EXPECT_EQ(grid->GetTVsCount(TVGridMode::Normal), 0);
  grid->UpdateView();
  EXPECT_TRUE(grid->Views().empty());
  // Checked with no step in between: the old tiles must leave the container during UpdateView, not
  // at the end of the frame.
  EXPECT_EQ(grid->Container->ChildCount(), 0u);
}

TEST_F(BrowserTest, SetDefaultTVSwitchesATileOnOnlyInExtendedMode) {
  Build();
  // The index is zero-based in catalogue order, so 3 is the fourth line. The tile's toggle is
  // switched on and the manager's current line follows.
  grid->SetDefaultTV(3);
  EXPECT_TRUE(ToggleOf("Vista V60").IsOn());
  EXPECT_EQ(manager->CurrentTvDescription(), &LineNamed("Vista V60"));
  grid->SetDefaultTV(99);  // out of range: warned, nothing else
  EXPECT_TRUE(Logged("SetDefaultTV"));
  EXPECT_TRUE(ToggleOf("Vista V60").IsOn());

  grid->SetGridMode(TVGridMode::Normal);
  grid->SetDefaultTV(0);
  EXPECT_FALSE(ToggleOf("Lumina 8K QX900").IsOn());
}

// `on` names the selector toggles to switch on; `visible` lists the expected tiles in container
// order, whatever the order of the toggles.
struct FilterCase {
  const char* name;
  CategorySelectorVariant variant;
  std::vector<std::string> on;
  std::vector<std::string> visible;
};

class CategoryFilterTest : public BrowserTest, public ::testing::WithParamInterface<FilterCase> {};

// Toggles that are on add up: a tile shows when its category is among them. The 8K and Premium
// lines are categories of their own, so Lumina alone leaves out the Lumina 8K tile and Vista alone
// leaves out the Vista Premium one.
TEST_P(CategoryFilterTest, TogglesThatAreOnShowTheirCategoriesOnly) {
  const FilterCase& c = GetParam();
  Build(c.variant);
  for (const auto& t : c.on) ToggleOf(t).SetIsOn(true);
  EXPECT_EQ(Visible(), c.visible);
  EXPECT_FALSE(NotFoundShown());
  // Everything off again: no filter at all.
  for (const auto& t : c.on) ToggleOf(t).SetIsOn(false);
  EXPECT_EQ(Visible(), AllNames());
}

INSTANTIATE_TEST_SUITE_P(
    Variants, CategoryFilterTest,
    ::testing::Values(FilterCase{"ExtendedLuminaAndVista",
                                 CategorySelectorVariant::Extended,
                                 {"Lumina", "Vista"},
                                 {"Lumina QL800", "Vista V60"}},
                      FilterCase{"ExtendedPremiumAndCorsa",
                                 CategorySelectorVariant::Extended,
                                 {"VistaPremium", "Corsa"},
                                 {"Vista Premium VP85", "Corsa Ясень"}},
                      FilterCase{"ExtendedLectraOnly", CategorySelectorVariant::Extended, {"Lectra"}, {"Lectra LX"}},
                      // The four-toggle selector has no say over Ornata, Corsa and Lectra:
                      // their tiles keep the state they had (all visible here).
                      FilterCase{"BasicLuminaAndVista",
                                 CategorySelectorVariant::Basic,
                                 {"Lumina", "Vista"},
                                 {"Lumina QL800", "Vista V60", "Ornata KV02M White", "Corsa Ясень", "Lectra LX"}},
                      FilterCase{"BasicEightK",
                                 CategorySelectorVariant::Basic,
                                 {"EightK_Lumina"},
                                 {"Lumina 8K QX900", "Ornata KV02M White", "Corsa Ясень", "Lectra LX"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A category change sets only the tiles whose category has a toggle. The search hides Ornata,
// Corsa and Lectra, and with no toggle to govern them they stay hidden, whereas the filter cases
// above start with them visible.
TEST_F(BrowserTest, BasicSelectorBuildsFourTogglesAndLeavesUngovernedTilesAsTheyWere) {
  Build(CategorySelectorVariant::Basic);
  for (const char* absent : {"Ornata", "Corsa", "Lectra"}) EXPECT_EQ(seltest::FindIn(*screen, absent), nullptr);
  // A search hides the Ornata tile; a category change does not bring it back.
  Search("lumina");
  EXPECT_FALSE(Obj("Ornata KV02M White").ActiveSelf());
  ToggleOf("Vista").SetIsOn(true);
  EXPECT_EQ(Visible(), (std::vector<std::string>{"Vista V60"}));
}

struct SearchCase {
  const char* name;
  std::string query;
  std::vector<std::string> visible;
};

class SearchTest : public BrowserTest, public ::testing::WithParamInterface<SearchCase> {};

// The notice must be shown exactly when no tile matches, so the expected list decides both checks.
TEST_P(SearchTest, MatchesCaseInsensitivelyAfterTrimmingSpaces) {
  const SearchCase& c = GetParam();
  Build();
  Search(c.query);
  EXPECT_EQ(Visible(), c.visible);
  EXPECT_EQ(NotFoundShown(), c.visible.empty());
}

// The Cyrillic cases need Unicode case mapping, since lowering ASCII bytes alone leaves those
// letters unchanged. The lone byte D0 also begins the UTF-8 form of Я (D0 AF), so a plain byte
// search would wrongly find it in "Corsa Ясень"; the expected result is no match.
INSTANTIATE_TEST_SUITE_P(
    Queries, SearchTest,
    ::testing::Values(SearchCase{"MixedCaseWithSpaces", "  vIsTa ", {"Vista Premium VP85", "Vista V60"}},
                      SearchCase{"UpperCaseLatin", "QL800", {"Lumina QL800"}},
                      SearchCase{"CyrillicUpperCase", " ЯСЕНЬ", {"Corsa Ясень"}},
                      SearchCase{"CyrillicMixedCase", "яСеНь  ", {"Corsa Ясень"}},
                      SearchCase{"InnerSpaceCounts", "lumina 8k", {"Lumina 8K QX900"}},
                      // Only U+0020 is trimmed: a tab takes part in the match.
                      SearchCase{"TabIsNotTrimmed", "\tvista", {}}, SearchCase{"NoMatch", "oled", {}},
                      // Broken UTF-8 in the query matches nothing and breaks nothing.
                      SearchCase{"BrokenUtf8", "\xD0", {}},
                      SearchCase{"SpacesOnlyMatchEverything",
                                 "   ",
                                 {"Lumina 8K QX900", "Lumina QL800", "Vista Premium VP85", "Vista V60",
                                  "Ornata KV02M White", "Corsa Ясень", "Lectra LX"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Search and category filter do not combine: whichever acted last decides which tiles show. The
// search text stays in the field while a toggle change overrides its result.
TEST_F(BrowserTest, SearchIgnoresCategoriesAndALaterToggleChangeAppliesOnlyTheToggles) {
  Build();
  ToggleOf("Lumina").SetIsOn(true);
  // A search right after a filter shows matches of switched-off categories.
  Search("vista");
  EXPECT_EQ(Visible(), (std::vector<std::string>{"Vista Premium VP85", "Vista V60"}));

  Search("nothing like it");
  EXPECT_TRUE(Visible().empty());
  EXPECT_TRUE(NotFoundShown());
  ToggleOf("Corsa").SetIsOn(true);
  EXPECT_FALSE(NotFoundShown());
  // Lumina was switched on at the start and still counts, so both categories show even though the
  // text in the field matches neither.
  EXPECT_EQ(Visible(), (std::vector<std::string>{"Lumina QL800", "Corsa Ясень"}));

  // Confirming the same text again applies the search again.
  Obj("SearchField").GetComponent<InputField>()->EndEdit();
  EXPECT_TRUE(NotFoundShown());
}

// Records the activity changes of the tile it sits on.
class ActivityProbe : public Component {
 public:
  // Keeps a reference to the caller's log and writes to it on disabling too, so a probe must be
  // destroyed before that log goes out of scope.
  explicit ActivityProbe(std::vector<std::string>& log) : log_(log) {}
  void OnEnable() override { log_.push_back(Name() + " on"); }
  void OnDisable() override { log_.push_back(Name() + " off"); }

 private:
  std::vector<std::string>& log_;
};

TEST_F(BrowserTest, AKeystrokeTouchesOnlyTilesWhoseVisibilityChanges) {
  Build();
  std::vector<std::string> changes;
  std::vector<ActivityProbe*> probes;
  for (Transform* t : grid->Container->Children())
    probes.push_back(&t->gameObject().AddComponent<ActivityProbe>(changes));
  // Adding a probe to an active tile enables it and logs an "on"; those entries are dropped so
  // that only the searches count.
  changes.clear();
  struct Step {
    std::string text;
    std::vector<std::string> changes;
  };
  // Each step lists the tiles whose state differs from the step before, in container order. The
  // final empty text matches everything, yet Vista Premium VP85 is not listed because it was never
  // hidden.
  const std::vector<Step> steps = {
      {"v", {"Lumina 8K QX900 off", "Lumina QL800 off", "Corsa Ясень off", "Lectra LX off"}},
      {"vi", {"Ornata KV02M White off"}},  // "kv" no longer matches
      {"vis", {}},                         // the same two tiles: nothing touched
      {"vista p", {"Vista V60 off"}},
      {"",
       {"Lumina 8K QX900 on", "Lumina QL800 on", "Vista V60 on", "Ornata KV02M White on", "Corsa Ясень on",
        "Lectra LX on"}},
  };
  for (const Step& s : steps) {
    // The confirmation repeats the search with the same text, so it must not switch any tile a
    // second time, or extra entries would appear.
    Search(s.text);  // the text changes, then the edit is confirmed
    EXPECT_EQ(changes, s.changes) << "typing \"" << s.text << "\"";
    changes.clear();
  }
  for (ActivityProbe* p : probes) GameObject::DestroyImmediate(p);  // before `changes` goes
}

// The search leaves the Lumina tiles showing. Enabling the selector again applies the toggles, so
// the Vista filter replaces the search result.
TEST_F(BrowserTest, ReEnablingTheSelectorReappliesTheCategoryFilter) {
  Build();
  ToggleOf("Vista").SetIsOn(true);
  Search("lumina");
  selector->SetEnabled(false);
  selector->SetEnabled(true);
  EXPECT_EQ(Visible(), (std::vector<std::string>{"Vista V60"}));
}

TEST_F(BrowserTest, WithNoTilesASearchNeverShowsNotFound) {
  // One line in Normal mode gives no tile, so every query leaves nothing visible. Having nothing
  // to search is not the same as finding nothing, and the notice stays hidden.
  Build(TVGridMode::Normal, CategorySelectorVariant::Extended, [] {
    auto c = std::make_shared<TVConfigs>();
    c->TVs = {seltest::Line("Only", TVCategory::Lumina, {40})};
    return c;
  }());
  ASSERT_EQ(grid->Container->ChildCount(), 0u);
  Search("anything");
  EXPECT_FALSE(NotFoundShown());
  Search("");
  EXPECT_FALSE(NotFoundShown());
}

TEST_F(BrowserTest, ARebuiltGridIsFetchedAgainRatherThanFilteringDestroyedTiles) {
  Build();
  // Makes the selector hold the first set of tiles before UpdateView destroys them. The next
  // search has to notice this and take the new set.
  Search("vista");
  grid->UpdateView();
  Search("lectra");
  EXPECT_EQ(Visible(), (std::vector<std::string>{"Lectra LX"}));
  ASSERT_EQ(selector->Views().size(), catalogue->TVs.size());
  // A reference to a destroyed tile tests false, so this proves that the list holds live tiles
  // only.
  for (const auto& v : selector->Views()) EXPECT_TRUE(v);
}

TEST_F(BrowserTest, TileTapSwitchesTheHiderOnBeforeTheLineChangesAndRevealsTheModelPanel) {
  Build();
  // With no line chosen yet, the parts that need one are hidden and the attention notice stands in
  // their place; the tap swaps them.
  EXPECT_FALSE(Obj("DiagSelector").ActiveSelf());
  EXPECT_FALSE(Obj("BuyButton").ActiveSelf());
  EXPECT_FALSE(arSearch.ActiveSelf());
  EXPECT_TRUE(Obj("TVAttention").ActiveSelf());

  Toggle& hider = ToggleOf("CatalogueToggle");
  std::vector<std::string> order;
  // Both listeners write to one list, which makes the order between the toggle and the manager
  // visible.
  hider.onValueChanged.Connect([&](bool on) { order.push_back(on ? "hider on" : "hider off"); });
  manager->TVDescriptionChanged.Connect([&](const TVDescription* d) { order.push_back("line " + d->Name); });
  TVView& tile = *Obj("Vista V60").GetComponent<TVView>();
  std::vector<const TVDescription*> clicked;
  tile.Clicked.Connect([&](const TVDescription* d) { clicked.push_back(d); });

  // The tap goes through the event system like a user's, and must produce one Clicked signal
  // carrying the catalogue's own entry.
  ASSERT_TRUE(EventSystem::ClickObject(tile.gameObject()));
  EXPECT_EQ(order, (std::vector<std::string>{"hider on", "line Vista V60"}));
  EXPECT_EQ(clicked, (std::vector<const TVDescription*>{&LineNamed("Vista V60")}));
  EXPECT_EQ(manager->CurrentTvDescription(), &LineNamed("Vista V60"));
  EXPECT_TRUE(Obj("DiagSelector").ActiveSelf());
  EXPECT_TRUE(Obj("BuyButton").ActiveSelf());
  EXPECT_TRUE(arSearch.ActiveSelf());
  EXPECT_FALSE(Obj("TVAttention").ActiveSelf());

  // Another tile: the first goes off without a click of its own.
  Obj("Lectra LX").GetComponent<Toggle>()->SetIsOn(true);
  // The toggle group switches the first tile off when the second goes on. Its Clicked signal must
  // not fire for that, or the old line would be reported again.
  EXPECT_FALSE(tile.Toggle->IsOn());
  EXPECT_EQ(clicked.size(), 1u);
  EXPECT_EQ(manager->CurrentTvDescription(), &LineNamed("Lectra LX"));
}

}  // namespace
