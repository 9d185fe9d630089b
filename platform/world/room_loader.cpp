/*
 * Turns the text of a room file into a Room, or into an error message that names the file and the
 * field. LoadRoom reads the file and ParseRoom does the rest, with a Fields for each object so
 * that every value is checked as it is read. The order matters: the room's size and the materials
 * come first, because the panels, openings and furniture are measured against the one and look up
 * the other by name. Errors are thrown inside and come out as RoomLoadResult::Error.
 */
#include "platform/world/room_loader.hpp"

#include <cmath>
#include <filesystem>
#include <map>

#include "platform/io/input_file.hpp"
#include "platform/world/json_fields.hpp"

namespace platform::world {

using nlohmann::json;

namespace {

constexpr float kLimit = 50.0f;  // metres: nothing in a room lies farther out

// These are the names in the pattern table of room_scene.cpp. A pattern added there must be listed
// here too, or rooms that use it are refused.
const std::set<std::string> kTextures = {"plain", "wood", "carpet", "wallpaper", "tiles", "fabric", "paint"};

// The vector may have any length from 0.001 up, with components within +-10; the result has length
// 1. Shorter ones are refused, since normalizing a zero vector divides by zero.
Vec3 Direction(const Fields& f, const char* key) {
  const Vec3 v = f.Vec3(key, 10.0f);
  if (glm::length(v) < 1e-3f) throw FieldError{f.Path(key), "expected a direction, found a zero vector"};
  return glm::normalize(v);
}

// Needs `p.size` already set, because each opening is checked against the wall and placed relative
// to its centre.
void ReadOpenings(const Fields& wall, Panel& p) {
  if (!wall.Has("openings")) return;
  const json& list = wall.Array("openings", 0, 16);
  for (std::size_t i = 0; i < list.size(); ++i) {
    Fields f(list[i], wall.Path("openings") + "[" + std::to_string(i) + "]");
    f.Only({"kind", "center", "bottom", "width", "height"});
    Opening o;
    o.kind = f.String("kind");
    if (o.kind != "door" && o.kind != "window") throw FieldError{f.Path("kind"), "expected \"door\" or \"window\""};
    const float c = static_cast<float>(f.Number("center", -kLimit, kLimit));
    // Measured up from the wall's lower edge; left out, the opening starts there, as a door does.
    const float bottom = static_cast<float>(f.Number("bottom", 0, kLimit, 0));
    o.size = {static_cast<float>(f.Number("width", 0.1, kLimit)), static_cast<float>(f.Number("height", 0.1, kLimit))};
    // `center` runs from the middle of the wall, negative to the left. On a wall 5 m wide, an
    // opening 1 m wide may have its centre up to 2 m either way. The small slack lets an opening
    // that ends exactly at the edge survive float rounding.
    if (std::abs(c) + o.size.x * 0.5f > p.size.x * 0.5f + 1e-4f)
      throw FieldError{f.Path("center"), "the opening reaches past the end of the wall"};
    if (bottom + o.size.y > p.size.y + 1e-4f) throw FieldError{f.Path("height"), "the opening reaches above the wall"};
    // The file gives the height above the wall's lower edge, the panel wants it from the wall's
    // centre. A door 2.1 m high at the bottom of a 2.7 m wall gets 0 + 1.05 - 1.35 = -0.3.
    o.center = {c, bottom + o.size.y * 0.5f - p.size.y * 0.5f};
    p.openings.push_back(o);
  }
}

}  // namespace

// Fills only what the JSON holds; `picture`, `printedSize` and `imagePath` are left for whoever
// places the marker.
MarkerPlacement ReadMarkerPlacement(const Fields& f, const std::set<std::string>* markerImages) {
  MarkerPlacement m;
  m.image = f.Name("image");
  if (markerImages && !markerImages->count(m.image))
    throw FieldError{f.Path("image"), platform::ExcerptText(m.image) + " is not a target of the marker database"};
  m.position = f.Vec3("position", kLimit);
  m.normal = f.Has("normal") ? Direction(f, "normal") : Vec3(0, 1, 0);
  // The default up is the world's y, as for a print on a wall. For a print lying nearly flat that
  // would run along the normal, so it takes z instead.
  m.up = f.Has("up") ? Direction(f, "up") : (std::abs(m.normal.y) > 0.9f ? Vec3(0, 0, 1) : Vec3(0, 1, 0));
  // Both vectors have length 1, so the cross product's length is the sine of the angle between
  // them: less than about 6 degrees from the normal, or from its opposite, is refused.
  if (glm::length(glm::cross(m.normal, m.up)) < 0.1f)
    throw FieldError{f.Path("up"), "the image's up direction must not run along its normal"};
  return m;
}

RoomLoadResult ParseRoom(const std::string& text, const std::string& path, const std::set<std::string>* markerImages) {
  RoomLoadResult r;
  Room& room = r.room;
  room.source = path;
  try {
    const json doc = platform::ParseJsonDocument(text, path);
    Fields top(doc, "");
    top.Only({"name", "description", "size", "height", "materials", "floor", "ceiling", "walls", "furniture", "lights",
              "markers", "camera"});
    room.name = top.Name("name");
    room.floorSize = top.Vec2("size", kLimit);
    // Vec2 bounds only the size of the numbers, so zero and negative sizes have to be caught here.
    if (room.floorSize.x < 1 || room.floorSize.y < 1) throw FieldError{"size", "expected at least 1 x 1 metres"};
    room.height = static_cast<float>(top.Number("height", 1.8, 10));

    // From a material's name to its index in `room.materials`, which is what panels and boxes
    // store.
    std::map<std::string, int> materialIndex;
    const json& mats = top.Array("materials", 1, 64);
    for (std::size_t i = 0; i < mats.size(); ++i) {
      Fields f(mats[i], "materials[" + std::to_string(i) + "]");
      f.Only({"name", "color", "texture", "texture_scale", "trackability", "gloss"});
      Material m;
      m.name = f.Name("name");
      m.color = f.Color("color");
      m.texture = f.Has("texture") ? f.String("texture") : "plain";
      if (!kTextures.count(m.texture))
        throw FieldError{f.Path("texture"), "unknown pattern " + platform::ExcerptText(m.texture) +
                                                " (plain, wood, carpet, wallpaper, tiles, fabric, paint)"};
      m.textureScale = static_cast<float>(f.Number("texture_scale", 0.01, 10, 1));
      m.trackability = static_cast<float>(f.Number("trackability", 0, 1));
      m.gloss = static_cast<float>(f.Number("gloss", 0, 1, 0));
      // Done before the push_back, while size() is still the index the new material will get.
      // `second` is false when the name is already in the map.
      if (!materialIndex.emplace(m.name, static_cast<int>(room.materials.size())).second)
        throw FieldError{f.Path("name"), platform::ExcerptText(m.name) + " is defined twice"};
      room.materials.push_back(m);
    }
    // Must not be called before the materials are read: a name not yet in the map is an error.
    auto material = [&](const Fields& f, const char* key) {
      const std::string name = f.Name(key);
      auto it = materialIndex.find(name);
      if (it == materialIndex.end()) throw FieldError{f.Path(key), "no material " + platform::ExcerptText(name)};
      return it->second;
    };

    const float w = room.floorSize.x, d = room.floorSize.y, h = room.height;
    Panel floor{"Floor", PanelKind::Floor, Vec3(0), Quat(1, 0, 0, 0), {w, d}, material(top, "floor"), {}};
    room.panels.push_back(floor);
    // The normal points down into the room. With local +z kept forward, local +x then runs towards
    // world -x.
    Panel ceiling{"Ceiling",
                  PanelKind::Ceiling,
                  Vec3(0, h, 0),
                  FrameOf(Vec3(0, -1, 0), Vec3(0, 0, 1)),
                  {w, d},
                  material(top, "ceiling"),
                  {}};
    room.panels.push_back(ceiling);
    Fields walls(top.Object("walls"), "walls");
    walls.Only({"front", "back", "left", "right"});
    struct Side {
      const char* key;
      Vec3 center, normal;
      float width;
    };
    // Each normal points into the room. In a room 5 by 4 m, the front wall is centred at z = 2 and
    // is 5 m wide, the left one at x = -2.5 and 4 m wide. All four must be in the file, as Object
    // refuses a missing one.
    const Side sides[] = {{"front", {0, h / 2, d / 2}, {0, 0, -1}, w},
                          {"back", {0, h / 2, -d / 2}, {0, 0, 1}, w},
                          {"left", {-w / 2, h / 2, 0}, {1, 0, 0}, d},
                          {"right", {w / 2, h / 2, 0}, {-1, 0, 0}, d}};
    for (const Side& s : sides) {
      Fields f(walls.Object(s.key), walls.Path(s.key));
      f.Only({"material", "openings"});
      Panel p{std::string("Wall ") + s.key,
              PanelKind::Wall,
              s.center,
              FrameOf(s.normal, Vec3(0, 1, 0)),
              {s.width, h},
              material(f, "material"),
              {}};
      ReadOpenings(f, p);
      room.panels.push_back(std::move(p));
    }

    if (top.Has("furniture")) {
      const json& list = top.Array("furniture", 0, 64);
      for (std::size_t i = 0; i < list.size(); ++i) {
        Fields f(list[i], "furniture[" + std::to_string(i) + "]");
        f.Only({"name", "position", "size", "yaw", "material"});
        Box b;
        b.name = f.Name("name");
        // The middle of the box's underside, not of the box.
        const Vec3 base = f.Vec3("position", kLimit);
        b.size = f.Vec3("size", kLimit);
        if (b.size.x < 0.05f || b.size.y < 0.05f || b.size.z < 0.05f)
          throw FieldError{f.Path("size"), "expected at least 0.05 m along each axis"};
        const float yaw = static_cast<float>(f.Number("yaw", -360, 360, 0));
        b.rotation = engine::Euler(Vec3(0, yaw, 0));
        // A table 0.8 m high with its position at y = 0 has its centre at y = 0.4.
        b.center = base + Vec3(0, b.size.y * 0.5f, 0);
        b.material = material(f, "material");
        // Its footprint must stand inside the room.
        for (float sx : {-0.5f, 0.5f})
          for (float sz : {-0.5f, 0.5f}) {
            // The corners are turned with the box before the test, since yaw changes how far it
            // reaches: a box 2 m by 0.5 m after a quarter turn reaches 1 m along z and 0.25 m
            // along x.
            const Vec3 c = b.center + b.rotation * Vec3(b.size.x * sx, 0, b.size.z * sz);
            if (std::abs(c.x) > w / 2 + 1e-3f || std::abs(c.z) > d / 2 + 1e-3f)
              throw FieldError{f.Path("position"), platform::ExcerptText(b.name) + " stands partly outside the room"};
          }
        // The base may be above the floor, so a box can stand on another one.
        if (base.y < -1e-3f || base.y + b.size.y > h + 1e-3f)
          throw FieldError{f.Path("position"),
                           platform::ExcerptText(b.name) + " is below the floor or above the ceiling"};
        room.boxes.push_back(b);
      }
    }

    // The room is drawn unlit: its pictures and what the trackers read from
    // them depend on nothing else. Room files written for a lit room keep
    // loading; their "lights" are looked at only to be an array of at most
    // 16 entries, and are otherwise left alone.
    if (top.Has("lights")) top.Array("lights", 0, 16);

    if (top.Has("markers")) {
      const json& list = top.Array("markers", 0, 32);
      for (std::size_t i = 0; i < list.size(); ++i) {
        Fields f(list[i], "markers[" + std::to_string(i) + "]");
        f.Only({"image", "position", "normal", "up"});
        MarkerPlacement m = ReadMarkerPlacement(f, markerImages);
        // Looked up before the push_back, or the marker would find itself. FindMarker returns the
        // first match, so a second marker with the same image could not be reached by name.
        if (room.FindMarker(m.image))
          throw FieldError{f.Path("image"), platform::ExcerptText(m.image) + " is placed twice"};
        room.markers.push_back(m);
      }
    }

    // Without this key the defaults of CameraStart stay, whatever the room's size.
    if (top.Has("camera")) {
      Fields f(top.Object("camera"), "camera");
      f.Only({"position", "look_at"});
      room.camera.position = f.Vec3("position", kLimit);
      room.camera.lookAt = f.Vec3("look_at", kLimit);
      if (glm::length(room.camera.lookAt - room.camera.position) < 0.05f)
        throw FieldError{"camera.look_at", "must lie away from the camera's position"};
    }
  } catch (const platform::InputFileError& e) {
    r.Error = e.what();
  } catch (const FieldError& e) {
    // The message gets the file's path in front, and the half-filled room is dropped so that no
    // part of it can be used.
    r.Error = path + ": " + e.What();
    r.room = {};
  }
  return r;
}

// A file that cannot be read is reported in `Error` like a bad field, so the caller has one result
// to test.
RoomLoadResult LoadRoom(const std::string& path, const std::set<std::string>* markerImages) {
  std::string text;
  try {
    text = platform::ReadInputFile(path, platform::kDataFileLimit);
  } catch (const platform::InputFileError& e) {
    RoomLoadResult r;
    r.Error = e.what();
    return r;
  }
  return ParseRoom(text, path, markerImages);
}

// Only builds the path; whether such a file exists shows when it is read.
std::string ResolveRoomFile(const std::string& assetsDir, const std::string& room) {
  if (platform::IsPlainName(room)) return (std::filesystem::path(assetsDir) / "rooms" / (room + ".json")).string();
  return room;
}

}  // namespace platform::world
