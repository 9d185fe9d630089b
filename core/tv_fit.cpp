/*
 * Turns a diagonal and a viewing distance into a verdict and a recommended size, and formats
 * lengths for display. AdviseSize takes each model's screen width from ComputeTVGeometry, converts
 * it to an angle with ViewingAngle and ranks the models by Badness. The functions keep no state
 * between calls.
 */
#include "core/tv_fit.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace norvane {

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string WithComma(std::string s) {
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

// How far an angle lies outside the suitable range; inside it, a small
// preference for its middle breaks ties between diagonals that both suit.
double Badness(double angle) {
  // The added 1 keeps an unsuitable angle behind every suitable one: 29.5 scores 1.5, while 30
  // scores 0.5, the worst value inside the range.
  if (angle < kMinViewingAngle) return kMinViewingAngle - angle + 1;
  if (angle > kMaxViewingAngle) return angle - kMaxViewingAngle + 1;
  return std::abs(angle - (kMinViewingAngle + kMaxViewingAngle) / 2) / 10;
}

}  // namespace

TVOuterSize OuterSize(int diagonalInches, const TVTemplateData& data) {
  const TVGeometry g = ComputeTVGeometry(diagonalInches, data);
  return {g.PanelWidth, g.PanelHeight, g.PanelDepth, double(g.PanelBottom) + g.PanelHeight};
}

double ViewingAngle(double screenWidth, double distance) {
  if (distance <= 0) return 180;
  // A 55-inch screen is about 1.22 m wide, so from 2 m it fills about 33.9 degrees.
  return 2 * std::atan(screenWidth / 2 / distance) * 180 / kPi;
}

SizeAdvice AdviseSize(const TVDescription& line, int diagonal, double distance) {
  SizeAdvice a;
  auto angleOf = [&](const TVModel& m) {
    return ViewingAngle(ComputeTVGeometry(m.Diagonal, m.Template).ScreenWidth, distance);
  };
  double best = std::numeric_limits<double>::infinity();
  for (const TVModel& m : line.AvailableModels) {
    const double angle = angleOf(m);
    if (m.Diagonal == diagonal) a.Angle = angle;
    // Strictly less, so the earlier model wins a tie. At zero distance every angle is 180 and the
    // first model is taken.
    if (const double b = Badness(angle); b < best) {
      best = b;
      a.BestDiagonal = m.Diagonal;
    }
  }
  if (a.BestDiagonal == 0) a.BestDiagonal = diagonal;
  // Still 0 when the line lacks this diagonal. An empty template will do, since the screen width
  // depends on the diagonal alone.
  if (a.Angle == 0) a.Angle = ViewingAngle(ComputeTVGeometry(diagonal, {}).ScreenWidth, distance);
  a.Verdict = a.Angle < kMinViewingAngle   ? SizeVerdict::TooSmall
              : a.Angle > kMaxViewingAngle ? SizeVerdict::TooLarge
                                           : SizeVerdict::Suits;
  return a;
}

std::string VerdictText(SizeVerdict v) {
  switch (v) {
    case SizeVerdict::Suits:
      return "подходит";
    case SizeVerdict::TooSmall:
      return "маловат";
    case SizeVerdict::TooLarge:
      return "великоват";
  }
  return "";
}

std::string Centimetres(double metres) {
  return WithComma(fmt::format("{:.1f}", metres * 100));
}
std::string Metres(double metres) {
  return WithComma(fmt::format("{:.2f}", metres));
}

}  // namespace norvane
