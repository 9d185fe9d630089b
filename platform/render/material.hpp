#pragma once
// Materials: a shader name plus named colour and texture properties.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/math.hpp"
#include "platform/render/texture.hpp"

namespace engine {

class Material {
 public:
  static constexpr const char* kColor = "_Color";
  static constexpr const char* kMainTex = "_MainTex";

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
