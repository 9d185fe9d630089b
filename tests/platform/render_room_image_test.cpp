// The AR camera's picture of the room: drawn from the phone's pose, the same
// in every run, grainy but not noisy, smeared when the phone turns fast.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/camera/camera_feed.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/screen.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/png_file.hpp"
#include "platform/services/ar_kit.hpp"
#include "platform/world/room_loader.hpp"
#include "platform/world/world.hpp"
#include "tests/platform/gl_test_util.hpp"

using namespace engine;
namespace world = platform::world;

namespace {

class RoomImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldW_ = Screen::Width();
    oldH_ = Screen::Height();
    Screen::SetSize(90, 160);
    UseHeadlessGl();
    world::RoomLoadResult r = world::LoadRoom(std::string(NV_SOURCE_DIR) + "/assets/rooms/living-room.json");
    ASSERT_TRUE(r) << r.Error;
    world::World::Instance().Reset(r.room);
    world::World::Instance().Attach(engine);
    platform::CreateArCamera(*engine.Scenes().GetActiveScene());
  }
  void TearDown() override {
    world::World::Instance().Reset();
    Screen::SetSize(oldW_, oldH_);
  }
  std::vector<Color32> Frame() {
    engine.Step();
    Graphics::RenderFrame();
    return Graphics::ScreenTarget().Pixels32();
  }
  // Pixels of the screen unlike `shown` once it is drawn again from the
  // whole of this frame's picture.
  static long DiffersFromTheWhole(platform::camera::FrameImage& image, const std::vector<Color32>& shown) {
    if (image.Texture() == nullptr) return -1;
    Graphics::RenderFrame();
    const std::vector<Color32> fromWhole = Graphics::ScreenTarget().Pixels32();
    if (fromWhole.size() != shown.size()) return -1;
    long differ = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) differ += !(shown[i] == fromWhole[i]);
    return differ;
  }
  static double Difference(const std::vector<Color32>& a, const std::vector<Color32>& b) {
    double d = 0;
    for (std::size_t i = 0; i < a.size(); ++i) d += std::abs(a[i].r - b[i].r) + std::abs(a[i].g - b[i].g);
    return d / static_cast<double>(a.size());
  }

  Engine engine;
  int oldW_ = 0, oldH_ = 0;
};

TEST_F(RoomImageTest, TheRoomIsSeenFromThePhone) {
  std::vector<Color32> first = Frame();
  // The room fills the picture: no black, and more than a couple of colours.
  long black = 0;
  int minG = 255, maxG = 0;
  for (Color32 p : first) {
    if (p.r + p.g + p.b < 30) ++black;
    minG = std::min<int>(minG, p.g);
    maxG = std::max<int>(maxG, p.g);
  }
  EXPECT_LT(black, static_cast<long>(first.size() / 50)) << "the camera image covers the screen";
  EXPECT_GT(maxG - minG, 60) << "walls, floor and furniture differ";

  // Looking elsewhere shows something else; looking back shows the same.
  world::World& w = world::World::Instance();
  const world::Pose start = w.PhonePose();
  w.MovePhone(start.position, start.position + Vec3(-2, -0.5f, 0.3f));
  std::vector<Color32> aside = Frame();
  Frame();  // the turn's smear fades
  EXPECT_GT(Difference(first, aside), 10.0);
  w.MovePhone(start.position, start.position + start.Forward());
  Frame();
  std::vector<Color32> back = Frame();
  EXPECT_LT(Difference(first, back), 6.0) << "grain only";
  EXPECT_GT(Difference(first, back), 0.0) << "the grain changes from frame to frame";
  // (A path object: GCC 12 warns falsely on the string sum inlined here.)
  if (HasFailure()) WritePng((std::filesystem::path(NV_BINARY_DIR) / "room_image_failure.png").string(), Graphics::ScreenTarget());
}

// The AR background and the pixel tracker share one picture a frame: the
// room is drawn once per frame however many read it, and the background
// shows what the tracker reads.
TEST_F(RoomImageTest, TheRoomIsDrawnOncePerFrameForTheBackgroundAndTheTracker) {
  auto& feed = platform::camera::CameraFeed::Instance();
  auto& sim = dynamic_cast<platform::camera::SimulatedCamera&>(feed.Source());
  long long read = 0;
  engine::Connection tracker = feed.FrameReady.Connect([&](const platform::camera::CameraFrame& f) {
    ASSERT_TRUE(f.image);
    const Texture* a = f.image->Pixels();
    const Texture* b = f.image->Texture();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->Width(), platform::camera::SimulatedCamera::kImageWidth);
    ++read;
  });
  const std::uint64_t before = sim.RoomDraws();
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(read, 5);
  EXPECT_EQ(sim.RoomDraws() - before, 5u) << "one picture per frame, for the screen and the tracker";
  // A frame nobody reads and nobody draws makes no picture.
  tracker.Disconnect();
  engine.Step();
  EXPECT_EQ(sim.RoomDraws() - before, 5u);
  ASSERT_NE(feed.Current(), nullptr);
  EXPECT_FALSE(feed.Current()->image->Made());
}

