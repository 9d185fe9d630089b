#pragma once
// The phone camera's image: a room drawn from the camera's pose through the
// whole lens, lit and textured, then delivered as a sensor would, with a
// little seeded grain and the smear of fast motion. The camera feed makes it
// once per frame; the AR background shows its crop of it and the pixel
// tracker reads it.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/render/backend.hpp"
#include "platform/render/material.hpp"
#include "platform/render/mesh.hpp"
#include "platform/render/texture.hpp"

namespace engine {

// What a room is made of, as drawn (built by the world from its room).
struct RoomScene {
  struct Part {
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;
  };
  std::vector<Part> parts;
};

class RoomImage {
 public:
  RoomImage();
  ~RoomImage();

  // The sensor's picture of `scene` from a camera at `position` turned by
  // `rotation` (the scene's coordinates): the whole lens, `hfovDegrees`
  // across the target's width and the target's aspect, drawn at the
  // target's full size. `frame` numbers the camera's frames: only motion
  // since the frame just before smears the picture. `only`: just these
  // pixels of the target (lower-left origin), the same there as a whole
  // picture's; drawn again in the same frame (more of it), the picture keeps
  // that frame's grain and smear.
  void Draw(RenderBackend& backend, RenderTexture& target, const RoomScene& scene, Vec3 position, Quat rotation,
            float hfovDegrees, long long frame, const std::optional<Rect>& only = std::nullopt);

  // Pictures drawn so far.
  std::uint64_t Draws() const { return draws_; }

  // The grain of the next frame drawn (frames after it count on from
  // there). Without it each new frame takes the next of the image's own
  // sequence, so a picture's grain depends on how many came before it;
  // a caller comparing the same view across runs sets it from the view.
  void SetSeed(unsigned seed) { seed_ = seed; }

  static constexpr float kGrain = 0.035f;

 private:
  std::unique_ptr<RenderTexture> image_;
  Mat4 previous_{0.0f};
  bool havePrevious_ = false;
  long long previousFrame_ = -1;
  unsigned seed_ = 0;
  // What the last frame drawn was drawn with, for drawing more of it.
  RenderBackend::Grain lastGrain_;
  std::uint64_t draws_ = 0;
};

}  // namespace engine
