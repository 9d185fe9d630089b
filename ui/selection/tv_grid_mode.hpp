#pragma once
// How many catalogue entries a grid shows.
#include <cstdint>

namespace norvane {

enum class TVGridMode : std::int32_t {
  Normal = 0,    // all but the catalogue's last ExtendedTVAmount entries
  Extended = 1,  // every entry
};

}  // namespace norvane
