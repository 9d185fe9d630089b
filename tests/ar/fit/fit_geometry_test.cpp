// The fit warnings' geometry: a TV box against a found sideboard, and a
// hanging TV against the found part of its wall.
#include "ar/fit/fit_geometry.hpp"

#include <gtest/gtest.h>

namespace norvane::fit {
namespace {

// A sideboard 1.6 x 0.45 m, 0.6 m high, found as its top outline.
FoundBlock Sideboard() {
  return {{{-0.8f, -0.225f}, {0.8f, -0.225f}, {0.8f, 0.225f}, {-0.8f, 0.225f}}, 0.0f, 0.6f};
}

OrientedBox Tv(engine::Vec3 center, float yawDegrees = 0) {
  return {center, engine::AngleAxis(yawDegrees, {0, 1, 0}), {0.6f, 0.4f, 0.03f}};
}

TEST(FitGeometry, ATvRunsIntoFurnitureOnlyWhenItOverlapsIt) {
  struct Case {
    const char* what;
    OrientedBox box;
    bool hits;
  };
  const Case cases[] = {
      {"in front, clear of it", Tv({0, 0.45f, 0.5f}), false},
      {"pushed into its front", Tv({0, 0.45f, 0.2f}), true},
      {"standing on its top", Tv({0, 1.0f, 0}), false},
      {"sunk into its top", Tv({0, 0.9f, 0}), true},
      {"beside it, turned", Tv({1.5f, 0.45f, 0}, 90), false},
      {"corner clipping it, turned", Tv({0.95f, 0.45f, 0}, 45), true},
      {"touching within the tolerance", Tv({0, 0.45f, 0.225f + 0.03f + 0.005f}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(RunsInto(c.box, Sideboard()), c.hits) << c.what;
  EXPECT_FALSE(RunsInto(Tv({0, 0.45f, 0}), FoundBlock{{{0, 0}, {1, 0}}, 0, 0.6f})) << "an outline with no area";
}

TEST(FitGeometry, AHangingTvReachesPastTheFoundWall) {
  // 3 m of wall found, 0..2.5 m high, in the plane z = 2.
  const FoundWall wall{{0, 0, 2}, {1, 0, 0}, {0, 1, 0}, {{-1.5f, 0}, {1.5f, 0}, {1.5f, 2.5f}, {-1.5f, 2.5f}}};
  auto panel = [](float x, float y, float w, float h) {
    return std::vector<engine::Vec3>{
        {x - w / 2, y - h / 2, 2}, {x + w / 2, y - h / 2, 2}, {x + w / 2, y + h / 2, 2}, {x - w / 2, y + h / 2, 2}};
  };
  EXPECT_FALSE(ReachesPastWall(panel(0, 1.3f, 1.45f, 0.83f), wall));
  EXPECT_TRUE(ReachesPastWall(panel(1.0f, 1.3f, 1.45f, 0.83f), wall));
  EXPECT_TRUE(ReachesPastWall(panel(0, 2.3f, 1.45f, 0.83f), wall));
  EXPECT_FALSE(ReachesPastWall(panel(0.77f, 1.3f, 1.45f, 0.83f), wall)) << "within the tolerance";
}

TEST(FitGeometry, AHangingTvCoversAFoundOpening) {
  // A door 0.9 m wide and 2.05 m high, 1 m right of the wall's origin.
  FoundWall wall{{0, 0, 2}, {1, 0, 0}, {0, 1, 0}, {{-1.5f, 0}, {1.5f, 0}, {1.5f, 2.5f}, {-1.5f, 2.5f}}};
  wall.openings.push_back({{1.0f, 1.025f}, {0.9f, 2.05f}});
  auto panel = [](float x, float y, float w, float h) {
    return std::vector<engine::Vec3>{
        {x - w / 2, y - h / 2, 2}, {x + w / 2, y - h / 2, 2}, {x + w / 2, y + h / 2, 2}, {x - w / 2, y + h / 2, 2}};
  };
  const struct {
    const char* what;
    float x, y;
    bool covers;
  } cases[] = {
      {"over the door", 1.0f, 1.3f, true},
      {"overlapping its edge", 0.2f, 1.3f, true},
      {"beside it", -0.4f, 1.3f, false},
      {"above it", 1.0f, 2.5f, false},
      {"touching it within the tolerance", 1.0f - 0.45f - 0.5f + 0.005f, 1.3f, false},
  };
  for (const auto& c : cases) EXPECT_EQ(CoversOpening(panel(c.x, c.y, 1.0f, 0.6f), wall), c.covers) << c.what;
  wall.openings.clear();
  EXPECT_FALSE(CoversOpening(panel(1.0f, 1.3f, 1.0f, 0.6f), wall)) << "a wall with no opening found";
}

}  // namespace
}  // namespace norvane::fit
