// Draws the thumbnail of every catalogue line: the line's first model as the
// application builds it (true proportions, its stand, the screen's picture),
// seen from a little to the left and above, on the catalogue tiles' colour.
// Usage: make-thumbnails CATALOGUE.json ASSETS_DIR [SIZE]
// Each picture is written where the line's "PreviewSprite" names it, under
// ASSETS_DIR.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "core/catalogue_loader.hpp"
#include "core/tv_template.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/object_template.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/gl_backend.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/png_file.hpp"
#include "platform/render/texture.hpp"

namespace {

// The tiles' own colour, so a thumbnail sits on its tile without a frame.
constexpr engine::Color kTileColour{0.16f, 0.16f, 0.2f, 1};
constexpr float kFieldOfView = 30.0f;  // a long lens: little perspective
constexpr float kMargin = 1.18f;       // room around the set

int Draw(const std::string& cataloguePath, const std::filesystem::path& assets, int size) {
  const norvane::CatalogueLoadResult loaded = norvane::LoadCatalogue(cataloguePath);
  if (!loaded) {
    std::fprintf(stderr, "make-thumbnails: %s\n", loaded.Error.c_str());
    return 1;
  }
  engine::Engine e;
  try {
    engine::Graphics::SetBackend(engine::CreateHeadlessGlBackend());
  } catch (const engine::GlUnavailable& ex) {
    std::fprintf(stderr, "make-thumbnails: no GL to draw with: %s\n", ex.what());
    return 1;
  }
  engine::GameObject& camGo = engine::GameObject::Create("ThumbnailCamera");
  engine::Camera& cam = camGo.AddComponent<engine::Camera>();
  cam.fieldOfView = kFieldOfView;
  cam.nearClipPlane = 0.05f;
  cam.backgroundColor = kTileColour;
  cam.targetTexture = std::make_shared<engine::RenderTexture>(size, size, 24);

  for (const norvane::TVDescription& line : loaded.Catalogue->TVs) {
    if (line.PreviewSprite.empty() || line.AvailableModels.empty()) continue;
    const norvane::TVModel& model = line.AvailableModels.front();
    engine::GameObject* tv = engine::Instantiate(model.Prefab);
    if (!tv) {
      std::fprintf(stderr, "make-thumbnails: %s: the model could not be built\n", line.Name.c_str());
      return 1;
    }
    const norvane::TVGeometry g = norvane::ComputeTVGeometry(model.Diagonal, model.Template);
    // The whole set, stand included, from the floor to the panel's top.
    const float top = g.PanelBottom + g.PanelHeight;
    const engine::Vec3 centre{0, top * 0.5f, -g.PanelDepth * 0.5f};
    const float extent = std::max(g.PanelWidth, top) * kMargin;
    const float distance = extent * 0.5f / std::tan(glm::radians(kFieldOfView) * 0.5f);
    const engine::Vec3 from = centre + glm::normalize(engine::Vec3{-0.35f, 0.2f, -1.0f}) * distance;
    camGo.transform().SetPositionAndRotation(from, engine::LookRotation(centre - from));
    cam.Render();

    const std::filesystem::path out = assets / line.PreviewSprite;
    std::error_code ec;
    std::filesystem::create_directories(out.parent_path(), ec);
    const std::string error = engine::WritePng(out.string(), *cam.targetTexture, true, engine::PngCompression::Small);
    if (!error.empty()) {
      std::fprintf(stderr, "make-thumbnails: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s\n", out.string().c_str());
    engine::GameObject::DestroyImmediate(tv);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: make-thumbnails CATALOGUE.json ASSETS_DIR [SIZE]\n");
    return 2;
  }
  const int size = argc == 4 ? std::atoi(argv[3]) : 256;
  if (size < 16 || size > 2048) {
    std::fprintf(stderr, "make-thumbnails: SIZE must be from 16 to 2048 pixels\n");
    return 2;
  }
  try {
    return Draw(argv[1], argv[2], size);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "make-thumbnails: %s\n", ex.what());
    return 1;
  }
}
