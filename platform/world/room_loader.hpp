#pragma once
// Reading a room file (assets/rooms/<name>.json). Strict: unknown keys,
// missing fields, values out of range, unknown materials or marker images,
// furniture outside the room and openings outside their wall are refused
// with the file and the field named.
#include <set>
#include <string>

#include "platform/world/room.hpp"

namespace platform::world {

struct RoomLoadResult {
  Room room;
  std::string Error;  // "<file>: \"<field>\": <reason>"; empty on success
  explicit operator bool() const { return Error.empty(); }
};

// `markerImages`: the target names a marker may use (none: any name).
RoomLoadResult ParseRoom(const std::string& text, const std::string& path,
                         const std::set<std::string>* markerImages = nullptr);
RoomLoadResult LoadRoom(const std::string& path, const std::set<std::string>* markerImages = nullptr);

// The file of a room: a plain name is <assets>/rooms/<name>.json, anything
// else a path.
std::string ResolveRoomFile(const std::string& assetsDir, const std::string& room);
inline constexpr const char* kDefaultRoom = "living-room";

// A marker placement from JSON ({"image", "position", "normal", "up"}), as
// rooms and scenarios write it; throws FieldError.
class Fields;
MarkerPlacement ReadMarkerPlacement(const Fields& f, const std::set<std::string>* markerImages);

}  // namespace platform::world
