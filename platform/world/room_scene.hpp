#pragma once
// The room as the camera's image draws it: a mesh per material of the room's
// walls and furniture, with its pattern, and each print in the room as its
// own picture at its printed size.
#include <cstdint>
#include <span>
#include <string>

#include "platform/render/room_image.hpp"
#include "platform/world/room.hpp"

namespace platform::world {

engine::RoomScene BuildRoomScene(const Room& room);

// The patterns a room's materials are drawn with (a material's "texture"),
// each a grey brightness around 1 that its colour tints. A texture holds one
// repeat, kPatternSize pixels square, and must run on from its last column
// and row into its first: value(x + n, y) and value(x, y + n) are value(x, y).
inline constexpr int kPatternSize = 128;
struct RoomPattern {
  const char* name;
  float (*value)(int x, int y, int n, std::uint32_t seed);
};
std::span<const RoomPattern> RoomPatterns();
// The brightness of the named pattern (an unknown name: "plain") at pixel
// (x, y) of its texture, with the seed the room is drawn with.
float PatternValue(const std::string& kind, int x, int y);

}  // namespace platform::world
