/*
 * Notes the scroll position at start and maps later positions near it to the image's alpha through
 * the curve.
 */
#include "ui/gradient_bar.hpp"

#include <cmath>

namespace norvane {

void GradientBar::Start() {
  gradientBar = GetComponent<engine::Image>();
  if (engine::ScrollRect* v = categoryView.Get()) previousNormalizeHorizontal = v->HorizontalNormalizedPosition();
  ChangeAlpha();
}

void GradientBar::ChangeAlpha() {
  engine::ScrollRect* view = categoryView.Get();
  engine::Image* img = gradientBar.Get();
  if (!view || !img) return;
  const float p = view->HorizontalNormalizedPosition();
  // Starting from 0 with treshold 0.9, position 0.95 leaves the last alpha in place.
  if (std::fabs(previousNormalizeHorizontal - p) < treshold) img->SetColor({1, 1, 1, animationCurve.Evaluate(p)});
}

}  // namespace norvane
