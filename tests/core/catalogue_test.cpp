// The catalogue: value names, the shipped data, the TV templates built from
// it, and the refusal of broken files.
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "core/catalogue_loader.hpp"
#include "core_test_support.hpp"
#include "platform/engine/object_template.hpp"
#include "platform/render/renderer.hpp"

namespace norvane::testing {
namespace {

// These spellings are a contract: ToString output goes into logs and FromString reads the same
// names back. A value without a name prints as its number, so 9 gives "9".
TEST(EnumNames, AreSpelledAsLoggedAndNumbersForUnnamedValues) {
  EXPECT_EQ(ToString(ARMode::Markerless), "Markerless");
  EXPECT_EQ(ToString(ARMode::MainMenu), "MainMenu");
  EXPECT_EQ(ToString(PartnerID::NorvaneAR_Marker), "NorvaneAR_Marker");
  EXPECT_EQ(ToString(PartnerID::NorvaneAR_Markerless), "NorvaneAR_Markerless");
  EXPECT_EQ(ToString(TVCategory::EightK_Lumina), "EightK_Lumina");
  EXPECT_EQ(ToString(TVCategory::Vista_Premium), "Vista_Premium");
  EXPECT_EQ(ToString(ARRuntime::ARKit), "ARKit");
  EXPECT_EQ(ToString(TVPlacement::Hanging), "Hanging");
  EXPECT_EQ(ToString(static_cast<TVCategory>(9)), "9");
  TVCategory c{};
  EXPECT_TRUE(FromString("Lectra", c));
  // Lectra has the number 6. Matching is by exact case, so "lectra" is refused.
  EXPECT_EQ(static_cast<int>(c), 6);
  EXPECT_FALSE(FromString("lectra", c));
}

// Loads the real data file for each test. A failed assertion in SetUp keeps the test body from
// running, so the tests use the catalogue pointer without checking it again.
class ShippedCatalogue : public CoreTest {
 protected:
  void SetUp() override {
    // The path starts at the source folder set by the build, so the working directory of the test
    // run doesn't matter.
    result = LoadCatalogue(std::string(NV_SOURCE_DIR) + "/assets/catalogue.json");
    ASSERT_TRUE(result) << result.Error;
  }
  CatalogueLoadResult result;
};

TEST_F(ShippedCatalogue, CoversTheRangeTheApplicationNeeds) {
  const TVConfigs& c = *result.Catalogue;
  EXPECT_GE(c.TVs.size(), 10u);
  std::set<int> categories;
  // Each flag stands for a kind of entry that must occur at least once somewhere in the data. They
  // are gathered over the loop and checked together at the end.
  bool corsa43 = false, white = false, lightblue = false, noSalePoints = false;
  for (const TVDescription& d : c.TVs) {
    categories.insert(static_cast<int>(d.Category));
    EXPECT_GE(d.AvailableModels.size(), 2u) << d.Name;
    EXPECT_TRUE(std::filesystem::is_regular_file(std::string(NV_SOURCE_DIR) + "/assets/" + d.PreviewSprite))
        << d.PreviewSprite;
    white |= d.Name.find("KV02M") != std::string::npos && d.Name.find("White") != std::string::npos;
    lightblue |= d.Name.find("KV02M") != std::string::npos && d.Name.find("Lightblue") != std::string::npos;
    noSalePoints |= d.SalePoints.empty();
    for (const TVModel& m : d.AvailableModels) {
      corsa43 |= m.Prefab.Name() == "Corsa_43_ZT43VR17HKLMNW";
      // The name is held twice, in the prefab reference and in the template data, and the two must
      // agree.
      EXPECT_EQ(m.Prefab.Name(), m.Template.Name);
    }
  }
  // Equality with the set works both ways: each of the seven categories has at least one line, and
  // no line uses a number outside 0 to 6.
  EXPECT_EQ(categories, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(corsa43 && white && lightblue && noSalePoints);
  EXPECT_TRUE(log.Matching("PreviewSprite").empty());
}

TEST_F(ShippedCatalogue, TemplatesAreBuiltAtTrueSize) {
  // Takes the first 55-inch model of whichever line has one, so the test doesn't depend on the
  // order or names in the data file.
  const TVModel* m55 = nullptr;
  for (const TVDescription& d : result.Catalogue->TVs)
    for (const TVModel& m : d.AvailableModels)
      if (m.Diagonal == 55 && !m55) m55 = &m;
  ASSERT_NE(m55, nullptr);
  engine::GameObject* tv = engine::Instantiate(m55->Prefab);
  ASSERT_NE(tv, nullptr);
  EXPECT_EQ(tv->Name(), m55->Template.Name);
  EXPECT_EQ(tv->Tag(), "TV");
  const TVGeometry g = ComputeTVGeometry(55, m55->Template);
  // The diagonal is 55 * 0.0254 = 1.397 m. With sides in the ratio 16:9, the width is 1.397 * 16 /
  // 18.358 = 1.2176 and the height 1.397 * 9 / 18.358 = 0.6849.
  EXPECT_NEAR(g.ScreenWidth, 1.2176f, 1e-3);  // 55" * 0.0254 * 16 / sqrt(337)
  EXPECT_NEAR(g.ScreenHeight, 0.6849f, 1e-3);
  EXPECT_NEAR(std::hypot(g.ScreenWidth, g.ScreenHeight), 55 * 0.0254f, 1e-4);

  engine::Transform* vesa = tv->transform().Find("Vesa");
  engine::Transform* pivot = tv->transform().Find("Pivot");
  engine::Transform* leg = tv->transform().Find("Leg");
  engine::Transform* shadow = tv->transform().Find("Panel/WallShadow");
  engine::Transform* screen = tv->transform().Find("Panel/Screen");
  // The parts are looked up by path, so renaming or moving a child breaks this. It is an assertion
  // that stops the test because the pointers are dereferenced below.
  ASSERT_TRUE(vesa && pivot && leg && shadow && screen);
  // Wall mount at the centre of the back face, level with the screen centre.
  EXPECT_FLOAT_EQ(vesa->LocalPosition().z, 0);
  // The screen sits deeper in the hierarchy, so its world position is brought into the space of
  // the TV root before the heights are compared.
  EXPECT_FLOAT_EQ(vesa->LocalPosition().y, tv->transform().InverseTransformPoint(screen->Position()).y);
  // Height counts from the root's origin: the stand first, then half of the panel. A change to the
  // stand height therefore moves the wall mount too.
  EXPECT_FLOAT_EQ(vesa->LocalPosition().y, m55->Template.Stand.Height + g.PanelHeight / 2);
  EXPECT_EQ(pivot->LocalPosition(), engine::Vec3(0));
  // The front faces negative z: the back is at 0, the body reaches to -Depth, and the screen must
  // lie beyond that or the body would cover it.
  EXPECT_LT(tv->transform().InverseTransformPoint(screen->Position()).z, -m55->Template.Depth);  // before the body
  auto* filter = screen->gameObject().GetComponent<engine::MeshFilter>();
  ASSERT_TRUE(filter && filter->sharedMesh);
  EXPECT_NE(screen->gameObject().GetComponent<engine::MeshRenderer>(), nullptr);
  // The mesh itself has the size in metres, which together with the root scale of 1 checked below
  // means that no scaling is needed to get the true size.
  EXPECT_NEAR(filter->sharedMesh->GetBounds().size.x, g.ScreenWidth, 1e-6);
  EXPECT_NEAR(filter->sharedMesh->GetBounds().size.y, g.ScreenHeight, 1e-6);
  // Standing by default: stand shown, wall shadow hidden.
  EXPECT_TRUE(leg->gameObject().ActiveSelf());
  EXPECT_FALSE(shadow->gameObject().ActiveSelf());
  EXPECT_EQ(tv->transform().LocalScale(), engine::Vec3(1));
}

TEST_F(CoreTest, TemplateDecoratorsRunOnEveryInstanceRoot) {
  // A component type local to this test, so finding one on an instance proves that this decorator
  // put it there.
  struct Marked : engine::Component {};
  int seen = 0;
  // Decorators are registered globally and this one captures a local counter by reference, so it
  // has to be removed by its id before the test ends.
  const int id = TVTemplateDecorators::Add([&](engine::GameObject& root, const TVTemplateData& data) {
    EXPECT_EQ(data.Name, "Vista_43");
    EXPECT_NE(root.transform().Find("Leg"), nullptr);  // parts exist when decorators run
    root.AddComponent<Marked>();
    ++seen;
  });
  const TVModel m = Model(43, "Vista_43");
  engine::GameObject* a = engine::Instantiate(m.Prefab);
  engine::GameObject* b = engine::Instantiate(m.Prefab);
  TVTemplateDecorators::Remove(id);
  // The decorator runs once for each Instantiate call, not once for the template that both
  // instances share.
  EXPECT_EQ(seen, 2);
  EXPECT_NE(a->GetComponent<Marked>(), nullptr);
  EXPECT_NE(b->GetComponent<Marked>(), nullptr);
}

// ---- validation ------------------------------------------------------------

using nlohmann::json;

// A model that passes validation. The template name is built from the diagonal, so 43 gives "T_43"
// and two sizes in one line don't share a name. The link count of six is a rule that the broken
// cases test from both sides.
json GoodModel(int diag = 43) {
  json links = json::array();
  for (int i = 0; i < 6; ++i) links.push_back(fmt::format("https://shop.example.ru/tv/{}", i));
  return {{"Diagonal", diag},
          {"Links", links},
          {"Template", {{"Name", "T_" + std::to_string(diag)}, {"Bezel", 0.01}, {"Depth", 0.05}}}};
}

// The smallest convenient valid catalogue, one line with two sizes, from which the broken cases
// start. In these nested braces the json library makes an object of a list whose items are all
// pairs starting with a string, and an array of other lists, so the brace levels matter.
json GoodCatalogue() {
  return {{"TVs",
           {{{"Name", "Vista V60"},
             {"Category", "Vista"},
             {"PreviewSprite", "thumbnails/v.png"},
             {"SalePoints", {"Разрешение 4K"}},
             {"AvailableModels", {GoodModel(43), GoodModel(55)}}}}}};
}

// One edit that spoils a valid catalogue, with the part of the message it must cause. The edit
// should break a single rule, or the message may come from another one.
struct BrokenCase {
  const char* what;
  std::function<void(json&)> breakIt;
  const char* expected;  // part of the message after the file name
};

TEST(CatalogueValidation, RefusesEachBrokenInvariantNamingFileEntryAndField) {
  // Edits go to the second size, so an expected "AvailableModels[1]" also proves that the message
  // gives the real index and not just the first.
  auto model = [](json& j) -> json& { return j["TVs"][0]["AvailableModels"][1]; };
  const BrokenCase cases[] = {
      {"no TV lines", [](json& j) { j["TVs"] = json::array(); }, "TVs: empty"},
      {"TVs missing", [](json& j) { j.erase("TVs"); }, "TVs: missing"},
      {"no sizes", [](json& j) { j["TVs"][0]["AvailableModels"] = json::array(); },
       "TVs[0]: \"Vista V60\": AvailableModels: empty"},
      {"five links", [&](json& j) { model(j)["Links"].erase(5); },
       "TVs[0]: \"Vista V60\": AvailableModels[1]: Links: expected 6 addresses"},
      {"seven links", [&](json& j) { model(j)["Links"].push_back("https://x.ru"); }, "AvailableModels[1]: Links"},
      {"non-https link", [&](json& j) { model(j)["Links"][2] = "javascript:alert(1)"; },
       "AvailableModels[1]: Links[2] (Belmira): expected an https address"},
      {"link with a space", [&](json& j) { model(j)["Links"][0] = "https://shop.ru/a b"; }, "Links[0]"},
      {"zero diagonal", [&](json& j) { model(j)["Diagonal"] = 0; }, "AvailableModels[1]: Diagonal"},
      {"negative diagonal", [&](json& j) { model(j)["Diagonal"] = -55; }, "AvailableModels[1]: Diagonal"},
      {"fractional diagonal", [&](json& j) { model(j)["Diagonal"] = 54.6; }, "AvailableModels[1]: Diagonal"},
      {"unknown template field", [&](json& j) { model(j)["Template"]["Colour"] = "red"; },
       "AvailableModels[1]: Template: Colour: unknown field"},
      {"template without name", [&](json& j) { model(j)["Template"].erase("Name"); }, "Template: Name: missing"},
      {"hostile template name", [&](json& j) { model(j)["Template"]["Name"] = "../../etc"; }, "Template: Name"},
      {"negative depth", [&](json& j) { model(j)["Template"]["Depth"] = -0.1; }, "Template: Depth"},
      {"unknown leg type",
       [&](json& j) {
         // Replaces the whole Leg entry, so the unknown type is the only thing in it that can be
         // refused.
         model(j)["Template"]["Leg"] = {{"Type", "Wheels"}};
       },
       "Template: Leg: Type"},
      {"feet without spread",
       [&](json& j) {
         // Feet is a known type here; what the message must name is the Spread that this type
         // requires.
         model(j)["Template"]["Leg"] = {{"Type", "Feet"}};
       },
       "Template: Leg: Spread"},
      {"turning screen not a flag", [&](json& j) { model(j)["Template"]["TurningScreen"] = "yes"; },
       "Template: TurningScreen: expected true or false"},
      {"unknown line field", [](json& j) { j["TVs"][0]["Prize"] = 1; }, "TVs[0]: \"Vista V60\": Prize"},
      {"thumbnail outside assets", [](json& j) { j["TVs"][0]["PreviewSprite"] = "../secret.png"; }, "PreviewSprite"},
      {"duplicate line name", [](json& j) { j["TVs"].push_back(j["TVs"][0]); }, "TVs[1]: Name"},
      {"unknown category name", [](json& j) { j["TVs"][0]["Category"] = "Plasma"; }, "Category"},
      {"sale point not text", [](json& j) { j["TVs"][0]["SalePoints"][0] = 7; }, "SalePoints[0]"},
      {"repeated diagonal in a line", [&](json& j) { model(j)["Diagonal"] = 43; },
       "AvailableModels[1]: Diagonal: 43 is already a size of this line"},
      {"preview image an address", [](json& j) { j["TVs"][0]["PreviewSprite"] = "https://evil.example/t.png"; },
       "PreviewSprite: expected a file name inside the assets folder (not an address)"},
      {"preview image a network path", [](json& j) { j["TVs"][0]["PreviewSprite"] = "//evil.example/t.png"; },
       "PreviewSprite"},
      {"preview image a file address", [](json& j) { j["TVs"][0]["PreviewSprite"] = "file:thumbnails/v.png"; },
       "PreviewSprite"},
      {"bidi override in a link", [&](json& j) { model(j)["Links"][1] = "https://shop.example.ru/\u202Egpj.exe"; },
       "Links[1] (Ardena): expected an https address without spaces or control characters"},
      {"right-to-left mark in a link", [&](json& j) { model(j)["Links"][3] = "https://shop.example.ru/\u200Fx"; },
       "Links[3] (Corvina)"},
      {"C1 control in a link", [&](json& j) { model(j)["Links"][0] = "https://shop.example.ru/\u0085x"; }, "Links[0]"},
      {"bidi isolate in a sale point", [](json& j) { j["TVs"][0]["SalePoints"][0] = "4K \u2066HDR\u2069"; },
       "SalePoints[0]: contains control characters"},
      {"new line in a sale point", [](json& j) { j["TVs"][0]["SalePoints"][0] = "4K\nHDR"; }, "SalePoints[0]"},
      {"bidi override in a name", [](json& j) { j["TVs"][0]["Name"] = "Vista \u202EV60"; }, "TVs[0]: Name"},
      {"length that becomes zero", [&](json& j) { model(j)["Template"]["Depth"] = 1e-50; },
       "Template: Depth: expected a length in metres from 0.0001 up to 10, found 1e-50"},
      {"bezel that becomes zero", [&](json& j) { model(j)["Template"]["Bezel"] = 1e-300; }, "Template: Bezel"},
      {"leg width that becomes zero",
       [&](json& j) {
         // 5e-324 is the smallest positive double, so a plain test for "greater than zero" would
         // accept it, yet it is 0 once stored as a float. The lower bound of 0.0001 m catches
         // this, as it does for 1e-50 and 1e-300 above.
         model(j)["Template"]["Leg"] = {{"Type", "Pedestal"}, {"Width", 5e-324}};
       },
       "Template: Leg: Width"},
      {"category beyond 64 bits", [](json& j) { j["TVs"][0]["Category"] = 18446744073709551615ull; }, "Category"},
      {"huge unsigned diagonal", [&](json& j) { model(j)["Diagonal"] = 18446744073709551615ull; }, "Diagonal"},
  };
  for (const BrokenCase& c : cases) {
    // Each case gets a fresh catalogue, so one edit can't hide or cause the failure of the next.
    json j = GoodCatalogue();
    c.breakIt(j);
    // The edited value is turned back into text, so the whole way from parsing to validation is
    // tested and not just the checks on a finished object.
    const CatalogueLoadResult r = ParseCatalogue(j.dump(), "cat.json");
    EXPECT_FALSE(r) << c.what;
    // The message must begin with the file name passed in. The fragment after it may stand
    // anywhere, which leaves the rest of the wording free.
    EXPECT_EQ(r.Error.rfind("cat.json: ", 0), 0u) << c.what << ": " << r.Error;
    EXPECT_NE(r.Error.find(c.expected), std::string::npos) << c.what << ": " << r.Error;
  }
}

TEST(CatalogueValidation, AcceptsWhatThePartsAllow) {
  json j = GoodCatalogue();
  // A number without a name is accepted, although an unknown name such as "Plasma" is refused.
  j["TVs"][0]["Category"] = 11;  // outside the named categories: the filters leave it alone
  j["TVs"][0].erase("SalePoints");
  const CatalogueLoadResult r = ParseCatalogue(j.dump(), "cat.json");
  ASSERT_TRUE(r) << r.Error;
  EXPECT_EQ(static_cast<int>(r.Catalogue->TVs[0].Category), 11);
  // SalePoints is optional: leaving it out gives an empty list, not an error.
  EXPECT_TRUE(r.Catalogue->TVs[0].SalePoints.empty());
}

TEST(CatalogueValidation, BrokenAndMissingFilesAreNamed) {
  const auto dir = std::filesystem::temp_directory_path() / ("nv-cat-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "catalogue.json").string();
  // The text breaks off just inside the array, so the error is placed at TVs[0], the element that
  // was expected next. The temporary stream closes at the end of the statement, before the file is
  // loaded.
  std::ofstream(path) << "{\"TVs\": [";
  CatalogueLoadResult r = LoadCatalogue(path);
  EXPECT_FALSE(r);
  EXPECT_EQ(r.Error.rfind(path + ": TVs[0]: not valid JSON", 0), 0u) << r.Error;
  r = LoadCatalogue((dir / "absent.json").string());
  EXPECT_NE(r.Error.find("absent.json: is missing"), std::string::npos) << r.Error;
  // This device never reaches an end, so it has to be refused by its file type before reading; a
  // loader that read first would not finish.
  r = LoadCatalogue("/dev/zero");
  EXPECT_EQ(r.Error, "/dev/zero: is a device, not a regular file");
  std::filesystem::create_directories(dir / "folder.json");
  r = LoadCatalogue((dir / "folder.json").string());
  EXPECT_NE(r.Error.find("folder.json: is a directory"), std::string::npos) << r.Error;
  std::filesystem::remove_all(dir);
}

TEST(CatalogueValidation, HostileTextGivesAShortMessageNamingThePlace) {
  const std::string good = GoodCatalogue().dump();
  // This must match the compact form that dump() writes, without a space after the colon. With
  // indented output the search would fail and the offset would be meaningless.
  const std::string salePoints = "\"SalePoints\":[";
  // Points just past the opening bracket. Text inserted here with a trailing comma becomes
  // SalePoints[0] and pushes the valid entry to index 1.
  const auto at = good.find(salePoints) + salePoints.size();
  // These inputs are spliced in as text because a json object can't express them: 1e400 is above
  // the largest double, about 1.8e308, and an object holds a key only once.
  const std::pair<std::string, std::string> cases[] = {
      // 100,000 nested arrays as a sale point.
      {good.substr(0, at) + std::string(100000, '[') + std::string(100000, ']') + "," + good.substr(at),
       "cat.json: TVs[0].SalePoints[0]"},
      {good.substr(0, at) + "1e400," + good.substr(at), "cat.json: TVs[0].SalePoints[0]: number out of range"},
      {R"({"TVs": [], "TVs": []})", "cat.json: the key \"TVs\" appears twice"},
      {good.substr(0, at) + "\"" + std::string(100000, 'x') + "\"," + good.substr(at),
       "SalePoints[0]: longer than 1000"},
  };
  for (const auto& [text, expected] : cases) {
    const CatalogueLoadResult r = ParseCatalogue(text, "cat.json");
    EXPECT_FALSE(r);
    EXPECT_NE(r.Error.find(expected), std::string::npos) << r.Error.substr(0, 300);
    // An input of 100,000 characters must not be echoed in the message, so its length is capped
    // whatever the text contains.
    EXPECT_LT(r.Error.size(), 600u);
  }
}

}  // namespace
}  // namespace norvane::testing
