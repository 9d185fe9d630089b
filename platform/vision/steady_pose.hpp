#pragma once
// A print's pose in the session, filtered over the frames that read it.
// Prints stay put, so the phone's own tracking is the motion model: each
// reading is carried into session coordinates by the phone's pose of its
// frame and weighed against what is held by how exact a reading of that
// view is:
// - a tag's corners tell its tilt the more roughly the smaller it is seen
//   (about as the inverse square of its size in pixels), so the first, far
//   readings of a walk up to a print count for little once nearer ones come;
// - seen nearly head-on, a tilt barely changes the outline's shape (only
//   through the perspective's slight convergence, a fraction of a pixel),
//   and readings there lean towards facing the camera by about as much as
//   the view is off the normal; a view further round tells the tilt well.
// The position is weighed by the view's size alone: the tag's corners place
// it well whichever way it is seen.
#include "platform/world/world.hpp"

namespace platform {

struct SteadyOptions {
  // How far (degrees, one standard deviation) a single reading's rotation
  // is off where its tag is 100 px across and seen well off its normal; as
  // the inverse square of its size elsewhere.
  double degreesAt100Pixels = 0.5;
  // How far (a share of the distance, one standard deviation) a single
  // reading's position is off where its tag is 100 px across; as the
  // inverse of its size elsewhere.
  double distanceShareAt100Pixels = 0.003;
  // A view nearer its normal than this (degrees) reads the tilt rougher
  // by this over its angle (a view within half a degree as one at half).
  double headOnBelowDegrees = 10;
  // A reading fitted on the tag's corners alone, the print's edges out of
  // the fit, is this many times rougher.
  double withoutEdgesTimes = 3;
  // The phone's tracking drifts: what is held loosens by this much a frame
  // (degrees, one standard deviation).
  double driftDegrees = 0.05;
  // A reading further off than this many standard deviations of the two
  // together counts a fifth: likelier a misread than a move of the print.
  double outlierSigmas = 3;
  // What is held is never surer than this share of its best reading's
  // variance: readings of like views are off alike (the grain, how the
  // light falls), so many of them are not surer than the best one.
  double surestShare = 0.25;
  // Start again when two readings in a row, each sure of itself, are turned
  // further than this from what is held or are this far from it, or when
  // the print went unseen this many frames.
  double resetDegrees = 20;
  double resetMetres = 0.10;
  long long gapFrames = 5;
};

class SteadyPose {
 public:
  explicit SteadyPose(SteadyOptions options = {}) : options_(options) {}
  // The reading `seen` (session coordinates) of frame `index`, from the
  // camera at `camera` (session), its tag `sidePixels` across and fitted on
  // the print's edges or not; returns the pose held now.
  const world::Pose& Add(const world::Pose& seen, const engine::Vec3& camera, long long index, double sidePixels,
                         bool onEdges);

 private:
  struct Held {
    double variance = 0;  // of what is held, degrees squared
    double best = 0;      // the least variance of a reading since the start
  };
  // The weight of a reading of that variance against `h`, `off` from it in
  // the same measure (degrees; a share of the distance), `frames` since the
  // last, `drift` a frame; updates `h`.
  double Weigh(Held& h, double reading, double off, long long frames, double drift) const;

  SteadyOptions options_;
  world::Pose pose_;
  Held rotation_, position_;
  long long last_ = -1;
  int far_ = 0;  // readings in a row sure of a move
};

}  // namespace platform
