// A print's pose held over the frames that read it: each reading weighed by
// how exact a view of that size and angle is.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "platform/vision/steady_pose.hpp"

namespace platform {
namespace {

const engine::Vec3 kWallPrint(0.2f, 1.3f, 2.0f);
// Where the phone looks at it from: 1.6 m away and 22 degrees off its
// normal, and straight in front of it.
const engine::Vec3 kAside = kWallPrint + engine::Vec3(-0.6f, 0, -1.5f);
const engine::Vec3 kInFront = kWallPrint + engine::Vec3(0, 0, -1.6f);

// The print on its wall, facing the room (-z), turned `degrees` about the
// vertical and moved by `moved`.
world::Pose Print(float degrees = 0, engine::Vec3 moved = {0, 0, 0}) {
  return {kWallPrint + moved, glm::angleAxis(glm::radians(degrees), engine::Vec3(0, 1, 0)) *
                                  glm::angleAxis(glm::radians(-90.0f), engine::Vec3(1, 0, 0))};
}

double DegreesOff(const world::Pose& a, const world::Pose& b) {
  return glm::degrees(glm::angle(glm::dquat(a.rotation) * glm::conjugate(glm::dquat(b.rotation))));
}

TEST(SteadyPose, NearerViewsTakeOverFromTheRoughFarReadings) {
  // Walking up: the first sightings from afar (a 28 px tag) are read 10
  // degrees off, then a view twice as large reads the print as it is. It
  // is not a misread to be waited out: within a few frames it is held.
  SteadyPose steady;
  long long frame = 0;
  for (int i = 0; i < 10; ++i) steady.Add(Print(10), kAside, ++frame, 28, true);
  for (int i = 0; i < 3; ++i) steady.Add(Print(0), kAside, ++frame, 60, true);
  EXPECT_LT(DegreesOff(steady.Add(Print(0), kAside, ++frame, 60, true), Print(0)), 0.5);
}

TEST(SteadyPose, AMisreadCountsLittleAndDoesNotStartAgain) {
  // Held on close, exact views, one frame read off hardly moves what is
  // held: turned 8 degrees, 3 cm aside, or 25 degrees (from a view too far
  // to be sure of it, a tag 28 px across, or once from a close one).
  struct Case {
    const char* what;
    world::Pose misread;
    double sidePixels;
    double degreesAfter;  // at most
  } cases[] = {
      {"turned", Print(8), 100, 0.5},
      {"aside", Print(0, {0.03f, 0, 0}), 100, 0.5},
      {"turned far", Print(25), 28, 0.5},
      {"turned once", Print(30), 100, 1.5},
  };
  for (const Case& c : cases) {
    SteadyPose steady;
    long long frame = 0;
    for (int i = 0; i < 10; ++i) steady.Add(Print(0), kAside, ++frame, 100, true);
    const world::Pose held = steady.Add(c.misread, kAside, ++frame, c.sidePixels, true);
    EXPECT_LT(DegreesOff(held, Print(0)), c.degreesAfter) << c.what;
    EXPECT_LT(glm::length(held.position - Print(0).position), 0.005f) << c.what;
  }
}

TEST(SteadyPose, StartsAgainWhenThePrintMovedOrWasLongUnseen) {
  struct Case {
    const char* what;
    world::Pose next;
    long long gap;
    int readings;
  } cases[] = {
      {"moved 20 cm, seen twice", Print(0, {0.2f, 0, 0}), 1, 2},
      {"turned 30 degrees, seen close twice", Print(30), 1, 2},
      {"unseen for 10 frames", Print(5), 10, 1},
  };
  for (const Case& c : cases) {
    SteadyPose steady;
    long long frame = 1;
    for (; frame <= 10; ++frame) steady.Add(Print(0), kAside, frame, 100, true);
    world::Pose held;
    for (int i = 0; i < c.readings; ++i) held = steady.Add(c.next, kAside, frame - 1 + c.gap + i, 100, true);
    EXPECT_LT(DegreesOff(held, c.next), 1e-3) << c.what;
    EXPECT_LT(glm::length(held.position - c.next.position), 1e-5f) << c.what;
  }
}

TEST(SteadyPose, ReadingsThatTellTheTiltPoorlyCountLess) {
  // From a held 4 degree reading, one of the print as it is moves what is
  // held the less when its fit left out the print's edges, or when it was
  // seen head-on (where a tilt hardly shows).
  auto after = [](engine::Vec3 from, bool onEdges) {
    SteadyPose steady;
    steady.Add(Print(4), kAside, 1, 50, true);
    return DegreesOff(steady.Add(Print(0), from, 2, 50, onEdges), Print(0));
  };
  const double well = after(kAside, true);
  EXPECT_LT(well, after(kAside, false) - 1);
  EXPECT_LT(well, after(kInFront, true) - 1);
}

}  // namespace
}  // namespace platform
