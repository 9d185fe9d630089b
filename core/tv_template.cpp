#include "core/tv_template.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "platform/render/material.hpp"
#include "platform/render/renderer.hpp"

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

std::shared_ptr<engine::Material> MakeMaterial(const char* name, const char* shader, engine::Color c) {
  auto m = std::make_shared<engine::Material>(shader);
  m->SetName(name);
  m->SetColor(c);
  // The set is closed boxes and a screen seen from the front: a placed TV
  // covers much of the screen, and its hidden faces are not shaded.
  m->cullBackFaces = true;
  return m;
}

// Materials shared by every TV: a renderer copies its own on first change.
struct Materials {
  std::shared_ptr<engine::Material> body = MakeMaterial("TVBody", "Standard", {0.07f, 0.07f, 0.08f, 1});
  std::shared_ptr<engine::Material> stand = MakeMaterial("StandMetal", "Standard", {0.32f, 0.33f, 0.35f, 1});
  std::shared_ptr<engine::Material> shadow = MakeMaterial("WallShadow", "Unlit/Transparent", {0, 0, 0, 0.35f});
  std::shared_ptr<engine::Material> screen = [] {
    auto m = MakeMaterial("TVScreen", "Standard", {1, 1, 1, 1});
    m->SetTexture("_MainTex", TVScreenPictures::Landscape());
    m->SetTexture("_EmissionMap", TVScreenPictures::Landscape());
    m->SetColor("_EmissionColor", {0.9f, 0.9f, 0.9f, 1});
    return m;
  }();
};
const Materials& Shared() {
  static const Materials m;
  return m;
}

engine::GameObject& Part(engine::GameObject& parent, const char* name, engine::Vec3 at, TVShape::Kind kind,
                         engine::Vec3 size, const std::shared_ptr<engine::Material>& material) {
  engine::GameObject& go = engine::GameObject::Create(name, &parent.transform());
  go.transform().SetLocalPosition(at);
  go.AddComponent<TVShape>(kind, size, material->Name());
  go.AddComponent<engine::MeshFilter>().sharedMesh =
      kind == TVShape::Kind::Box ? BoxMesh(size) : QuadMesh(size.x, size.y);
  go.AddComponent<engine::MeshRenderer>().SetSharedMaterial(material);
  return go;
}

void BuildLeg(engine::GameObject& root, const TVGeometry& g, const TVTemplateData::Leg& leg) {
  engine::GameObject& holder = engine::GameObject::Create(TVParts::kLeg, &root.transform());
  const auto& metal = Shared().stand;
  if (leg.Type == TVTemplateData::LegType::Pedestal) {
    Part(holder, "Base", {0, kFootThickness / 2, 0}, TVShape::Kind::Box, {leg.Width, kFootThickness, leg.Depth}, metal);
    // The neck rises behind the panel to a quarter of its height.
    const float neck = std::max(0.0f, g.PanelBottom - kFootThickness) + g.PanelHeight * 0.25f;
    Part(holder, "Neck", {0, kFootThickness + neck / 2, kFootThickness}, TVShape::Kind::Box,
         {leg.Width * 0.25f, neck, kFootThickness}, metal);
  } else {
    const float h = g.PanelBottom + g.PanelHeight * 0.1f;
    const float x = leg.Spread / 2;
    const engine::Vec3 foot{leg.Width, h, leg.Depth};
    Part(holder, "FootLeft", {-x, h / 2, -g.PanelDepth / 2}, TVShape::Kind::Box, foot, metal);
    Part(holder, "FootRight", {x, h / 2, -g.PanelDepth / 2}, TVShape::Kind::Box, foot, metal);
  }
}

// ---- pictures ------------------------------------------------------------------

engine::Color Mix(engine::Color a, engine::Color b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}

// An evening landscape: sky, sun, two ranges of hills and a lake that mirrors
// the sky. (u, v) in 0..1, v up.
engine::Color LandscapeAt(float u, float v) {
  const float horizon = 0.38f;
  const engine::Color skyTop{0.10f, 0.22f, 0.52f}, skyLow{0.98f, 0.62f, 0.32f};
  const engine::Color far{0.35f, 0.27f, 0.45f}, near{0.12f, 0.25f, 0.20f};
  const float ridgeFar = horizon + 0.16f + 0.07f * std::sin(u * 9.0f) + 0.04f * std::sin(u * 23.0f + 1.0f);
  const float ridgeNear = horizon + 0.06f + 0.08f * std::sin(u * 5.0f + 2.0f);
  const float sunU = 0.68f, sunV = 0.62f, aspect = 16.0f / 9.0f;
  const float sun = std::hypot((u - sunU) * aspect, v - sunV);
  if (v >= horizon) {
    if (v < ridgeNear) return near;
    if (v < ridgeFar) return far;
    if (sun < 0.08f) return {1.0f, 0.93f, 0.70f};
    engine::Color sky = Mix(skyLow, skyTop, (v - horizon) / (1 - horizon));
    return Mix({1.0f, 0.85f, 0.55f}, sky, sun / 0.25f);
  }
  // The lake: the sky upside down, darker, with ripples.
  const float mirrored = 2 * horizon - v;
  engine::Color sky = Mix(skyLow, skyTop, (mirrored - horizon) / (1 - horizon));
  const float ripple = 0.06f * std::sin(v * 140.0f + u * 6.0f);
  return Mix(sky, {0.05f, 0.10f, 0.20f}, 0.45f + ripple + (horizon - v));
}

