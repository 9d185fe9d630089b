// The printable marker as a user gets it: the Marker scene's button saves
// the page into the gallery, the JPEG is printed on A4 and laid in the room,
// and the marker engine, with the tracker that reads the camera's pixels,
// finds the first launch partner's target where the page's marker lies.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/vision_glue.hpp"
#include "platform/engine/engine.hpp"
#include "platform/services/android.hpp"
#include "platform/services/app_paths.hpp"
#include "platform/services/gallery.hpp"
#include "platform/services/marker_engine.hpp"
#include "platform/ui/selectable.hpp"
#include "platform/world/room_loader.hpp"
#include "platform/world/world.hpp"
#include "scenes/capture_ui.hpp"
#include "scenes/ui_kit.hpp"
#include "tests/platform/gl_test_util.hpp"

namespace norvane::app {
namespace {

namespace fs = std::filesystem;
namespace world = platform::world;
using engine::Vec3;

constexpr float kA4Width = 0.210f, kA4Height = 0.297f;

// The file as any picture viewer reads it: TurboJPEG, rows from the top,
// turned into a texture (rows from the bottom) for the print in the room.
std::shared_ptr<engine::Texture2D> ReadJpeg(const fs::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> jpeg{std::istreambuf_iterator<char>(in), {}};
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, sub = 0, space = 0;
  std::vector<unsigned char> rgba;
  bool ok = tj && !jpeg.empty() && tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &sub, &space) == 0;
  if (ok) {
    rgba.resize(std::size_t(w) * h * 4);
    ok = tjDecompress2(tj, jpeg.data(), jpeg.size(), rgba.data(), w, 0, h, TJPF_RGBA, 0) == 0;
  }
  if (!ok) error = path.string() + ": " + (tj ? tjGetErrorStr2(tj) : "no decoder");
  if (tj) tjDestroy(tj);
  if (!ok) return nullptr;
  std::vector<engine::Color32> px(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = &rgba[(std::size_t(h - 1 - y) * w + x) * 4];
      px[std::size_t(y) * w + x] = engine::Color32{p[0], p[1], p[2], 255};
    }
  auto t = std::make_shared<engine::Texture2D>(w, h);
  t->SetName(path.filename().string());
  t->SetPixels32(px);
  t->Apply();
  return t;
}

float DegreesBetween(Vec3 a, Vec3 b) {
  return glm::degrees(std::acos(std::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.0f, 1.0f)));
}

class SavedMarkerPage : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(NV_BINARY_DIR) / "saved-marker-page";
    fs::remove_all(root_);
    platform::Gallery::SetFolder(root_ / "gallery");
    platform::AppPaths::SetDataDir((root_ / "data").string());
    platform::Permissions::SetDenied({});
    platform::Permissions::SetGranted({platform::kGalleryPermission});
    engine::UseHeadlessGl();
    ASSERT_FALSE(HasFatalFailure());
    auto db = platform::LoadMarkerDatabase(std::string(NV_SOURCE_DIR) + "/assets/markers/markers.json");
    ASSERT_TRUE(db) << db.Error;
    partner_ = db.Database.targets.front().name;
    platform::MarkerEngine& me = platform::MarkerEngine::Instance();
    me.Reset(0);
    me.SetDatabase(std::move(db.Database));
  }
  void TearDown() override {
    platform::Gallery::Flush();
    platform::MarkerEngine::Instance().Reset();
    world::World::Instance().Reset();
  }

  // Taps the Marker scene's download button; the gallery path of the file.
  fs::path SaveThePage() {
    engine::GameObject& canvas = scenes::MakeCanvas(*engine_.Scenes().GetActiveScene(), "Canvas");
    engine::GameObject& button = scenes::AddMarkerDownloadUi(canvas);
    engine_.Step();
    button.SetActive(true);  // as the scene does while the user looks for a marker
    std::vector<std::string> saved;
    engine::ScopedConnection c =
        platform::GalleryToolkit::ImageSaved().Connect([&](const std::string& s) { saved.push_back(s); });
    button.GetComponent<engine::Button>()->Press();
    engine_.StepSeconds(0.3);
    platform::Gallery::Flush();
    return saved.size() == 1 ? fs::path(saved[0]) : fs::path();
  }

  engine::Engine engine_{engine::EngineConfig{1.0 / 30}};
  fs::path root_;
  std::string partner_;
};

