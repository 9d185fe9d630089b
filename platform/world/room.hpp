#pragma once
// The room the phone stands in: plain data, read by the trackers (what can
// be seen and how well) and by the renderer (what to draw). Metres, y up,
// x right, z forward, the origin on the floor at the room's centre.
//
// Every flat part of the room is a Panel: a rectangle in its own frame,
// whose local +y is the face normal (pointing into the room) and whose size
// runs along local x (width) and local z (height). Walls are seen from
// inside: their local x runs to the right and local z upwards.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/math.hpp"

namespace engine {
class Texture2D;
}

namespace platform::world {

using engine::Color;
using engine::Quat;
using engine::Vec2;
using engine::Vec3;

// How a surface looks and how much a tracker can lock on to.
struct Material {
  std::string name;
  Color color{0.8f, 0.8f, 0.8f, 1};
  // A procedural pattern (see texture.hpp): "plain", "wood", "carpet",
  // "wallpaper", "tiles", "fabric", "paint"; `textureScale` is the size in
  // metres of one repeat of the pattern.
  std::string texture = "plain";
  float textureScale = 1.0f;
  // Visual texture a tracker finds per area, 0 (a blank white wall) to 1
  // (a busy rug).
  float trackability = 0.5f;
  // 0 matt to 1 mirror-like.
  float gloss = 0.0f;
};

enum class PanelKind { Floor, Ceiling, Wall };

// A rectangular hole in a panel (a door or window), in the panel's own
// coordinates: centre along local x and local z from the panel centre.
struct Opening {
  std::string kind;  // "door" or "window"
  Vec2 center{0};    // (x, z) in the panel frame
  Vec2 size{0};      // width, height
};

struct Panel {
  std::string name;  // "Floor", "Ceiling", "Wall front", ...
  PanelKind kind = PanelKind::Wall;
  Vec3 center{0};
  Quat rotation{1, 0, 0, 0};  // local +y: the normal into the room
  Vec2 size{1, 1};            // along local x, local z
  int material = 0;           // index into Room::materials
  std::vector<Opening> openings;

  Vec3 Normal() const { return rotation * Vec3(0, 1, 0); }
  Vec3 AxisX() const { return rotation * Vec3(1, 0, 0); }
  Vec3 AxisZ() const { return rotation * Vec3(0, 0, 1); }
  // A point of the panel from its own (x, z) coordinates.
  Vec3 At(Vec2 xz) const { return center + AxisX() * xz.x + AxisZ() * xz.y; }
  // Whether (x, z) lies inside the rectangle and outside every opening.
  bool Solid(Vec2 xz) const;
};

// Furniture: a box standing on the floor, turned about the vertical.
struct Box {
  std::string name;
  Vec3 center{0};  // of the whole box
  Quat rotation{1, 0, 0, 0};
  Vec3 size{1};  // full extents along local x, y, z
  int material = 0;
  // The top face, where things can stand.
  Panel Top() const;
};

// A printed marker lying on (or hanging on) something. The print's face
// normal is its local +y, the top edge of the image points along local +z.
struct MarkerPlacement {
  std::string image;  // target name in the marker database
  Vec3 position{0};   // centre of the print
  Vec3 normal{0, 1, 0};
  Vec3 up{0, 0, 1};
  // What the camera sees printed, when it is not the target's own image at
  // the target's size: a picture printed at `printedSize` (metres, along
  // local x and z), such as a page the user printed from the gallery with
  // the marker somewhere on it. Set by code, never read from a room file.
  std::shared_ptr<engine::Texture2D> picture;
  // Its printed size (metres, along local x and z) and the file of its
  // image: the target's own unless a picture is printed. Whoever places it
  // fills them from the marker database.
  Vec2 printedSize{0};
  std::string imagePath;
  Quat Rotation() const;  // local +y = normal, local +z = up (made orthogonal)
};

// Prints lying on one another: each lies a sheet's thickness above the ones
// placed before it (earlier in `Room::markers`), so the one placed last is
// on top, for the camera's picture and the geometric tracker alike.
inline constexpr float kPrintThickness = 0.0002f;  // metres

// The rotation whose local +y is `normal` and whose local +z is as close to
// `up` as the normal allows.
Quat FrameOf(Vec3 normal, Vec3 up);

// Where the phone is when the room is entered.
struct CameraStart {
  Vec3 position{0, 1.4f, -1.2f};
  Vec3 lookAt{0, 0.8f, 2.0f};
};

struct Room {
  std::string name;
  std::string source;    // the file it was read from
  Vec2 floorSize{5, 4};  // x by z
  float height = 2.7f;
  std::vector<Material> materials;
  std::vector<Panel> panels;  // floor, ceiling, walls
  std::vector<Box> boxes;
  std::vector<MarkerPlacement> markers;
  CameraStart camera;

  const Material& MaterialOf(const Panel& p) const { return materials.at(static_cast<std::size_t>(p.material)); }
  const Material& MaterialOf(const Box& b) const { return materials.at(static_cast<std::size_t>(b.material)); }
  const MarkerPlacement* FindMarker(const std::string& image) const;
};

}  // namespace platform::world
