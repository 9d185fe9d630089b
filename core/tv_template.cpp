#include "core/tv_template.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

namespace norvane {
namespace {

constexpr float kMetresPerInch = 0.0254f;
// Small offsets that keep coplanar quads from fighting the panel faces.
constexpr float kScreenLift = 0.0005f;
constexpr float kShadowLift = 0.001f;
constexpr float kFootThickness = 0.015f;

std::map<int, TVTemplateDecorators::Decorator>& Decorators() {
  static std::map<int, TVTemplateDecorators::Decorator> d;
  return d;
}
int nextDecorator = 1;

engine::GameObject& Part(engine::GameObject& parent, const char* name, engine::Vec3 at, TVShape::Kind kind,
                         engine::Vec3 size, const char* material) {
  engine::GameObject& go = engine::GameObject::Create(name, &parent.transform());
  go.transform().SetLocalPosition(at);
  go.AddComponent<TVShape>(kind, size, material);
  return go;
}

void BuildLeg(engine::GameObject& root, const TVGeometry& g, const TVTemplateData::Leg& leg) {
  engine::GameObject& holder = engine::GameObject::Create("Leg", &root.transform());
  if (leg.Type == TVTemplateData::LegType::Pedestal) {
    Part(holder, "Base", {0, kFootThickness / 2, 0}, TVShape::Kind::Box, {leg.Width, kFootThickness, leg.Depth},
         "StandMetal");
    const float neck = std::max(0.0f, g.PanelBottom - kFootThickness) + g.PanelHeight * 0.25f;
    Part(holder, "Neck", {0, kFootThickness + neck / 2, kFootThickness}, TVShape::Kind::Box,
         {leg.Width * 0.25f, neck, kFootThickness}, "StandMetal");
  } else {
    const float h = g.PanelBottom + g.PanelHeight * 0.1f;
    const float x = leg.Spread / 2;
    Part(holder, "FootLeft", {-x, h / 2, -g.PanelDepth / 2}, TVShape::Kind::Box, {leg.Width, h, leg.Depth},
         "StandMetal");
    Part(holder, "FootRight", {x, h / 2, -g.PanelDepth / 2}, TVShape::Kind::Box, {leg.Width, h, leg.Depth},
         "StandMetal");
  }
}

}  // namespace

std::string TVShape::Describe() const {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s %.3fx%.3fx%.3f %s", ShapeKind == Kind::Box ? "box" : "quad", Size.x, Size.y,
                Size.z, Material.c_str());
  return buf;
}

TVGeometry ComputeTVGeometry(int diagonalInches, const TVTemplateData& data) {
  TVGeometry g;
  const float d = static_cast<float>(diagonalInches) * kMetresPerInch;
  const float root337 = std::sqrt(337.0f);
  g.ScreenWidth = d * 16.0f / root337;
  g.ScreenHeight = d * 9.0f / root337;
  g.PanelWidth = g.ScreenWidth + 2 * data.Bezel;
  g.PanelHeight = g.ScreenHeight + 2 * data.Bezel;
  g.PanelDepth = data.Depth;
  g.PanelBottom = data.Stand.Height;
  g.Vesa = {0, g.PanelBottom + g.PanelHeight / 2, 0};
  g.Pivot = {0, 0, 0};
  return g;
}

engine::ObjectTemplate BuildTVTemplate(int diagonalInches, const TVTemplateData& data) {
  return engine::ObjectTemplate(data.Name, [diagonalInches, data](engine::GameObject& root) {
    const TVGeometry g = ComputeTVGeometry(diagonalInches, data);
    const float centreY = g.PanelBottom + g.PanelHeight / 2;
    Part(root, "Body", {0, centreY, -g.PanelDepth / 2}, TVShape::Kind::Box, {g.PanelWidth, g.PanelHeight, g.PanelDepth},
         "TVBody");
    Part(root, "Screen", {0, centreY, -g.PanelDepth - kScreenLift}, TVShape::Kind::Quad,
         {g.ScreenWidth, g.ScreenHeight, 0}, "TVScreen");
    BuildLeg(root, g, data.Stand);
    engine::GameObject& shadow =
        Part(root, "WallShadow", {0, centreY, -kShadowLift}, TVShape::Kind::Quad,
             {g.PanelWidth + 2 * data.WallShadowMargin, g.PanelHeight + 2 * data.WallShadowMargin, 0}, "WallShadow");
    shadow.SetActive(false);
    engine::GameObject::Create("Vesa", &root.transform()).transform().SetLocalPosition(g.Vesa);
    engine::GameObject::Create("Pivot", &root.transform()).transform().SetLocalPosition(g.Pivot);
    TVTemplateDecorators::Apply(root, data);
  });
}

int TVTemplateDecorators::Add(Decorator d) {
  const int id = nextDecorator++;
  Decorators().emplace(id, std::move(d));
  return id;
}

void TVTemplateDecorators::Remove(int id) {
  Decorators().erase(id);
}

void TVTemplateDecorators::Apply(engine::GameObject& root, const TVTemplateData& data) {
  // Copy: a decorator may register or remove decorators.
  const auto decorators = Decorators();
  for (const auto& [id, d] : decorators) d(root, data);
}

std::size_t TVTemplateDecorators::Count() {
  return Decorators().size();
}

}  // namespace norvane
