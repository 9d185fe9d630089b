/*
 * Both selectors decide once, in Start, by the same test taken in opposite senses.
 */
#include "ar/markerless/tutorial_selector.hpp"

namespace norvane {

namespace {
bool Improved(const std::function<bool()>& f) {
  // Checked first because calling an empty std::function throws.
  return f && f();
}
}  // namespace

void TutorialSelector::Start() {
  if (Improved(improvedTracking)) gameObject().SetActive(false);
}

void PartTutorSelector::Start() {
  if (!Improved(improvedTracking)) gameObject().SetActive(false);
}

}  // namespace norvane
