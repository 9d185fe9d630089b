/*
 * Table-driven checks of two static functions that need neither an engine nor a scene: one picks a
 * match value from a screen's width and height, the other writes seconds as clock text.
 */
#include <gtest/gtest.h>

#include "flow/application_scene_manager.hpp"
#include "flow/screen_resolution_changer.hpp"

using namespace norvane;

TEST(ScreenResolutionChangerTest, MatchFromAspectRatio) {
  struct Case {
    float w, h, match;
  };
  // The middle value is a fixed step, not a blend: 1.5 lies 0.6 of the way from 1.35 to 1.6, yet
  // gives 0.5. Both limits belong to the outer results.
  const Case cases[] = {
      {1600, 1000, 1.0f},  // exactly 1.6: height
      {2400, 1080, 1.0f},  // wide landscape
      {1350, 1000, 0.0f},  // exactly 1.35: width
      {1500, 1000, 0.5f},  // between
      {1080, 2400, 0.0f},  // portrait
      {1000, 1000, 0.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(ScreenResolutionChanger::MatchFor(c.w, c.h), c.match) << c.w << "x" << c.h;
}

TEST(ApplicationSceneManagerTest, TimeSpanFormat) {
  struct Case {
    double s;
    const char* text;
  };
  // The fraction has seven digits and is left out when zero; negative input gives zero.
  const Case cases[] = {{0, "00:00:00"},
                        {1.5, "00:00:01.5000000"},
                        {3723.0000001, "01:02:03.0000001"},
                        {0.0166667, "00:00:00.0166667"},
                        {-1, "00:00:00"}};
  for (const auto& c : cases) EXPECT_EQ(ApplicationSceneManager::FormatTimeSpan(c.s), c.text);
}