// Read by the tracker alone, only the part it reads is drawn, and it is the
// same there as the whole picture of that frame, smear and grain included
// (the whole is drawn as well once asked for, say by a snapshot).
TEST_F(RoomImageTest, ThePartTheTrackerReadsIsTheWholePicturesThere) {
  auto& feed = platform::camera::CameraFeed::Instance();
  auto& sim = dynamic_cast<platform::camera::SimulatedCamera&>(feed.Source());
  const int w = platform::camera::SimulatedCamera::kImageWidth;
  int h = 0;
  const platform::camera::PictureRegion region{200, 300, 160, 120};
  std::vector<Color32> part, whole;
  std::uint64_t drawsForPart = 0;
  int frames = 0;
  engine::Connection tracker = feed.FrameReady.Connect([&](const platform::camera::CameraFrame& f) {
    ASSERT_TRUE(f.image);
    h = static_cast<int>(std::lround(double(w) * f.lens.height / f.lens.width));
    const std::uint64_t before = sim.RoomDraws();
    ASSERT_TRUE(f.image->ReadPart(w, h, region, part));
    drawsForPart = sim.RoomDraws() - before;
    std::vector<Color32> other;
    EXPECT_FALSE(f.image->ReadPart(w + 1, h, region, other));  // another size
    if (++frames < 2) return;
    const Texture* t = f.image->Texture();
    ASSERT_NE(t, nullptr);
    whole = t->Pixels32();
  });
  engine.Step();
  // Turning: the second frame is smeared.
  world::World& w0 = world::World::Instance();
  const world::Pose start = w0.PhonePose();
  w0.MovePhone(start.position, start.position + start.Forward() + Vec3(0.3f, 0, 0));
  engine.Step();
  tracker.Disconnect();
  EXPECT_EQ(drawsForPart, 1u);
  ASSERT_EQ(part.size(), std::size_t(w) * std::size_t(h));
  ASSERT_EQ(whole.size(), part.size());
  long differ = 0;
  for (int y = region.y; y < region.y + region.height; ++y)
    for (int x = region.x; x < region.x + region.width; ++x) {
      const std::size_t i = std::size_t(h - 1 - y) * std::size_t(w) + std::size_t(x);
      differ += !(part[i] == whole[i]);
    }
  EXPECT_EQ(differ, 0) << "pixels of the part unlike the whole picture's";
}

// A screen narrower than the lens shows the middle of the picture: only that
// part is drawn, and the screen is the same as when the whole is drawn (the
// edges the filtering reads included: the screen is a little finer than the
// picture there, as a phone's is).
TEST_F(RoomImageTest, AScreenShowingPartOfThePictureDrawsThatPartAlone) {
  Screen::SetSize(540, 1170);
  auto& feed = platform::camera::CameraFeed::Instance();
  auto& sim = dynamic_cast<platform::camera::SimulatedCamera&>(feed.Source());
  const std::vector<Color32> shown = Frame();
  ASSERT_NE(feed.Current(), nullptr);
  platform::camera::FrameImage& image = *feed.Current()->image;
  // A part inside the one drawn: no drawing, the picture as it stands.
  const Texture* t = image.TextureShowing({0.45f, 0.45f, 0.1f, 0.1f});
  ASSERT_NE(t, nullptr);
  const std::vector<Color32> drawn = t->Pixels32();
  const int w = t->Width(), h = t->Height();
  ASSERT_EQ(drawn.size(), std::size_t(w) * std::size_t(h));
  long edge = 0, middle = 0;
  for (int y = 0; y < h; ++y) {
    edge += drawn[std::size_t(y) * std::size_t(w)].a == 255;
    middle += drawn[std::size_t(y) * std::size_t(w) + std::size_t(w / 2)].a == 255;
  }
  EXPECT_EQ(edge, 0) << "the lens's left edge is off the screen and was drawn";
  EXPECT_EQ(middle, h);
  const std::uint64_t before = sim.RoomDraws();
  EXPECT_EQ(DiffersFromTheWhole(image, shown), 0) << "screen pixels unlike those shown from the whole picture";
  EXPECT_EQ(sim.RoomDraws() - before, 1u) << "the whole is drawn once asked for";
}

