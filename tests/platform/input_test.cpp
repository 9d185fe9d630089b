// Input state: injected between frames, seen by the next frame, cleared at
// its end.
#include "platform/engine/input.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/engine.hpp"

using namespace engine;

namespace {

// A copy of the input values as one frame saw them, because Input has moved on by the time the
// test looks.
struct Seen {
  bool down, up, held, escape;
  float axis;
  int touches;
};

// Records what Input reads during each frame's update.
class Reader : public Component {
 public:
  void Update() override {
    frames.push_back(Seen{Input::PointerWentDown(), Input::PointerWentUp(), Input::PointerHeld(),
                          Input::GetKeyDown(Key::Escape), Input::GetAxis("Mouse X"), Input::TouchCount()});
  }
  std::vector<Seen> frames;
};

class InputTest : public ::testing::Test {
 protected:
  // Input is static state shared by all tests, so it is reset both before and after each one.
  void SetUp() override {
    Input::Reset();
    engine.Step();  // the reader starts
  }
  void TearDown() override { Input::Reset(); }
  Engine engine{EngineConfig{1.0 / 60}};
  // Declared after engine, so that the engine already exists when this object is created.
  Reader& reader = GameObject::Create("reader").AddComponent<Reader>();
};

TEST_F(InputTest, FlagsBelongToTheNextFrameOnly) {
  // The step in SetUp may already have recorded a frame; without this the indexes below would not
  // start at the press.
  reader.frames.clear();
  Input::PointerDown({10, 10});
  engine.Step();
  Input::PointerMove({60, 10});
  Input::PointerMove({110, 30});
  engine.Step();
  engine.Step();
  Input::PointerUp();
  Input::KeyDown(Key::Escape);
  engine.Step();
  engine.Step();
  ASSERT_EQ(reader.frames.size(), 5u);
  const Seen& f0 = reader.frames[0];
  EXPECT_TRUE(f0.down && f0.held && !f0.up);
  EXPECT_EQ(f0.touches, 1);
  // The moves go from x = 10 to 60 and on to 110, which adds up to 100 pixels in one frame.
  EXPECT_FLOAT_EQ(reader.frames[1].axis, 100 * Input::kAxisPerPixel);  // both moves of the gap
  EXPECT_FALSE(reader.frames[1].down);
  EXPECT_FLOAT_EQ(reader.frames[2].axis, 0);
  const Seen& f3 = reader.frames[3];
  EXPECT_TRUE(f3.up && !f3.held && f3.escape);
  EXPECT_EQ(f3.touches, 1);  // the ended touch still counts in its frame
  const Seen& f4 = reader.frames[4];
  EXPECT_FALSE(f4.up || f4.escape || f4.held);
  EXPECT_EQ(f4.touches, 0);
  // Positions are not cleared with the flags: the last move and the place of the press outlive the
  // release.
  EXPECT_EQ(Input::PointerPosition(), (Vec2{110, 30}));
  EXPECT_EQ(Input::PressPosition(), (Vec2{10, 10}));
}

TEST_F(InputTest, ReleaseAtANewPositionMovesFirst) {
  Input::PointerDown({0, 0});
  Input::PointerUp(Vec2{-40, 0});
  auto events = Input::TakePointerEvents();
  // The queue holds Down, then the Move made for the new position, then Up.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].kind, PointerEventKind::Move);
  EXPECT_EQ(events[1].delta, (Vec2{-40, 0}));
  EXPECT_EQ(events[2].kind, PointerEventKind::Up);
  EXPECT_FLOAT_EQ(Input::PointerAxisX(), -4);
  // Taking the events empties the queue, so a second take finds nothing.
  EXPECT_TRUE(Input::TakePointerEvents().empty());
}

TEST_F(InputTest, ANewEngineStartsClean) {
  // Left held on purpose, so that the checks under the other engine would see it if the state
  // carried over.
  Input::PointerDown({5, 5});
  {
    Engine other{EngineConfig{1.0 / 60}};
    Input::Attach(other);
    EXPECT_FALSE(Input::PointerHeld());
    EXPECT_TRUE(Input::TakePointerEvents().empty());
  }
}

TEST(KeyNames, BackIsEscape) {
  EXPECT_EQ(KeyFromName("Back"), Key::Escape);
  EXPECT_EQ(KeyFromName("Escape"), Key::Escape);
  EXPECT_EQ(static_cast<int>(Key::Escape), 27);
  EXPECT_FALSE(KeyFromName("F13").has_value());
  EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 0);
}

}  // namespace
