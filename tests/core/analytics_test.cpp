// Analytics events: name normalisation, labels and keys, the partner set and
// the AllowAnalytics gate.
#include <gtest/gtest.h>

#include "core_test_support.hpp"

namespace norvane::testing {
namespace {

using Calls = std::vector<std::string>;

// A name is rewritten only if it holds both KV02M and a known colour, in exactly this case;
// anything else comes back unchanged. If both colours occur, Lightblue wins over White. Text
// around the match is dropped, so "KV02M-White-43" loses its dashes and size.
TEST(VerificateTVName, NormalisesKV02MColourVariantsOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"Ornata KV02M White", "KV02M White"},
      {"KV02M-White-43", "KV02M White"},
      {"Ornata KV02M White Lightblue", "KV02M Lightblue"},
      {"Ornata KV02M Lightblue", "KV02M Lightblue"},
      {"ornata kv02m white", "ornata kv02m white"},
      {"Ornata KV02M white", "Ornata KV02M white"},
      {"Ornata White", "Ornata White"},
      {"Ornata KV02M", "Ornata KV02M"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Analytics::VerificateTVName(in), out) << in;
}

class AnalyticsTest : public CoreTest {};

// The action changes with the mode: Markerless adds its own suffix, Portal reports plain
// NorvaneAR, and Marker reports the current partner. The label joins the name of the current line
// with the diagonal of the selected model, so changing the line alone gives "KV02M White 55\"".
TEST_F(AnalyticsTest, BuyLabelCarriesTheInchMarkAndTheModePartner) {
  GameStateManager& m = MakeManager();
  m.SetSelectedModel(&catalogue->TVs[0].AvailableModels[1]);
  GameStateManager::ChooseARMode(ARMode::Markerless);
  Analytics::LogBuyButton();
  GameStateManager::ChooseARMode(ARMode::Portal);
  Analytics::LogBuyButton();
  GameStateManager::ChooseARMode(ARMode::Marker);
  m.CurrentPartner = PartnerID::Corvina;
  m.SetCurrentTvDescription(&catalogue->TVs[1]);  // KV02M White, model 55 still selected
  Analytics::LogBuyButton();
  EXPECT_EQ(client->calls,
            (Calls{"event|BuyButton|NorvaneAR_Markerless_Android|Vista V60 55\"|0",
                   "event|BuyButton|NorvaneAR|Vista V60 55\"|0", "event|BuyButton|Corvina|KV02M White 55\"|0"}));
  EXPECT_EQ(log.Matching("Buy Button").front(),
            "info: Analytics: Buy Button - Vista V60 55\"@NorvaneAR_Markerless_Android");
}

// One call makes two reports, a timing and a screen, under the same key. The name is normalised
// first, so "Ornata KV02M Lightblue" at 43 becomes "KV02M Lightblue@43".
TEST_F(AnalyticsTest, TimingKeyHasNoInchMark) {
  MakeManager();
  Analytics::LogTVTime("Ornata KV02M Lightblue", 43, 1234);
  EXPECT_EQ(client->calls, (Calls{"timing|TV Time|1234|KV02M Lightblue@43|Time", "screen|KV02M Lightblue@43"}));
  EXPECT_EQ(log.Matching("Analytics:"), Calls{"info: Analytics: KV02M Lightblue@43 - 1234"});
}

TEST_F(AnalyticsTest, PortalOpened) {
  MakeManager();
  Analytics::LogPortals();
  EXPECT_EQ(client->calls, Calls{"event|Portals|Opened|Portal|0"});
  EXPECT_EQ(log.Matching("Analytics:"), Calls{"info: Analytics: Portal opened"});
}

// The gate comes before both the client and the log, so neither receives anything while it is
// closed.
TEST_F(AnalyticsTest, DisallowedSendsAndRemembersNothing) {
  GameStateManager& m = MakeManager();
  m.SetSelectedModel(&catalogue->TVs[0].AvailableModels[0]);
  m.AllowAnalytics = false;
  Analytics::LogBuyButton();
  Analytics::LogTVTime("Vista V60", 43, 10);
  // A partner reported while analytics is off must not count as already reported; otherwise the
  // same call after switching on would be swallowed.
  Analytics::LogPartner(PartnerID::Ardena);
  Analytics::LogPortals();
  EXPECT_TRUE(client->calls.empty());
  EXPECT_TRUE(log.lines.empty());
  m.AllowAnalytics = true;
  Analytics::LogPartner(PartnerID::Ardena);  // not remembered while off: reported now
  EXPECT_EQ(client->calls, Calls{"event|Launch|Partner|Ardena|0"});
}

TEST_F(AnalyticsTest, BuyPressWithoutLineOrModelIsNotReported) {
  GameStateManager& m = MakeManager();
  Analytics::LogBuyButton();  // line chosen at creation, no model yet
  m.SetSelectedModel(&catalogue->TVs[0].AvailableModels[0]);
  // The opposite half of the condition: a model has been selected, but now the line is missing.
  // Each press leaves one log message, hence two.
  m.SetCurrentTvDescription(nullptr);
  Analytics::LogBuyButton();
  EXPECT_TRUE(client->calls.empty());
  EXPECT_EQ(log.Matching("without a chosen TV model").size(), 2u);
}

TEST_F(AnalyticsTest, WithoutClientEventsAreStillLogged) {
  GameStateManager& m = MakeManager();
  // The log line doesn't depend on the client, so a missing client must neither crash the call nor
  // silence the log.
  m.googleAnalytics = nullptr;
  Analytics::LogPortals();
  EXPECT_EQ(log.Matching("Analytics:"), Calls{"info: Analytics: Portal opened"});
}

}  // namespace
}  // namespace norvane::testing
