// The fit rules: outer size from the template data and the viewing-angle
// advice over a line's diagonals.
#include "core/tv_fit.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace norvane {
namespace {

// Builds a product line with one model per diagonal, in the order given. Everything but the name
// and the diagonals keeps its default.
TVDescription Line(std::initializer_list<int> diagonals) {
  TVDescription d;
  d.Name = "Test";
  for (int diag : diagonals) {
    TVModel m;
    m.Diagonal = diag;
    d.AvailableModels.push_back(m);
  }
  return d;
}

TEST(TVFit, OuterSizeIsThePanelWithItsBezelAndStand) {
  TVTemplateData t;
  t.Bezel = 0.01f;
  t.Depth = 0.05f;
  t.Stand.Height = 0.08f;
  const TVOuterSize s = OuterSize(55, t);
  // For a 16:9 panel the diagonal is the square root of 337 (256 + 81) units. 55 inches is 1.397
  // m, so the screen is about 1.218 m by 0.685 m. The 0.01 bezel counts on both sides, hence 0.02
  // on each dimension, and the standing height comes to about 0.785 m.
  const double screenW = 55 * 0.0254 * 16 / std::sqrt(337.0), screenH = 55 * 0.0254 * 9 / std::sqrt(337.0);
  EXPECT_NEAR(s.Width, screenW + 0.02, 1e-5);
  EXPECT_NEAR(s.Height, screenH + 0.02, 1e-5);
  EXPECT_NEAR(s.Depth, 0.05, 1e-6);
  EXPECT_NEAR(s.StandingHeight, 0.08 + screenH + 0.02, 1e-5);
}

// The chosen diagonal in inches and the distance in metres, then the verdict on that choice and
// the diagonal the advice should name, which may be another one.
struct AdviceCase {
  int diagonal;
  double distance;
  SizeVerdict verdict;
  int best;
};

class TVFitAdvice : public ::testing::TestWithParam<AdviceCase> {};

// 43, 50 and 55 inches fill 35, 40.5 and 44 degrees from 1.5 m, and 55
// inches fills 34 degrees from 2 m and 17 from 4 m.
TEST_P(TVFitAdvice, JudgesTheChosenDiagonalAndNamesTheBest) {
  const AdviceCase c = GetParam();
  const SizeAdvice a = AdviseSize(Line({43, 50, 55}), c.diagonal, c.distance);
  EXPECT_EQ(a.Verdict, c.verdict) << a.Angle;
  EXPECT_EQ(a.BestDiagonal, c.best);
}

// At 1.5 m only 43 inches suits, so larger choices are sent to it. At 4 m even 55 inches is too
// small, and the largest is still named as best. A distance of zero counts as too close and gives
// the smallest.
INSTANTIATE_TEST_SUITE_P(
    Cases, TVFitAdvice,
    ::testing::Values(AdviceCase{55, 2.0, SizeVerdict::Suits, 55}, AdviceCase{55, 4.0, SizeVerdict::TooSmall, 55},
                      AdviceCase{43, 4.0, SizeVerdict::TooSmall, 55}, AdviceCase{55, 1.5, SizeVerdict::TooLarge, 43},
                      AdviceCase{50, 1.5, SizeVerdict::TooLarge, 43}, AdviceCase{43, 1.5, SizeVerdict::Suits, 43},
                      AdviceCase{43, 0.0, SizeVerdict::TooLarge, 43}),
    [](const ::testing::TestParamInfo<AdviceCase>& info) {
      // Test names must be unique and may hold no decimal point, so the distance is written in
      // whole centimetres: 55 inches from 1.5 m becomes Inches55From150cm. Distances that truncate
      // to the same centimetre would clash for the same diagonal.
      return "Inches" + std::to_string(info.param.diagonal) + "From" +
             std::to_string(static_cast<int>(info.param.distance * 100)) + "cm";
    });

// Both formatters take metres: 1.2346 m is 123.46 cm and rounds to one decimal, 2.004 m to two.
// The angle check uses a width of 2 seen from 1, where each half spans 45 degrees.
TEST(TVFit, TextsAreRussianWithADecimalComma) {
  EXPECT_EQ(VerdictText(SizeVerdict::Suits), "подходит");
  EXPECT_EQ(VerdictText(SizeVerdict::TooSmall), "маловат");
  EXPECT_EQ(VerdictText(SizeVerdict::TooLarge), "великоват");
  EXPECT_EQ(Centimetres(1.2346), "123,5");
  EXPECT_EQ(Metres(2.004), "2,00");
  EXPECT_NEAR(ViewingAngle(2.0, 1.0), 90.0, 1e-9);
}

}  // namespace
}  // namespace norvane
