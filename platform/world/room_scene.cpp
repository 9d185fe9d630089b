/*
 * Builds the drawable scene of a Room and holds the procedural patterns its surfaces wear.
 * BuildRoomScene gathers the faces of panels and boxes in one MeshBuilder per material, so each
 * material in use becomes a single mesh with one pattern texture; each marker then adds a part of
 * its own. PatternValue is the one source of a pattern's grey values, a pure function of name and
 * texel, and the textures are filled from it.
 */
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

// Pixel noise that repeats with the texture.
float Grain(int x, int y, int n, std::uint32_t seed) {
  // In C++ the remainder of a negative number is negative, so n is added and the remainder taken
  // again: with n = 64, x = -1 gives 63, the texel on the far side.
  return engine::LatticeNoise(((x % n) + n) % n, ((y % n) + n) % n, seed);
}

// The wood's grain runs along y, a whole number of waves to a repeat.
constexpr float kWoodWaves = 11.0f;

// "plain" must stay first, because PatternValue falls back to the first entry. The functions wrap
// their coordinates, so neighbouring repeats join without a seam.
const RoomPattern kPatterns[] = {
    {"plain", [](int x, int y, int n, std::uint32_t seed) { return 0.95f + 0.05f * Grain(x, y, n, seed); }},
    {"wood",
     [](int x, int y, int n, std::uint32_t seed) {
       // Radians per texel: over n texels the sine runs through exactly 11 waves and meets itself
       // at the seam.
       const float k = 6.2831853f * kWoodWaves / static_cast<float>(n);
       // The smooth noise shifts the wave along y from place to place, which bends the grain
       // lines.
       const float grain = std::sin((static_cast<float>(y) + engine::SmoothNoise(x, y, 32, n, seed) * 18.0f) * k);
       // One dark column every 32 texels marks the joint between planks.
       const float plank = (((x % 32) + 32) % 32 == 0) ? 0.55f : 1.0f;
       return (0.82f + 0.12f * grain + 0.06f * Grain(x, y, n, seed)) * plank;
     }},
    {"carpet",
     [](int x, int y, int n, std::uint32_t seed) {
       return 0.72f + 0.2f * Grain(x, y, n, seed) + 0.08f * engine::SmoothNoise(x, y, 16, n, seed);
     }},
    {"wallpaper",
     [](int x, int y, int n, std::uint32_t seed) {
       const int px = ((x % 32) + 32) % 32, py = ((y % 32) + 32) % 32;
       const bool stripe = px < 3;
       // True for px from 16 to 19, midway between two stripes, and py from 0 to 3: px = 17 gives
       // (17 + 16) % 32 = 1.
       const bool dot = ((px + 16) % 32 < 4) && (py < 4);
       return (stripe ? 0.86f : dot ? 0.8f : 0.97f) - 0.03f * Grain(x, y, n, seed);
     }},
    {"tiles",
     [](int x, int y, int n, std::uint32_t seed) {
       const bool grout = ((x % 64) + 64) % 64 < 3 || ((y % 64) + 64) % 64 < 3;
       return grout ? 0.55f : 0.93f + 0.05f * engine::SmoothNoise(x, y, 64, n, seed);
     }},
    {"fabric",
     [](int x, int y, int n, std::uint32_t seed) {
       // Halving the wrapped coordinates gives checks of 2 by 2 texels: (0, 0) and (2, 2) are
       // light, (2, 0) is dark.
       const bool warp = ((((x % n) + n) % n / 2 + ((y % n) + n) % n / 2) % 2) == 0;
       return (warp ? 0.84f : 0.74f) + 0.1f * Grain(x, y, n, seed);
     }},
    {"paint",
     [](int x, int y, int n, std::uint32_t seed) {
       return 0.9f + 0.08f * engine::SmoothNoise(x, y, 32, n, seed) + 0.02f * Grain(x, y, n, seed);
     }},
};

// A grey pattern (the material's colour tints it), one repeat per texture.
std::shared_ptr<Texture2D> Pattern(const std::string& kind) {
  constexpr int n = kPatternSize;
  auto t = std::make_shared<Texture2D>(n, n);
  t->SetName("room:" + kind);
  t->wrapMode = TextureWrapMode::Repeat;
  std::vector<Color32> px(static_cast<std::size_t>(n * n));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float v = PatternValue(kind, x, y);
      // Clamped first, because converting a float outside the byte's range is undefined. The
      // fraction is cut off: 0.95 gives 242.
      auto c = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f);
      px[static_cast<std::size_t>(y * n + x)] = Color32{c, c, c, 255};
    }
  t->SetPixels32(px);
  t->Apply();
  return t;
}

