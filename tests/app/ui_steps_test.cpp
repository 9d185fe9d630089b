// The UI expectations that look at the screen as a user would ("tappable",
// "readable") are checked with the rest of the scenario before anything
// runs; tests/scenarios/layout_controls_reachable runs them over the real
// screens, and the cases here show what the readability check reports.
#include "app/ui_steps.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "app/scenario.hpp"
#include "platform/engine/engine.hpp"
#include "tests/platform/ui_test_util.hpp"

using namespace norvane::app;

// Checks the UI expectations in two ways. Malformed steps must make ParseScenario throw a
// ScenarioError containing the listed text, and a well-formed step must parse. The readability
// half does no parsing: it builds a canvas, a card and a label, lets each case rearrange them, and
// looks in the string from ReadabilityProblems for what the case expects. RegisterUiSteps runs
// before the first parse so that these expectations are known to the parser.
TEST(UiSteps, BadScreenExpectationsAreRefusedNamingTheKey) {
  RegisterUiSteps();
  const std::pair<const char*, const char*> cases[] = {
      {R"({"expect": {"tappable": "HomeButton"}})", "\"tappable\" must be a non-empty array of object names"},
      {R"({"expect": {"tappable": []}})", "\"tappable\" must be a non-empty array of object names"},
      {R"({"expect": {"readable": ["UICanvas", 3]}})", "\"readable\" must be a non-empty array of object names"},
  };
  for (const auto& [step, expected] : cases) {
    try {
      ParseScenario(std::string(R"({"steps": [)") + step + "]}", "u.json");
      // ADD_FAILURE records the failure without leaving the loop, so one accepted step does not
      // hide the results of the others.
      ADD_FAILURE() << "accepted: " << step;
    } catch (const ScenarioError& e) {
      EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
    }
  }
  EXPECT_NO_THROW(ParseScenario(
      R"({"steps": [{"expect": {"tappable": ["HomeButton", "43\""], "readable": ["StartMenuCanvas"]}}]})", "u.json"));
}

// A card with a label, then what the case puts on the screen; the problems
// found name what a user would see wrong.
TEST(UiSteps, ReadabilityReportsWhatKeepsALabelFromBeingRead) {
  using engine::Color;
  using engine::GameObject;
  using engine::Image;
  using engine::Text;
  // A panel of `colour` drawn over the card, after it.
  auto over = [](GameObject& canvas, const char* name, engine::Rect r, Color colour) {
    uitest::MakePanel(name, canvas.transform(), r).GetComponent<Image>()->color = colour;
  };
  struct Case {
    const char* what;
    std::function<void(GameObject& canvas, GameObject& card, Text& label)> arrange;
    const char* expected;  // empty: nothing to report
  };
  const Case cases[] = {
      {"a label on its card", [](GameObject&, GameObject&, Text&) {}, ""},
      {"a button drawn over part of the letters",
       [&](GameObject& canvas, GameObject&, Text&) {
         // The button spans x 400 to 700 and y 1020 to 1080, inside the card's 100 to 900 by 1000
         // to 1100, so letters stay visible on both sides of it.
         over(canvas, "Button", {400, 1020, 300, 60}, Color{0.2f, 0.2f, 0.3f, 1});
       },
       "\"Card/Label\" is covered by \"Canvas/Button\""},
      {"a see-through tip drawn over the whole label",
       [&](GameObject& canvas, GameObject&, Text&) {
         // The tip encloses the whole card, but at alpha 0.6 the letters still show through, so
         // this counts as covered.
         over(canvas, "Tip", {50, 950, 900, 200}, Color{0, 0, 0, 0.6f});
       },
       "\"Card/Label\" is covered by \"Canvas/Tip\""},
      {"an opaque drawer hiding the label whole",
       [&](GameObject& canvas, GameObject&, Text&) {
         // Same idea at alpha 1: no letter is left to be misread, so a fully hidden label is not a
         // problem.
         over(canvas, "Drawer", {0, 0, 1000, 1200}, Color{0, 0, 0, 1});
       },
       ""},
      {"another label over the letters",
       [](GameObject&, GameObject& card, Text&) {
         // The label already exists when the case runs, so this sibling comes after it in the card
         // and is the one reported as covering.
         GameObject& other = uitest::MakePanel("Other", card.transform(), {0, 0, 800, 100}, false);
         other.AddComponent<Text>("Наложенная надпись");
       },
       "\"Card/Label\" is covered by \"Card/Other\""},
      {"letters running past the card",
       [](GameObject&, GameObject&, Text& label) {
         label.text = "Медленно поводите телефоном из стороны в сторону, чтобы найти пол и стены";
         label.fontSize = 48;
       },
       "the letters of \"Card/Label\" run past the edge of \"Card\""},
      {"a card as light as the letters",
       [](GameObject&, GameObject& card, Text&) {
         // The expected text stops before the ratio, so the exact contrast value is not pinned.
         card.GetComponent<Image>()->color = Color{0.9f, 0.9f, 0.9f, 1};
       },
       "\"Label\" on \"Card\" has a contrast of"},
      {"a label with no card",
       [](GameObject&, GameObject& card, Text&) { card.GetComponent<Image>()->SetEnabled(false); },
       "\"Card/Label\" stands on no panel"},
  };
  for (const Case& c : cases) {
    engine::Engine e{engine::EngineConfig{1.0 / 60}};
    GameObject& canvas = uitest::MakeCanvas();
    GameObject& card = uitest::MakePanel("Card", canvas.transform(), {100, 1000, 800, 100});
    card.GetComponent<Image>()->color = Color{0.05f, 0.07f, 0.12f, 0.8f};
    GameObject& labelObject = uitest::MakePanel("Label", card.transform(), {10, 0, 780, 100}, false);
    Text& label = labelObject.AddComponent<Text>("Выберите телевизор");
    c.arrange(canvas, card, label);
    const std::string found = ReadabilityProblems(canvas);
    // An empty expectation needs its own comparison: find("") matches at position 0 of every
    // string, so a clean case would pass whatever was reported.
    if (*c.expected == 0)
      EXPECT_EQ(found, "") << c.what;
    else
      EXPECT_NE(found.find(c.expected), std::string::npos) << c.what << ": " << found;
  }
}
