#pragma once
// Surface detection as a phone does it, from the room's geometry: each
// candidate surface (floor, furniture tops, walls, ceiling) is divided into
// cells; a cell gathers evidence while it is in view, unoccluded, facing the
// camera and near enough, at a rate set by its material's visual texture and
// by the camera's motion (a still phone sees no parallax). A cell with enough
// evidence has been seen; a candidate with enough seen cells is detected, its
// extent the convex outline of its seen cells. Room coordinates throughout.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/world/room.hpp"
#include "platform/world/world.hpp"

namespace platform::world {

struct DetectorOptions {
  bool horizontal = true;
  bool vertical = true;
  float cellSize = 0.2f;            // metres
  float seenEvidence = 0.6f;        // evidence a cell needs
  int minCells = 8;                 // seen cells for a detection
  float minTrackability = 0.04f;    // below it a material yields nothing
  float maxDistance = 5.0f;         // metres
  float maxAngle = 78.0f;           // degrees between the normal and the view
  float fullParallaxSpeed = 0.15f;  // metres per second for full evidence
  std::uint64_t seed = 1;
};

struct DetectedPlane {
  std::uint64_t id = 0;
  bool vertical = false;
  std::string panel;  // name of the room part
  Vec3 center{0};     // room coordinates
  Quat rotation{1, 0, 0, 0};
  std::vector<Vec2> outline;  // convex, in the plane's (x, z) around the centre, counter-clockwise from +y
  // The doors and windows of the wall whose middle lies within the outline
  // (the kit has seen the wall around them): centre in the same (x, z)
  // frame as the outline, and width and height.
  struct Opening {
    Vec2 center{0};
    Vec2 size{0};
  };
  std::vector<Opening> openings;
  float area = 0;
  std::uint64_t version = 0;  // grows when the outline changes
};

class SurfaceDetector {
 public:
  SurfaceDetector(const Room& room, DetectorOptions options);

  // One camera frame from `camera` (room coordinates).
  void Update(const Pose& camera, const Lens& lens, float speed, float angularSpeed, float dt);

  const std::vector<DetectedPlane>& Planes() const { return planes_; }  // detection order
  std::size_t CellCount() const { return cells_.size(); }
  std::size_t SeenCellCount() const { return seen_; }
  const DetectorOptions& Options() const { return options_; }

 private:
  struct Candidate {
    Panel panel;
    bool vertical = false;
    float trackability = 0;
    std::size_t firstCell = 0, cellCount = 0;
    int nx = 0, nz = 0;
    int seen = 0;
    bool dirty = false;
    int plane = -1;  // index into planes_
  };
  struct Cell {
    Vec3 position;
    float evidence = 0;
    bool seen = false;
  };
  struct Occluder {
    Vec3 center;
    glm::mat3 toLocal;
    Vec3 half;
  };
  bool Blocked(Vec3 from, Vec3 to) const;
  void Rebuild(Candidate& c);

  DetectorOptions options_;
  std::vector<Candidate> candidates_;
  std::vector<Cell> cells_;
  std::vector<Occluder> occluders_;
  std::vector<DetectedPlane> planes_;
  std::size_t seen_ = 0;
  std::uint64_t nextId_;
};

}  // namespace platform::world