// Collects quads into vertex arrays and turns them into a mesh. Make moves the arrays out, so a
// builder makes one mesh.
struct MeshBuilder {
  std::vector<Vec3> v, n;
  std::vector<Vec2> uv;
  std::vector<int> t;
  void Quad(const Vec3 corners[4], const Vec2 uvs[4], Vec3 normal) {
    // Index of this quad's first vertex. The corners must follow one another round the edge, as
    // the two triangles share the diagonal from the first to the third. Vertices are not shared
    // between quads, so each face keeps its own normal.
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
  // The grid lines start as the panel's edges and gain two per opening on each axis. A wall with
  // one window in its middle gets 4 lines each way, so 9 cells, of which the 8 around the window
  // are kept.
  std::vector<float> xs{-p.size.x / 2, p.size.x / 2}, zs{-p.size.y / 2, p.size.y / 2};
  for (const Opening& o : p.openings) {
    xs.push_back(o.center.x - o.size.x / 2);
    xs.push_back(o.center.x + o.size.x / 2);
    zs.push_back(o.center.y - o.size.y / 2);
    zs.push_back(o.center.y + o.size.y / 2);
  }
  auto prep = [](std::vector<float>& a, float lo, float hi) {
    // The loader lets an opening pass the wall's edge by a hair; clamping keeps the mesh within
    // the panel.
    for (float& f : a) f = std::clamp(f, lo, hi);
    std::sort(a.begin(), a.end());
    // unique drops only neighbours that are equal, so the sort must come first. Equal lines would
    // give cells without width.
    a.erase(std::unique(a.begin(), a.end()), a.end());
  };
  prep(xs, -p.size.x / 2, p.size.x / 2);
  prep(zs, -p.size.y / 2, p.size.y / 2);
  for (std::size_t i = 0; i + 1 < xs.size(); ++i)
    for (std::size_t j = 0; j + 1 < zs.size(); ++j) {
      Vec2 c{(xs[i] + xs[i + 1]) / 2, (zs[j] + zs[j + 1]) / 2};
      // Testing the centre is enough: every opening's edges are grid lines, so a cell lies wholly
      // inside an opening or wholly outside.
      if (!p.Solid(c)) continue;
      Vec2 q[4] = {{xs[i], zs[j]}, {xs[i], zs[j + 1]}, {xs[i + 1], zs[j + 1]}, {xs[i + 1], zs[j]}};
      Vec3 corners[4];
      Vec2 uvs[4];
      for (int k = 0; k < 4; ++k) {
        corners[k] = p.At(q[k]);
        // Measured from the panel's centre, not the cell's corner, so the pattern runs on unbroken
        // across cells. With a scale of 0.5 m, a point 1 m from the centre gets 2, two repeats
        // along.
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
      // The two axes that span the face, taken in a cycle: for the top (a = 1) they are z and x.
      int u = (a + 1) % 3, w = (a + 2) % 3;
      Vec3 c = b.center + nrm * half[a];
      Vec3 du = axes[u] * half[u], dw = axes[w] * half[w];
      Vec3 corners[4] = {c - du - dw, c - du + dw, c + du + dw, c + du - dw};
      // Repeats along each side: a 2 m side at a scale of 0.5 m gives 4. The pattern starts afresh
      // at a corner of each face.
      float su = half[u] * 2 / scale, sw = half[w] * 2 / scale;
      Vec2 uvs[4] = {{0, 0}, {0, sw}, {su, sw}, {su, 0}};
      mb.Quad(corners, uvs, nrm);
    }
}

}  // namespace

std::span<const RoomPattern> RoomPatterns() {
  return kPatterns;
}

float PatternValue(const std::string& kind, int x, int y) {
  // The seed comes from the name's bytes (FNV-1a), the same in every build:
  // std::hash differs between standard libraries, and the page's room was
  // drawn with other grain than the desktop's.
  std::uint32_t h = 2166136261u;
  for (const unsigned char c : kind) h = (h ^ c) * 16777619u;
  const std::uint32_t seed = engine::Hash32(h);
  for (const RoomPattern& p : kPatterns)
    if (kind == p.name) return p.value(x, y, kPatternSize, seed);
  return kPatterns[0].value(x, y, kPatternSize, seed);  // an unknown pattern is plain
}

engine::RoomScene BuildRoomScene(const Room& room) {
  engine::RoomScene scene;

  std::vector<MeshBuilder> byMaterial(room.materials.size());
  // The lower bound keeps AddPanel and AddBox from dividing by zero when a Room built in code has
  // no scale.
  auto scaleOf = [&](int m) { return std::max(0.01f, room.materials[static_cast<std::size_t>(m)].textureScale); };
  // A panel or box whose material index lies outside the list is left out without an error.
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
    // `order` counts through the whole list, wherever the prints lie. The third marker is lifted
    // by 0.002 + 2 * 0.0002 = 0.0024 m.
    const MarkerPlacement& m = room.markers[order];
    // A print the room was not told the size of is drawn at a common one.
    const bool sized = m.printedSize.x > 0 && m.printedSize.y > 0;
    const float w = sized ? m.printedSize.x : 0.2f, h = sized ? m.printedSize.y : 0.26f;
    Quat r = m.Rotation();
    Vec3 x = r * Vec3(1, 0, 0), z = r * Vec3(0, 0, 1), n = r * Vec3(0, 1, 0);
    // Prints laid one on another lie a sheet apart, later ones on top.
    Vec3 c = m.position + n * (0.002f + kPrintThickness * static_cast<float>(order));
    MeshBuilder mb;
    Vec3 corners[4] = {c - x * (w / 2) - z * (h / 2), c - x * (w / 2) + z * (h / 2), c + x * (w / 2) + z * (h / 2),
                       c + x * (w / 2) - z * (h / 2)};
    Vec2 uvs[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    mb.Quad(corners, uvs, n);
    auto mat = std::make_shared<engine::Material>("Standard");
    // A print is seen from across the room, far smaller than its image.
    if (m.picture) {
      // Changes the shared texture itself, so other holders of this picture see the setting too.
      m.picture->SetMipChain(true);
      mat->SetTexture(engine::Material::kMainTex, m.picture);
    } else if (!m.imagePath.empty()) {
      // When the image cannot be loaded, the print keeps its material without a texture and the
      // scene is still built.
      PngLoadResult png = engine::LoadPng(m.imagePath);
      if (png) {
        png.texture->SetMipChain(true);
        mat->SetTexture(engine::Material::kMainTex, png.texture);
      }
    }
    scene.parts.push_back({mb.Make("marker " + m.image), mat});
  }
  return scene;
}

}  // namespace platform::world
