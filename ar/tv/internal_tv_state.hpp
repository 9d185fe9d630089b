#pragma once
// The screen state of a TV template: the wall pose and picture (vertical),
// the floor pose and picture (horizontal), or none.
#include <cstdint>

#include "core/catalogue.hpp"

namespace norvane {

enum class InternalTVState : std::int32_t { Vertical = 0, Horizontal = 1, NotDefined = 2 };

// Standing goes with the floor state, hanging with the wall state.
inline InternalTVState InternalTVStateOf(TVPlacement p) {
  switch (p) {
    case TVPlacement::Standing:
      return InternalTVState::Horizontal;
    case TVPlacement::Hanging:
      return InternalTVState::Vertical;
  }
  return InternalTVState::NotDefined;
}

}  // namespace norvane