// A tracker that reads a window of the picture before the screen shows its
// part (a held tag in a drawn run) has the window drawn together with the
// part the screen showed the frame before: one drawing a frame, and not the
// whole picture. A window the screen's part does not hold widens it; the
// screen is the same as when the whole is drawn.
TEST_F(RoomImageTest, AWindowReadBeforeTheScreenIsDrawnWithThePartTheScreenShows) {
  Screen::SetSize(540, 1170);
  auto& feed = platform::camera::CameraFeed::Instance();
  auto& sim = dynamic_cast<platform::camera::SimulatedCamera&>(feed.Source());
  const int w = platform::camera::SimulatedCamera::kImageWidth;
  struct Case {
    const char* what;
    platform::camera::PictureRegion window;
    bool leftEdgeDrawn;
  };
  // In this order: a target keeps what was drawn into it before, so a
  // part left undrawn is seen as such only until the whole is drawn.
  const Case cases[] = {{"a window in the screen's part", {320, 400, 80, 60}, false},
                        {"a window at the lens's left edge", {0, 400, 60, 60}, true}};
  Frame();  // the screen has shown its part
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint64_t drawsForWindow = 0;
    engine::Connection tracker = feed.FrameReady.Connect([&](const platform::camera::CameraFrame& f) {
      ASSERT_TRUE(f.image);
      const int h = static_cast<int>(std::lround(double(w) * f.lens.height / f.lens.width));
      const std::uint64_t before = sim.RoomDraws();
      f.image->RequestPart(w, h, c.window);
      drawsForWindow = sim.RoomDraws() - before;
    });
    const std::uint64_t before = sim.RoomDraws();
    const std::vector<Color32> shown = Frame();
    tracker.Disconnect();
    EXPECT_EQ(drawsForWindow, 1u);
    EXPECT_EQ(sim.RoomDraws() - before, 1u) << "the screen's part drawn again";
    platform::camera::FrameImage& image = *feed.Current()->image;
    const Texture* t = image.TextureShowing({0.45f, 0.45f, 0.1f, 0.1f});
    ASSERT_NE(t, nullptr);
    const std::vector<Color32> drawn = t->Pixels32();
    const int tw = t->Width(), th = t->Height();
    long edge = 0, right = 0;
    for (int y = 0; y < th; ++y) {
      edge += drawn[std::size_t(y) * std::size_t(tw)].a == 255;
      right += drawn[std::size_t(y) * std::size_t(tw) + std::size_t(tw - 1)].a == 255;
    }
    EXPECT_EQ(edge > 0, c.leftEdgeDrawn);
    EXPECT_EQ(right, 0) << "the lens's right edge is off the screen and out of the window";
    if (&c == &cases[std::size(cases) - 1]) {
      EXPECT_EQ(DiffersFromTheWhole(image, shown), 0) << "screen pixels unlike those shown from the whole picture";
    }
  }
}

// Small tags' corners are measured on the sensor's finer picture: the part
// read at twice the working size is the same view in the same place (its
// blocks average to the working pixels, within the grain, and clearly
// worse a pixel aside); finer than the lens is refused.
TEST_F(RoomImageTest, TheFinerPartIsTheSameViewAtTwiceTheSize) {
  auto& feed = platform::camera::CameraFeed::Instance();
  const int w = platform::camera::SimulatedCamera::kImageWidth;
  int h = 0;
  const platform::camera::PictureRegion region{200, 300, 160, 120};
  std::vector<Color32> part, finer, beyond;
  bool finerRead = false, beyondRead = true;
  engine::Connection tracker = feed.FrameReady.Connect([&](const platform::camera::CameraFrame& f) {
    ASSERT_TRUE(f.image);
    h = static_cast<int>(std::lround(double(w) * f.lens.height / f.lens.width));
    ASSERT_LE(2 * w, f.lens.width);
    ASSERT_TRUE(f.image->ReadPart(w, h, region, part));
    finerRead = f.image->ReadPart(2 * w, 2 * h, {2 * region.x, 2 * region.y, 2 * region.width, 2 * region.height}, finer);
    beyondRead = f.image->ReadPart(3 * w, 3 * h, {3 * region.x, 3 * region.y, 30, 30}, beyond);
  });
  engine.Step();
  tracker.Disconnect();
  ASSERT_TRUE(finerRead);
  EXPECT_FALSE(beyondRead);
  ASSERT_EQ(finer.size(), std::size_t(4) * std::size_t(w) * std::size_t(h));
  auto grey = [](const Color32& c) { return (c.r * 77 + c.g * 150 + c.b * 29) / 256.0; };
  // Mean difference of 3 x 3 working pixels (the grain averaged down) from
  // the finer 6 x 6 blocks `dx` working pixels aside.
  auto working = [&](int x, int y) { return grey(part[std::size_t(h - 1 - y) * std::size_t(w) + std::size_t(x)]); };
  auto fine = [&](int x, int y) { return grey(finer[std::size_t(2 * h - 1 - y) * std::size_t(2 * w) + std::size_t(x)]); };
  auto apart = [&](int dx) {
    double sum = 0;
    int n = 0;
    for (int y = region.y + 3; y < region.y + region.height - 3; ++y)
      for (int x = region.x + 3; x < region.x + region.width - 3; ++x) {
        double a = 0, b = 0;
        for (int j = -1; j <= 1; ++j)
          for (int i = -1; i <= 1; ++i) a += working(x + i, y + j);
        for (int j = -2; j < 4; ++j)
          for (int i = -2; i < 4; ++i) b += fine(2 * (x + dx) + i, 2 * y + j);
        sum += std::abs(a / 9 - b / 36);
        ++n;
      }
    return sum / n;
  };
  const double inPlace = apart(0);
  EXPECT_LT(inPlace, 2.0);
  EXPECT_LT(inPlace, 0.7 * std::min(apart(-1), apart(1)));
}

}  // namespace