// A night harbour for the tall screen: moon high in the sky, a lighthouse
// standing on the shore. (u, v) in 0..1 of the upright portrait picture.
engine::Color PortraitAt(float u, float v) {
  const engine::Color top{0.04f, 0.07f, 0.20f}, low{0.20f, 0.42f, 0.55f};
  const float aspect = 9.0f / 16.0f;
  const float moon = std::hypot((u - 0.30f) * aspect, v - 0.80f);
  if (moon < 0.045f) return {0.96f, 0.95f, 0.86f};
  if (v < 0.18f) return Mix({0.02f, 0.05f, 0.10f}, {0.10f, 0.20f, 0.30f}, v / 0.18f);  // sea
  const bool tower = std::fabs(u - 0.66f) < 0.07f - 0.05f * (v - 0.18f) && v < 0.62f;
  if (tower) {
    const bool band = std::fmod(v * 20.0f, 2.0f) < 1.0f;
    return band ? engine::Color{0.85f, 0.20f, 0.18f} : engine::Color{0.92f, 0.92f, 0.90f};
  }
  if (v >= 0.62f && v < 0.66f && std::fabs(u - 0.66f) < 0.05f) return {1.0f, 0.90f, 0.45f};  // the light
  engine::Color sky = Mix(low, top, (v - 0.18f) / 0.82f);
  return Mix({0.6f, 0.7f, 0.8f}, sky, moon / 0.20f);
}

std::shared_ptr<engine::Texture2D> MakePicture(bool portrait) {
  constexpr int w = TVScreenPictures::kLongSide, h = TVScreenPictures::kShortSide;
  auto t = std::make_shared<engine::Texture2D>(w, h);
  t->SetName(portrait ? "ScreenPortrait" : "ScreenLandscape");
  // Painted when first drawn or read: a headless run never looks at it.
  t->MakePixelsWith([portrait](engine::Texture2D& p) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const float tu = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
        const float tv = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
        // Turned a quarter: the texture's u runs up the upright picture and its
        // v runs from the picture's right edge to its left.
        p.SetPixel(x, y, portrait ? PortraitAt(1 - tv, tu) : LandscapeAt(tu, tv));
      }
    }
  });
  return t;
}

}  // namespace

std::string TVShape::Describe() const {
  return fmt::format("{} {:.3f}x{:.3f}x{:.3f} {}", ShapeKind == Kind::Box ? "box" : "quad", Size.x, Size.y, Size.z,
                     Material);
}

std::shared_ptr<engine::Mesh> BoxMesh(engine::Vec3 size) {
  auto m = engine::Mesh::Cube(1.0f);
  std::vector<engine::Vec3> v = m->Vertices();
  for (engine::Vec3& p : v) p *= size;
  m->SetVertices(std::move(v));
  m->SetName("Box");
  return m;
}

std::shared_ptr<engine::Mesh> QuadMesh(float width, float height) {
  auto m = engine::Mesh::Quad(1.0f);
  std::vector<engine::Vec3> v = m->Vertices();
  for (engine::Vec3& p : v) p *= engine::Vec3(width, height, 1);
  m->SetVertices(std::move(v));
  return m;
}

std::shared_ptr<engine::Texture2D> TVScreenPictures::Landscape() {
  static const std::shared_ptr<engine::Texture2D> t = MakePicture(false);
  return t;
}

std::shared_ptr<engine::Texture2D> TVScreenPictures::Portrait() {
  static const std::shared_ptr<engine::Texture2D> t = MakePicture(true);
  return t;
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
  g.PanelCentre = {0, g.PanelBottom + g.PanelHeight / 2, 0};
  g.Vesa = g.PanelCentre;
  g.Pivot = {0, 0, 0};
  return g;
}

float PortraitLift(float panelWidth, float panelHeight) {
  return std::max(0.0f, (panelWidth - panelHeight) / 2);
}

engine::ObjectTemplate BuildTVTemplate(int diagonalInches, const TVTemplateData& data) {
  return engine::ObjectTemplate(data.Name, [diagonalInches, data](engine::GameObject& root) {
    const TVGeometry g = ComputeTVGeometry(diagonalInches, data);
    const Materials& mats = Shared();
    root.SetTag(kTVTag);
    engine::GameObject& panel = engine::GameObject::Create(TVParts::kPanel, &root.transform());
    panel.transform().SetLocalPosition(g.PanelCentre);
    // The screen before the body: it lies just in front of the body's face,
    // so the face's pixels behind it fail the depth test instead of being
    // shaded and then covered (a placed TV's screen is a fifth of the view).
    Part(panel, TVParts::kScreen, {0, 0, -g.PanelDepth - kScreenLift}, TVShape::Kind::Quad,
         {g.ScreenWidth, g.ScreenHeight, 0}, mats.screen);
    Part(panel, TVParts::kBody, {0, 0, -g.PanelDepth / 2}, TVShape::Kind::Box,
         {g.PanelWidth, g.PanelHeight, g.PanelDepth}, mats.body);
    BuildLeg(root, g, data.Stand);
    const float m = data.WallShadowMargin;
    engine::GameObject& shadow = Part(panel, TVParts::kWallShadow, {0, 0, -kShadowLift}, TVShape::Kind::Quad,
                                      {g.PanelWidth + 2 * m, g.PanelHeight + 2 * m, 0}, mats.shadow);
    shadow.SetActive(false);
    engine::GameObject::Create(TVParts::kVesa, &root.transform()).transform().SetLocalPosition(g.Vesa);
    engine::GameObject::Create(TVParts::kPivot, &root.transform()).transform().SetLocalPosition(g.Pivot);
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
