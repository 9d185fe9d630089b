#pragma once
// Whether a TV suits where it is placed: its real outer size and whether its
// diagonal suits the distance it is watched from. Sizes come from the same
// geometry that builds the TV, so what is measured is what is drawn.
//
// The size rule is the common guidance for living rooms: the screen should
// fill about 30 degrees of the horizontal view for mixed use and up to 40
// for films. Narrower than 30 degrees the set is too small for the seat,
// wider than 40 too large.
#include <string>

#include "core/catalogue.hpp"
#include "core/tv_template.hpp"

namespace norvane {

inline constexpr double kMinViewingAngle = 30.0;  // degrees
inline constexpr double kMaxViewingAngle = 40.0;

struct TVOuterSize {
  double Width = 0, Height = 0, Depth = 0;  // the panel, metres
  double StandingHeight = 0;                // floor to the panel's top, on its stand
};

TVOuterSize OuterSize(int diagonalInches, const TVTemplateData& data);

// The horizontal angle a screen `screenWidth` wide fills from `distance`.
double ViewingAngle(double screenWidth, double distance);

enum class SizeVerdict { Suits, TooSmall, TooLarge };

struct SizeAdvice {
  SizeVerdict Verdict = SizeVerdict::Suits;
  double Angle = 0;      // degrees, of the chosen diagonal
  int BestDiagonal = 0;  // of the line's diagonals, the one that suits best
};

// Advice for `diagonal` of `line` watched from `distance` metres; a
// distance of zero or less (the phone in the screen) counts as too large.
SizeAdvice AdviseSize(const TVDescription& line, int diagonal, double distance);

// "подходит", "маловат", "великоват".
std::string VerdictText(SizeVerdict v);

// Lengths as the panel writes them: centimetres with one decimal and metres
// with two, a decimal comma.
std::string Centimetres(double metres);
std::string Metres(double metres);

}  // namespace norvane