TEST_F(SavedMarkerPage, PrintedOnA4ItIsTrackedWhereItsMarkerLies) {
  const fs::path file = SaveThePage();
  ASSERT_TRUE(fs::is_regular_file(file)) << "no file saved: " << file;
  EXPECT_EQ(file.parent_path(), root_ / "gallery");
  std::string error;
  const std::shared_ptr<engine::Texture2D> page = ReadJpeg(file, error);
  ASSERT_TRUE(page) << error;
  // Printed fit to the sheet, the page must have the sheet's shape.
  EXPECT_NEAR(float(page->Width()) / float(page->Height()), kA4Width / kA4Height, 0.001f);

  world::RoomLoadResult room = world::LoadRoom(std::string(NV_SOURCE_DIR) + "/assets/rooms/living-room.json");
  ASSERT_TRUE(room) << room.Error;
  room.room.markers.clear();  // only the page is in the room
  world::World& w = world::World::Instance();
  w.Reset(room.room);
  w.Attach(engine_);
  platform::MarkerEngine& me = platform::MarkerEngine::Instance();
  me.Initialize();
  engine::GameObject& go = engine::GameObject::Create(partner_);
  auto& target = go.AddComponent<platform::ImageTarget>(partner_);

  // Where the page lies: turned on the coffee table, and taped to the front
  // wall.
  struct Spot {
    Vec3 position, normal, up;  // the page's centre, face and top
  };
  const Spot table{{0.05f, 0.421f, -0.28f}, {0, 1, 0}, {0.4f, 0, 1}};
  const Spot wall{{-1.4f, 1.3f, 1.999f}, {0, 0, -1}, {0, 1, 0}};
  struct Case {
    const char* what;
    const Spot& on;
    float scale;  // the printout against A4
    Vec3 phone;   // looking at the page's centre
  };
  // The last: the page shrunk to 90 % (a printer's "fit to printable
  // area"). The tracker, which knows the marker's size, sees it 1/0.9 as
  // far along the line of sight: the camera sees the page, not the target's
  // own image.
  const Case cases[] = {
      {"table, from the sofa", table, 1, {0.1f, 1.05f, -0.95f}},
      {"table, from the side", table, 1, {0.65f, 0.95f, -0.05f}},
      {"wall, from the right", wall, 1, {-1.1f, 1.45f, 1.2f}},
      {"wall, from the left", wall, 1, {-1.9f, 1.2f, 1.3f}},
      {"table, printed at 90 %", table, 0.9f, {0.1f, 1.05f, -0.95f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world::MarkerPlacement print;
    print.image = partner_;
    print.position = c.on.position;
    print.normal = c.on.normal;
    print.up = c.on.up;
    print.picture = page;
    print.printedSize = {kA4Width * c.scale, kA4Height * c.scale};
    w.PlaceMarker(print);
    // A fresh look from each place: a new tracker keeps nothing of the last
    // one, and its first picture is not smeared by the jump.
    me.SetTracker(MakeVisionTracker());
    w.MovePhone(c.phone, c.on.position);
    for (int i = 0; i < 3; ++i) engine_.Step();

    ASSERT_EQ(target.CurrentStatus(), platform::TrackingStatus::Tracked);
    const world::Pose seen = w.SessionToRoom(world::Pose{go.transform().Position(), go.transform().Rotation()});
    const Vec3 camera = w.PhonePose().position;
    const Vec3 want = camera + (c.on.position - camera) / c.scale;
    const float centreError = glm::length(seen.position - want);
    const float normalError = DegreesBetween(seen.Up(), c.on.normal);
    const float upError = DegreesBetween(seen.Forward(), print.Rotation() * Vec3(0, 0, 1));
    std::printf("%-24s %.2f m away: centre %.1f mm off, normal %.2f deg, top %.2f deg\n", c.what,
                glm::length(c.on.position - camera), centreError * 1000, normalError, upError);
    // The tracker meets these with room to spare (a few millimetres, under
    // a degree); a page whose marker is 3 % off its size is seen 2 to 3 cm
    // off, one saved upside down has its top turned 180 degrees, a mirrored
    // one is not seen at all.
    EXPECT_LT(centreError, 0.01f);
    EXPECT_LT(normalError, 3.0f);
    EXPECT_LT(upError, 3.0f);
  }
}

}  // namespace
}  // namespace norvane::app
