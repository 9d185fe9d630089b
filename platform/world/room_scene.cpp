#include "platform/world/room_scene.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/render/png_file.hpp"

namespace platform::world {

namespace {

using engine::Color32;
using engine::Mesh;
using engine::PngLoadResult;
using engine::Texture2D;
using engine::TextureWrapMode;

// Seeded value noise for the room's patterns: the same room looks the same
// in every run.
std::uint32_t Hash(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}
float Noise(int x, int y, std::uint32_t seed) {
  return static_cast<float>(
             Hash(static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^ seed) &
             0xffff) /
         65535.0f;
}
// Smooth noise of a given cell size, tiling over `size` pixels.
float Smooth(int x, int y, int cell, int size, std::uint32_t seed) {
  int cells = std::max(1, size / cell);
  float fx = static_cast<float>(x) / static_cast<float>(cell), fy = static_cast<float>(y) / static_cast<float>(cell);
  int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
  auto at = [&](int cx, int cy) { return Noise(((cx % cells) + cells) % cells, ((cy % cells) + cells) % cells, seed); };
  float a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// A grey pattern (the material's colour tints it), one repeat per texture.
std::shared_ptr<Texture2D> Pattern(const std::string& kind) {
  constexpr int n = 128;
  auto t = std::make_shared<Texture2D>(n, n);
  t->SetName("room:" + kind);
  t->wrapMode = TextureWrapMode::Repeat;
  std::vector<Color32> px(static_cast<std::size_t>(n * n));
  const std::uint32_t seed = Hash(static_cast<std::uint32_t>(std::hash<std::string>{}(kind)));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float v = 1.0f;
      if (kind == "wood") {
        float grain = std::sin((static_cast<float>(y) + Smooth(x, y, 32, n, seed) * 18.0f) * 0.55f);
        float plank = (x % 32 == 0) ? 0.55f : 1.0f;
        v = (0.82f + 0.12f * grain + 0.06f * Noise(x, y, seed)) * plank;
      } else if (kind == "carpet") {
        v = 0.72f + 0.2f * Noise(x, y, seed) + 0.08f * Smooth(x, y, 16, n, seed);
      } else if (kind == "wallpaper") {
        bool stripe = (x % 32) < 3;
        bool dot = ((x + 16) % 32 < 4) && ((y % 32) < 4);
        v = stripe ? 0.86f : dot ? 0.8f : 0.97f;
        v -= 0.03f * Noise(x, y, seed);
      } else if (kind == "tiles") {
        bool grout = (x % 64) < 3 || (y % 64) < 3;
        v = grout ? 0.55f : 0.93f + 0.05f * Smooth(x, y, 64, n, seed);
      } else if (kind == "fabric") {
        bool warp = ((x / 2 + y / 2) % 2) == 0;
        v = (warp ? 0.84f : 0.74f) + 0.1f * Noise(x, y, seed);
      } else if (kind == "paint") {
        v = 0.9f + 0.08f * Smooth(x, y, 32, n, seed) + 0.02f * Noise(x, y, seed);
      } else {
        v = 0.95f + 0.05f * Noise(x, y, seed);
      }
      auto c = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f);
      px[static_cast<std::size_t>(y * n + x)] = Color32{c, c, c, 255};
    }
  t->SetPixels32(px);
  t->Apply();
  return t;
}

struct MeshBuilder {
  std::vector<Vec3> v, n;
  std::vector<Vec2> uv;
  std::vector<int> t;
  void Quad(const Vec3 corners[4], const Vec2 uvs[4], Vec3 normal) {
    int b = static_cast<int>(v.size());
    for (int i = 0; i < 4; ++i) {
      v.push_back(corners[i]);
      uv.push_back(uvs[i]);
      n.push_back(normal);
    }
    t.insert(t.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
  }
  std::shared_ptr<Mesh> Make(const std::string& name) {
    auto m = std::make_shared<Mesh>(name);
    m->SetVertices(std::move(v));
    m->SetNormals(std::move(n));
    m->SetUV(std::move(uv));
    m->SetTriangles(std::move(t));
    return m;
  }
};

// A panel without its openings: the rectangle cut along the openings' edges,
// keeping the solid cells.
void AddPanel(MeshBuilder& mb, const Panel& p, float scale) {
  std::vector<float> xs{-p.size.x / 2, p.size.x / 2}, zs{-p.size.y / 2, p.size.y / 2};
  for (const Opening& o : p.openings) {
    xs.push_back(o.center.x - o.size.x / 2);
    xs.push_back(o.center.x + o.size.x / 2);
    zs.push_back(o.center.y - o.size.y / 2);
    zs.push_back(o.center.y + o.size.y / 2);
  }
  auto prep = [](std::vector<float>& a, float lo, float hi) {
    for (float& f : a) f = std::clamp(f, lo, hi);
    std::sort(a.begin(), a.end());
    a.erase(std::unique(a.begin(), a.end()), a.end());
  };
  prep(xs, -p.size.x / 2, p.size.x / 2);
  prep(zs, -p.size.y / 2, p.size.y / 2);
  for (std::size_t i = 0; i + 1 < xs.size(); ++i)
    for (std::size_t j = 0; j + 1 < zs.size(); ++j) {
      Vec2 c{(xs[i] + xs[i + 1]) / 2, (zs[j] + zs[j + 1]) / 2};
      if (!p.Solid(c)) continue;
      Vec2 q[4] = {{xs[i], zs[j]}, {xs[i], zs[j + 1]}, {xs[i + 1], zs[j + 1]}, {xs[i + 1], zs[j]}};
      Vec3 corners[4];
      Vec2 uvs[4];
      for (int k = 0; k < 4; ++k) {
        corners[k] = p.At(q[k]);
        uvs[k] = q[k] / scale;
      }
      mb.Quad(corners, uvs, p.Normal());
    }
}

void AddBox(MeshBuilder& mb, const Box& b, float scale) {
  const Vec3 axes[3] = {b.rotation * Vec3(1, 0, 0), b.rotation * Vec3(0, 1, 0), b.rotation * Vec3(0, 0, 1)};
  const Vec3 half = b.size * 0.5f;
  for (int a = 0; a < 3; ++a)
    for (int sgn : {-1, 1}) {
      if (a == 1 && sgn < 0) continue;  // the bottom stands on the floor
      Vec3 nrm = axes[a] * static_cast<float>(sgn);
      int u = (a + 1) % 3, w = (a + 2) % 3;
      Vec3 c = b.center + nrm * half[a];
      Vec3 du = axes[u] * half[u], dw = axes[w] * half[w];
      Vec3 corners[4] = {c - du - dw, c - du + dw, c + du + dw, c + du - dw};
      float su = half[u] * 2 / scale, sw = half[w] * 2 / scale;
      Vec2 uvs[4] = {{0, 0}, {0, sw}, {su, sw}, {su, 0}};
      mb.Quad(corners, uvs, nrm);
    }
}

}  // namespace

engine::RoomScene BuildRoomScene(const Room& room) {
  engine::RoomScene scene;

  std::vector<MeshBuilder> byMaterial(room.materials.size());
  auto scaleOf = [&](int m) { return std::max(0.01f, room.materials[static_cast<std::size_t>(m)].textureScale); };
  for (const Panel& p : room.panels)
    if (p.material >= 0 && static_cast<std::size_t>(p.material) < byMaterial.size())
      AddPanel(byMaterial[static_cast<std::size_t>(p.material)], p, scaleOf(p.material));
  for (const Box& b : room.boxes)
    if (b.material >= 0 && static_cast<std::size_t>(b.material) < byMaterial.size())
      AddBox(byMaterial[static_cast<std::size_t>(b.material)], b, scaleOf(b.material));
  for (std::size_t i = 0; i < byMaterial.size(); ++i) {
    if (byMaterial[i].t.empty()) continue;
    const Material& wm = room.materials[i];
    auto mat = std::make_shared<engine::Material>("Standard");
    mat->SetColor(wm.color);
    mat->SetTexture(engine::Material::kMainTex, Pattern(wm.texture));
    scene.parts.push_back({byMaterial[i].Make(wm.name), mat});
  }
  // The printed markers, as their images, lifted off what they lie on.
  for (std::size_t order = 0; order < room.markers.size(); ++order) {
    const MarkerPlacement& m = room.markers[order];
    // A print the room was not told the size of is drawn at a common one.
    const bool sized = m.printedSize.x > 0 && m.printedSize.y > 0;
    const float w = sized ? m.printedSize.x : 0.2f, h = sized ? m.printedSize.y : 0.26f;
    Quat r = m.Rotation();
    Vec3 x = r * Vec3(1, 0, 0), z = r * Vec3(0, 0, 1), n = r * Vec3(0, 1, 0);
    Vec3 c = m.position + n * (0.002f + kPrintThickness * static_cast<float>(order));
    MeshBuilder mb;
    Vec3 corners[4] = {c - x * (w / 2) - z * (h / 2), c - x * (w / 2) + z * (h / 2), c + x * (w / 2) + z * (h / 2),
                       c + x * (w / 2) - z * (h / 2)};
    Vec2 uvs[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    mb.Quad(corners, uvs, n);
    auto mat = std::make_shared<engine::Material>("Standard");
    if (m.picture) {
      mat->SetTexture(engine::Material::kMainTex, m.picture);
    } else if (!m.imagePath.empty()) {
      PngLoadResult png = engine::LoadPng(m.imagePath);
      if (png) mat->SetTexture(engine::Material::kMainTex, png.texture);
    }
    scene.parts.push_back({mb.Make("marker " + m.image), mat});
  }
  return scene;
}

}  // namespace platform::world
