#pragma once
// Materials: a shader name plus named colour and texture properties.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/math.hpp"
#include "platform/render/texture.hpp"

namespace engine {

enum class CompareFunction { Always, Never, Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };
enum class StencilOp { Keep, Zero, Replace, IncrementSaturate, DecrementSaturate, Invert };

// Stencil use of a material: while `enabled`, a fragment is drawn only where
// (buffer & readMask) compares to (reference & readMask) by `compare`; the
// buffer then takes `pass` (where drawn) or `fail` (where refused), through
// writeMask. Cameras clear the stencil with the depth.
struct StencilState {
  bool enabled = false;
  int reference = 0;
  CompareFunction compare = CompareFunction::Always;
  StencilOp pass = StencilOp::Keep;
  StencilOp fail = StencilOp::Keep;
  int readMask = 0xff;
  int writeMask = 0xff;
  friend bool operator==(const StencilState&, const StencilState&) = default;
};

// How a built-in shader draws: lighting, texture, blending.
enum class ShaderLook {
  UnlitColor,      // "Unlit/Color": the colour
  UnlitTexture,    // "Unlit/Texture": texture x colour
  UnlitBlended,    // "Unlit/Transparent", "Sprites/Default", "UI/Default": alpha-blended
  Lit,             // "Standard", "Diffuse", ...: a key light and ambient, plus emission
  LitBlended,      // "Transparent/Diffuse", "Standard (Transparent)": lit and alpha-blended
  Premultiplied,   // "Legacy Shaders/Particles/Alpha Blended Premultiply": colour x alpha, added over
  Additive,        // "Legacy Shaders/Particles/Additive"
};
// The look of a built-in shader name; unknown names draw lit.
ShaderLook LookOfShader(std::string_view shaderName);
bool IsKnownShader(std::string_view shaderName);

class Material {
 public:
  static constexpr const char* kColor = "_Color";
  static constexpr const char* kMainTex = "_MainTex";
  // Emitted light added after lighting (a TV screen's glow): colour x
  // emission map when one is set. Black until set.
  static constexpr const char* kEmissionColor = "_EmissionColor";
  static constexpr const char* kEmissionMap = "_EmissionMap";

  // Drawing order within a camera: lower queues first; equal queues keep
  // renderer order. Opaque looks default to 2000, blended ones to 3000.
  static constexpr int kQueueGeometry = 2000;
  static constexpr int kQueueTransparent = 3000;

  StencilState stencil;
  bool colorWrite = true;  // false: depth and stencil only (a mask)
  bool depthWrite = true;  // blended looks never write depth
  // The faces turned away from the camera are left out (opaque looks only):
  // for closed meshes wound the engine's way round, whose back faces are
  // always hidden behind their front ones and would only cost shading.
  bool cullBackFaces = false;
  int renderQueue = -1;    // -1: the look's default

  ShaderLook Look() const { return LookOfShader(shader_); }
  int RenderQueue() const;

  explicit Material(std::string shaderName = "Standard") : shader_(std::move(shaderName)) {}
  // A copy is independent: changing it leaves the original alone.
  Material(const Material&) = default;
  Material& operator=(const Material&) = default;

  const std::string& Shader() const { return shader_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }

  // The main colour ("_Color"); white until set.
  Color GetColor() const { return GetColor(kColor); }
  void SetColor(Color c) { SetColor(kColor, c); }
  // Named colours; one never set reads as white.
  Color GetColor(std::string_view name) const;
  void SetColor(std::string_view name, Color c);
  bool HasColor(std::string_view name) const;

  // Named textures; none until set. Setting none removes the property value.
  std::shared_ptr<Texture> GetTexture(std::string_view name) const;
  void SetTexture(std::string_view name, std::shared_ptr<Texture> t);
  std::shared_ptr<Texture> MainTexture() const { return GetTexture(kMainTex); }

 private:
  std::string shader_;
  std::string name_;
  std::map<std::string, Color, std::less<>> colors_;
  std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures_;
};

}  // namespace engine
