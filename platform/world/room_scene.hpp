#pragma once
// The room as the camera's image draws it: a mesh per material of the room's
// walls and furniture, with its pattern, and each print in the room as its
// own picture at its printed size.
#include "platform/render/room_image.hpp"
#include "platform/world/room.hpp"

namespace platform::world {

engine::RoomScene BuildRoomScene(const Room& room);

}  // namespace platform::world
