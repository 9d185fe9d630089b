#pragma once
// The 3D TV of a catalogue model, built from its template data at true size.
//
// Frame of a TV template (metres; x right, y up, z forward, as the engine):
//   - the root's origin is on the floor, centred under the panel, in the
//     plane of the panel's back face (z = 0);
//   - the panel body spans z from 0 (back) to -Depth (front); the screen
//     faces -z, towards a viewer standing in front of an unrotated TV;
//   - "Vesa" is the wall-mount point, the centre of the back face (z = 0),
//     so a hanging pose puts the back face on the wall;
//   - "Pivot" is the standing reference point, the bottom of the stand at
//     the origin;
//   - "Leg" holds the stand parts (active: the template stands by default),
//     "WallShadow" a quad just in front of the wall around the panel
//     (inactive until the TV hangs).
// Every visible part carries a TVShape with its size, so a renderer draws
// the parts as given; the transforms keep unit scale.
#include <cstddef>
#include <functional>
#include <string>

#include "core/catalogue.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"

namespace norvane {

// Shape of one visible part: a box or a quad (in the x-y plane, facing -z),
// centred on its object's origin.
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
  engine::Vec3 Vesa{0};
  engine::Vec3 Pivot{0};
};

// Screen width = diagonal * 16 / sqrt(337), height = diagonal * 9 / sqrt(337).
TVGeometry ComputeTVGeometry(int diagonalInches, const TVTemplateData& data);

// The object template of a model; its name is data.Name.
engine::ObjectTemplate BuildTVTemplate(int diagonalInches, const TVTemplateData& data);

// Hooks run on the root of every TV instance after its parts are built, so
// behaviours that belong on the template root (the stand/wall-shadow switch,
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
