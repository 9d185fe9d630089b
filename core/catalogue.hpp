#pragma once
// The TV catalogue: lines, their sizes, buy addresses per launch partner and
// the shared enumerations. The catalogue is loaded once and never changed:
// everything else holds pointers into it and compares records by identity,
// so a loaded TVConfigs is kept behind a shared_ptr<const TVConfigs> and
// never copied.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/object_template.hpp"

namespace norvane {

enum class TVCategory : std::int32_t {
  EightK_Lumina = 0,
  Lumina = 1,
  Vista_Premium = 2,
  Vista = 3,
  Ornata = 4,
  Corsa = 5,
  Lectra = 6,
};

enum class TVPlacement : std::int32_t { Standing = 0, Hanging = 1 };

enum class ARMode : std::int32_t { None = 0, Marker = 1, Markerless = 2, MainMenu = 3, Portal = 4 };

enum class ARRuntime : std::int32_t { Marker = 0, ARKit = 1 };

enum class PartnerID : std::int32_t {
  NorvaneAR_Marker = 0,
  Ardena = 1,
  Belmira = 2,
  Corvina = 3,
  Delvara = 4,
  Estrona = 5,
  NorvaneAR_Markerless = 6,
};

// Value names as they appear in logs and analytics. A value without a name
// (a category read from data outside 0..6) is written as its number.
std::string ToString(TVCategory v);
std::string ToString(TVPlacement v);
std::string ToString(ARMode v);
std::string ToString(ARRuntime v);
std::string ToString(PartnerID v);

// Name to value; false for an unknown name (exact, case-sensitive match).
bool FromString(std::string_view name, TVCategory& out);
bool FromString(std::string_view name, TVPlacement& out);
bool FromString(std::string_view name, ARMode& out);
bool FromString(std::string_view name, ARRuntime& out);
bool FromString(std::string_view name, PartnerID& out);

// One buy address per launch partner with a marker; indexed by the PartnerID
// value (0 the maker's shop .. 5 Estrona).
inline constexpr std::size_t kLinkCount = 6;

// How a model's 3D TV is built. Lengths in metres; the screen size follows
// from the model's diagonal and a 16:9 panel.
struct TVTemplateData {
  enum class LegType { Pedestal, Feet };
  struct Leg {
    LegType Type = LegType::Pedestal;
    float Height = 0.08f;  // floor to the bottom edge of the panel
    float Width = 0.3f;    // pedestal base width, or the width of one foot
    float Depth = 0.2f;    // front-to-back size of the base or of a foot
    float Spread = 0.0f;   // Feet: distance between the feet centres
  };
  std::string Name;                   // the object template's name
  float Bezel = 0.01f;                // frame width around the screen
  float Depth = 0.06f;                // panel body thickness
  std::array<int, 2> Vesa{200, 200};  // wall-mount hole pattern, millimetres
  Leg Stand;
  float WallShadowMargin = 0.05f;  // how far the wall shadow reaches past the panel
  // The panel turns between landscape (standing) and portrait (hanging, or
  // when tapped).
  bool TurningScreen = false;
};

struct TVModel {
  std::int32_t Diagonal = 0;  // inches
  engine::ObjectTemplate Prefab;
  std::array<std::string, kLinkCount> Links;
  TVTemplateData Template;  // what Prefab was built from
};

struct TVDescription {
  std::string Name;
  std::vector<TVModel> AvailableModels;
  std::string PreviewSprite;  // thumbnail file, relative to the assets folder
  TVCategory Category = TVCategory::EightK_Lumina;
  std::vector<std::string> SalePoints;
};

struct TVConfigs {
  std::vector<TVDescription> TVs;
};

}  // namespace norvane
