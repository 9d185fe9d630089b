#pragma once
// The 3D TV of a catalogue model, built from its template data at true size.
//
// Frame of a TV template (metres; x right, y up, z forward, as the engine):
//   - the root's origin is on the floor, centred under the panel, in the
//     plane of the panel's back face (z = 0);
//   - "Panel" sits at the panel's centre on that plane; under it the body
//     spans z from 0 (back) to -Depth (front) and the "Screen" quad faces -z,
//     towards a viewer standing in front of an unrotated TV;
//   - "Vesa" is the wall-mount point, the centre of the back face (z = 0),
//     so a hanging pose puts the back face on the wall;
//   - "Pivot" is the standing reference point, the bottom of the stand at
//     the origin;
//   - "Leg" holds the stand parts (active: the template stands by default);
//     "Panel/WallShadow" is a quad just in front of the wall around the
//     panel (inactive until the TV hangs), so it follows the panel's pose.
// Every visible part is a mesh renderer whose mesh has the part's true size;
// the transforms keep unit scale, so world distances are metres as built.
// The screen shows a picture of our own, lit by itself through its emission
// map (the glow).
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "core/catalogue.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"
#include "platform/render/mesh.hpp"
#include "platform/render/texture.hpp"

namespace norvane {

// Shape of one visible part: a box or a quad (in the x-y plane, facing -z),
// centred on its object's origin, next to the mesh that draws it; code that
// reasons about the TV's extent reads it instead of the meshes.
class TVShape : public engine::Component {
 public:
  enum class Kind { Box, Quad };
  TVShape(Kind kind, engine::Vec3 size, std::string material)
      : ShapeKind(kind), Size(size), Material(std::move(material)) {}
  Kind ShapeKind;
  engine::Vec3 Size;  // a quad uses x and y
  std::string Material;
  std::string TypeName() const override { return "TVShape"; }
  std::string Describe() const override;
};

struct TVGeometry {
  float ScreenWidth = 0, ScreenHeight = 0;  // visible picture, 16:9
  float PanelWidth = 0, PanelHeight = 0;    // screen plus bezel
  float PanelDepth = 0;
  float PanelBottom = 0;  // height of the panel's lower edge above the floor
  engine::Vec3 PanelCentre{0};
  engine::Vec3 Vesa{0};
  engine::Vec3 Pivot{0};
};

// Screen width = diagonal * 16 / sqrt(337), height = diagonal * 9 / sqrt(337).
TVGeometry ComputeTVGeometry(int diagonalInches, const TVTemplateData& data);

// How far a turning panel rises as it stands on its side, so that its lower
// edge stays where the landscape panel's was: half the difference between
// the panel's width and height. The mount point stays put, on the lower part
// of the portrait panel.
float PortraitLift(float panelWidth, float panelHeight);

// The tag on every TV template's root.
inline constexpr const char* kTVTag = "TV";

// Names of the parts, for the behaviours that act on them.
struct TVParts {
  static constexpr const char* kPanel = "Panel";
  static constexpr const char* kBody = "Body";
  static constexpr const char* kScreen = "Screen";  // under the panel
  static constexpr const char* kLeg = "Leg";
  static constexpr const char* kWallShadow = "WallShadow";  // under the panel
  static constexpr const char* kVesa = "Vesa";
  static constexpr const char* kPivot = "Pivot";
};

// A box mesh of the given size, centred on the origin.
std::shared_ptr<engine::Mesh> BoxMesh(engine::Vec3 size);
// A quad of the given size in the x-y plane, facing -z; uv (0, 0) at -x, -y.
std::shared_ptr<engine::Mesh> QuadMesh(float width, float height);

// The pictures the screens show, made once and shared. The landscape picture
// fills an upright 16:9 screen. The portrait picture is stored for the same
// quad turned a quarter turn (local Euler (0, 0, 90)), so it reads upright
// once the panel stands on its side.
struct TVScreenPictures {
  static std::shared_ptr<engine::Texture2D> Landscape();
  static std::shared_ptr<engine::Texture2D> Portrait();
  static constexpr int kLongSide = 192;
  static constexpr int kShortSide = 108;
};

// The object template of a model; its name is data.Name.
engine::ObjectTemplate BuildTVTemplate(int diagonalInches, const TVTemplateData& data);

// Hooks run on the root of every TV instance after its parts are built, so
// behaviours that belong on the template (the stand/wall-shadow switch, the
// orientation helpers) can be attached by the layers that define them.
class TVTemplateDecorators {
 public:
  using Decorator = std::function<void(engine::GameObject& root, const TVTemplateData& data)>;
  static int Add(Decorator d);
  static void Remove(int id);
  static void Apply(engine::GameObject& root, const TVTemplateData& data);
  static std::size_t Count();
};

}  // namespace norvane
