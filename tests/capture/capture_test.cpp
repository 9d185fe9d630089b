// Screenshots and the marker save through the real gallery: file names (the
// pattern, unsafe line names, same-second pictures), the saved JPEG against
// the frame read back, the capture cycle and the permission, the marker
// button and the image-saved event, failures that leave no file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "capture/capture_camera_rig.hpp"
#include "capture/download_marker_btn.hpp"
#include "capture/take_screenshot.hpp"
#include "core/game_state_manager.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/screen.hpp"
#include "platform/render/material.hpp"
#include "platform/render/mesh.hpp"
#include "platform/render/renderer.hpp"
#include "platform/services/android.hpp"
#include "platform/services/app_paths.hpp"
#include "platform/services/gallery.hpp"
#include "tests/platform/gl_test_util.hpp"
#include "ui/screen_hider.hpp"

using namespace engine;
using namespace norvane;
namespace fs = std::filesystem;

namespace {

// 5 March 2021, 14:07:09 local time.
std::chrono::system_clock::time_point Afternoon() {
  std::tm tm{};
  // Years count from 1900 and months from zero, so 121 and 2 mean March 2021.
  tm.tm_year = 121;
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = 14;
  tm.tm_min = 7;
  tm.tm_sec = 9;
  // Lets mktime work out whether summer time applies; a fixed value could move the hour in some
  // time zones.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// Gives an empty vector when the file cannot be opened.
std::vector<unsigned char> ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Paths are relative to `dir` and include subfolders, so a picture saved in the wrong place inside
// it shows up in the comparison.
std::set<std::string> FilesIn(const fs::path& dir) {
  std::set<std::string> out;
  // The iterator would throw on a missing folder; here a folder never created counts as empty,
  // which suits tests where nothing may be saved.
  if (fs::exists(dir))
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file()) out.insert(fs::relative(e.path(), dir).string());
  return out;
}

TVDescription Line(const std::string& name, int diag) {
  TVDescription d;
  d.Name = name;
  TVModel m;
  m.Diagonal = diag;
  d.AvailableModels.push_back(m);
  return d;
}

// Gives each test its own gallery and data folders, a small screen and a manager with a two-line
// catalogue. Gallery, permissions, screen size and the manager's statics are process-wide, so
// SetUp puts them all in a known state, whatever the test before left. Tests tap through
// MakeAShoot or a button, step the engine for popups and cycle times, and call Gallery::Flush
// before looking at files, because saves finish apart from the call that starts them.
class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder carries the suite and test name, so tests running side by side do not see each
    // other's files. Parameterised names contain slashes and simply give nested folders.
    root_ = fs::path(NV_BINARY_DIR) / "capture-tests" / (std::string(info->test_suite_name()) + "." + info->name());
    // Files from an earlier run would give new pictures a counter suffix and break the exact file
    // sets.
    fs::remove_all(root_);
    platform::Gallery::SetFolder(root_ / "gallery");
    platform::AppPaths::SetDataDir((root_ / "data").string());
    // With zero here saves go through; the failure tests set a small number to act as a full disk.
    platform::Gallery::SetFreeSpace(0);
    platform::Gallery::SetReadOnly(false);
    platform::Permissions::SetDenied({});
    platform::Permissions::SetGranted({platform::kGalleryPermission});
    oldW_ = Screen::Width();
    oldH_ = Screen::Height();
    Screen::SetSize(64, 48);
    GameStateManager::ResetStatics();
    auto cfg = std::make_shared<TVConfigs>();
    // The second name holds path separators, double dots and a line break: used raw in a path it
    // would climb out of the album.
    cfg->TVs = {Line("Vista V60", 55), Line("Lectra ../../etc/x\\y\n", 43)};
    catalogue_ = cfg;
    gsm_ = &GameObject::Create("StateManager").AddComponent<GameStateManager>(cfg);
    // The sink captures the fixture, so TearDown has to remove it before the fixture goes.
    logSink_ = Log::AddSink([this](LogType, const std::string& m) { log.push_back(m); });
  }
  void TearDown() override {
    // Finishes saves still under way while the log sink and this test's folders are still in
    // place.
    platform::Gallery::Flush();
    Log::RemoveSink(logSink_);
    Screen::SetSize(oldW_, oldH_);
    platform::Permissions::SetDenied({});
    GameStateManager::ResetStatics();
  }

  // Builds the popup, the capture camera and the screenshot component, then steps one frame so
  // that they have started before a test taps. Call it before PopupUp or any use of camera or
  // popupText.
  TakeScreenshot& MakeShooter() {
    GameObject& popupGo = GameObject::CreateUI("Popup");
    popup = &popupGo.AddComponent<ScreenHider>();
    popup->AnimTime = 0.2f;
    popupText = &popupGo.AddComponent<Text>();
    popupGo.SetActive(false);
    GameObject& go = GameObject::Create("Shooter");
    GameObject& camGo = GameObject::Create("CaptureCamera");
    camera = &camGo.AddComponent<Camera>();
    // Red 0.8 becomes 204 in an 8-bit channel (0.8 * 255), the value the saved-picture test looks
    // for.
    camera->backgroundColor = Color{0.8f, 0.2f, 0.1f, 1};
    TakeScreenshot& t = go.AddComponent<TakeScreenshot>();
    t.BlitCamera = camera;
    t.Popup = popup;
    t.PopupText = popupText;
    // A fixed clock makes file names predictable and puts every shot of a test in the same second.
    t.Clock = Afternoon;
    engine.Step();
    return t;
  }
  bool PopupUp() const { return popup->gameObject().ActiveSelf(); }
  void RunFor(double seconds) { engine.StepSeconds(seconds); }
  fs::path Album() const { return root_ / "gallery" / TakeScreenshot::kAlbum; }
  // Looks for the text inside any message gathered since the log was last cleared, whatever its
  // type.
  bool Logged(const std::string& part) const {
    for (const auto& l : log)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  Engine engine{EngineConfig{1.0 / 30}};
  fs::path root_;
  // Keeps the catalogue alive while tests hand the manager raw pointers to its lines and models.
  std::shared_ptr<const TVConfigs> catalogue_;
  GameStateManager* gsm_ = nullptr;
  // Null until MakeShooter runs, as are the text and camera.
  ScreenHider* popup = nullptr;
  Text* popupText = nullptr;
  Camera* camera = nullptr;
  std::vector<std::string> log;

 private:
  int oldW_ = 0, oldH_ = 0;
  int logSink_ = 0;
};

TEST(GalleryNames, UnsafeLinePartsAreReplacedAndOrdinaryOnesKept) {
  // Each separator, control character and run of two or more dots becomes one underscore:
  // "../../etc" has two runs and two slashes, hence "____etc". A single dot, as in 5.5, and
  // letters outside ASCII are kept.
  struct Case {
    std::string part, safe;
  } cases[] = {
      {"Vista V60", "Vista V60"},
      {"Corsa Ясень", "Corsa Ясень"},
      {"KV02M 5.5", "KV02M 5.5"},
      {"a/b", "a_b"},
      {"a\\b", "a_b"},
      {"../../etc", "____etc"},
      {"x...y", "x_y"},
      {std::string("tab\there\nnl\x7f", 12), "tab_here_nl_"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::Gallery::SafeNamePart(c.part), c.safe) << c.part;
  // A whole file name is checked, not repaired: empty names, a leading dot or dash, separators and
  // control characters are refused.
  for (const char* bad : {"", ".", "..", ".hidden.jpeg", "-rf.jpeg", "a/b.jpeg", "a\\b.jpeg", "a\nb.jpeg"})
    EXPECT_FALSE(platform::Gallery::IsSafeFileName(bad)) << bad;
  // One byte over the 255 a file name may have.
  EXPECT_FALSE(platform::Gallery::IsSafeFileName(std::string(256, 'a')));
  EXPECT_TRUE(platform::Gallery::IsSafeFileName("NorvaneAR-Vista V60-55inches-2021-03-05 02_07_09.jpeg"));
}

TEST(GalleryNames, TimestampUsesTheTwelveHourClock) {
  EXPECT_EQ(platform::GalleryTimestamp(Afternoon()), "2021-03-05 02_07_09");
  // 02:07 at night and 14:07 read the same, so a timestamp alone does not tell two pictures apart.
  EXPECT_EQ(platform::GalleryTimestamp(Afternoon() - std::chrono::hours(12)), "2021-03-05 02_07_09");
  // Noon is written as 12, not 00.
  EXPECT_EQ(platform::GalleryTimestamp(Afternoon() - std::chrono::hours(2)), "2021-03-05 12_07_09");
}

TEST_F(CaptureTest, FileNameFollowsTheChoiceAndNeverLeavesTheAlbum) {
  TakeScreenshot& t = MakeShooter();
  // With no line and no model chosen, the name falls back to "unknown" and 0 inches.
  gsm_->SetCurrentTvDescription(nullptr);
  EXPECT_EQ(t.FileNameFor(Afternoon()), "NorvaneAR-unknown-0inches-2021-03-05 02_07_09");
  gsm_->SetCurrentTvDescription(&catalogue_->TVs[0]);
  gsm_->SetSelectedModel(&catalogue_->TVs[0].AvailableModels[0]);
  EXPECT_EQ(t.FileNameFor(Afternoon()), "NorvaneAR-Vista V60-55inches-2021-03-05 02_07_09");
  gsm_->SetCurrentTvDescription(&catalogue_->TVs[1]);
  gsm_->SetSelectedModel(&catalogue_->TVs[1].AvailableModels[0]);
  // Takes the unsafe name through a real save: "Lectra ../../etc/x\y" and its line break end as
  // "Lectra ____etc_x_y_".
  t.MakeAShoot();
  platform::Gallery::Flush();
  // Listed from the gallery root rather than the album, so a file that slipped out of ScreenShot
  // within the gallery would be seen.
  EXPECT_EQ(FilesIn(root_ / "gallery"),
            std::set<std::string>{"ScreenShot/NorvaneAR-Lectra ____etc_x_y_-43inches-2021-03-05 02_07_09.jpeg"});
}

TEST_F(CaptureTest, SavedPictureIsTheFrameReadBackAtTheScreensSize) {
  TakeScreenshot& t = MakeShooter();
  // The screen-sized target and picture wait for the first capture.
  EXPECT_EQ(t.Frame(), nullptr);
  EXPECT_EQ(t.Picture(), nullptr);
  // No frame is stepped before Flush, so drawing, reading back and starting the save must all
  // happen within this call.
  t.MakeAShoot();
  platform::Gallery::Flush();
  const auto files = FilesIn(Album());
  // Must stop here on a wrong count, since the next lines dereference the first file name.
  ASSERT_EQ(files.size(), 1u);
  std::vector<Color32> px;
  int w = 0, h = 0;
  ASSERT_TRUE(platform::DecodeJpeg(ReadAll(Album() / *files.begin()), px, w, h));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  // What the capture camera drew, read back into the picture, is what the
  // file holds (quality 100: within a step or two per channel).
  const std::vector<Color32>& want = t.Frame()->Pixels32();
  ASSERT_EQ(want.size(), px.size());
  // Without this, a blank frame saved as a blank file would also pass the comparison.
  EXPECT_EQ(want[0].r, 204);  // the capture camera's clear colour reached the frame
  // Keeps the largest difference of any channel of any pixel, so one bad pixel is enough to fail.
  int worst = 0;
  for (std::size_t i = 0; i < px.size(); ++i)
    worst =
        std::max({worst, std::abs(px[i].r - want[i].r), std::abs(px[i].g - want[i].g), std::abs(px[i].b - want[i].b)});
  EXPECT_LE(worst, 3);
}

// Drawn with GL: the capture camera, kept on the main camera by its rig,
// saves the very picture the screen showed in the frame before the tap.
TEST_F(CaptureTest, WithGlTheSavedPictureMatchesTheLastFrameOnScreen) {
  UseHeadlessGl();
  GameObject& mainGo = GameObject::Create("ARCamera");
  mainGo.SetTag(Camera::kMainCameraTag);
  Camera& main = mainGo.AddComponent<Camera>();
  main.backgroundColor = Color{0.1f, 0.2f, 0.3f, 1};
  // Moved and tilted so that a capture camera left at its default pose would draw a different
  // picture.
  mainGo.transform().SetPosition(Vec3(0.3f, 0.2f, 0));
  mainGo.transform().SetEulerAnglesWorld(Vec3(5, 10, 0));
  // Three boxes side by side with green 0, 0.3 and 0.6: a mirrored or shifted picture would differ
  // from the screen.
  for (int i = 0; i < 3; ++i) {
    GameObject& box = GameObject::Create("Box" + std::to_string(i));
    box.AddComponent<MeshFilter>().sharedMesh = Mesh::Cube(0.5f);
    auto m = std::make_shared<Material>("Standard");
    m->SetColor(Color{0.9f, 0.3f * i, 0.2f, 1});
    box.AddComponent<MeshRenderer>().SetSharedMaterial(m);
    box.transform().SetPosition(Vec3(-0.6f + 0.6f * i, 0, 3));
  }
  TakeScreenshot& t = MakeShooter();
  camera->gameObject().AddComponent<CaptureCameraRig>().Capture = *camera;
  Graphics::Attach(engine);
  engine.Step();
  engine.Step();
  // Copied before the tap, because the frames drawn later overwrite the screen target.
  const std::vector<Color32> screen = Graphics::ScreenTarget().Pixels32();
  t.MakeAShoot();
  // The frames go on while the picture is read and saved; what they draw
  // after the tap is not in it.
  main.backgroundColor = Color{0.8f, 0.8f, 0.1f, 1};
  mainGo.transform().SetPosition(Vec3(-0.5f, 0, 0));
  // Frames drawn with the new background and camera position run while the save may still be under
  // way; if one got into the file, the comparison below would fail.
  RunFor(0.2);
  platform::Gallery::Flush();
  const auto files = FilesIn(Album());
  ASSERT_EQ(files.size(), 1u);
  std::vector<Color32> px;
  int w = 0, h = 0;
  ASSERT_TRUE(platform::DecodeJpeg(ReadAll(Album() / *files.begin()), px, w, h));
  ASSERT_EQ(px.size(), screen.size());
  int worst = 0;
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i < px.size(); ++i) {
    worst = std::max(
        {worst, std::abs(px[i].r - screen[i].r), std::abs(px[i].g - screen[i].g), std::abs(px[i].b - screen[i].b)});
    // Packs the three channels into one number per colour; alpha is left out.
    colours.insert(screen[i].r << 16 | screen[i].g << 8 | screen[i].b);
  }
  // The clear colour and three differently coloured boxes make at least four colours, so an empty
  // scene cannot pass as a match.
  EXPECT_GT(colours.size(), 3u) << "the screen shows more than the clear colour";
  EXPECT_LE(worst, 4);
}

TEST_F(CaptureTest, PicturesInTheSameSecondGetACounterInsteadOfReplacingEachOther) {
  TakeScreenshot& t = MakeShooter();
  for (int i = 0; i < 3; ++i) {
    t.MakeAShoot();
    // Outlasts the popup and the cool-down; a tap while the cycle still runs would save nothing.
    RunFor(t.PopupDelay + 1.0);
  }
  platform::Gallery::Flush();
  // No model has been chosen, hence 0 inches, while the manager starts on the first line of the
  // catalogue.
  const std::string base = "NorvaneAR-Vista V60-0inches-2021-03-05 02_07_09";
  // The first picture keeps the plain name and the counter starts at 2.
  EXPECT_EQ(FilesIn(Album()), (std::set<std::string>{base + ".jpeg", base + "-2.jpeg", base + "-3.jpeg"}));
}

TEST_F(CaptureTest, CaptureCycleSavesOnceThenShowsThePopupForItsDelay) {
  TakeScreenshot& t = MakeShooter();
  t.MakeAShoot();
  t.MakeAShoot();  // inside the cycle: only the tap line
  EXPECT_TRUE(t.IsCapturing());
  RunFor(0.2);
  EXPECT_TRUE(PopupUp());
  EXPECT_EQ(popupText->GetText(), t.SavedText);
  // Now 0.1 s short of PopupDelay since the tap, so the popup must still be up.
  RunFor(t.PopupDelay - 0.3);
  EXPECT_TRUE(PopupUp());
  // Brings the time to PopupDelay + 0.5 s: the popup has gone but the cycle is still cooling down.
  // The next 0.3 s ends it.
  RunFor(0.6);
  EXPECT_FALSE(PopupUp());
  EXPECT_TRUE(t.IsCapturing());  // cooling down
  RunFor(0.3);
  EXPECT_FALSE(t.IsCapturing());
  platform::Gallery::Flush();
  // A save by the second tap would have appeared under a "-2" name, so one file shows that it was
  // ignored.
  EXPECT_EQ(FilesIn(Album()).size(), 1u);
}

TEST_F(CaptureTest, RefusedPermissionSavesNothingAndTheNextTapAsksAgain) {
  TakeScreenshot& t = MakeShooter();
  platform::Permissions::SetGranted({});
  // Not granted and denied as well, so the request made by the tap is refused.
  platform::Permissions::SetDenied({platform::kGalleryPermission});
  t.MakeAShoot();
  RunFor(0.5);
  // A refusal frees the cycle at once; it does not wait for a popup or a cool-down.
  EXPECT_FALSE(t.IsCapturing());
  EXPECT_FALSE(PopupUp());
  EXPECT_TRUE(Logged("Storage permission refused"));
  // Only the refusal is lifted and nothing is granted here, so the second tap has to ask for the
  // permission itself.
  platform::Permissions::SetDenied({});
  t.MakeAShoot();
  RunFor(0.5);
  EXPECT_TRUE(PopupUp());
  platform::Gallery::Flush();
  EXPECT_EQ(FilesIn(Album()).size(), 1u);
}

struct FailureCase {
  const char* name;
  bool readOnly;
  // Free bytes the gallery reports; zero leaves saves unlimited, as in the fixture.
  std::uint64_t freeSpace;
  // The screenshot's log carries the system's own wording, while the toolkit's event below carries
  // a single word for the same failure.
  const char* logged;
  const char* toolkitText;
};

class CaptureFailure : public CaptureTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CaptureFailure, WarnsLeavesNoFileAndReportsTheFailure) {
  const FailureCase& c = GetParam();
  TakeScreenshot& t = MakeShooter();
  platform::Gallery::SetReadOnly(c.readOnly);
  platform::Gallery::SetFreeSpace(c.freeSpace);
  std::vector<std::string> events;
  // Connected before the tap, yet only one event is expected at the end: screenshots report
  // through their own completion, and the event comes from the toolkit save alone.
  auto conn = platform::GalleryToolkit::ImageSaved().Connect([&](const std::string& s) { events.push_back(s); });
  t.MakeAShoot();
  RunFor(0.3);
  // The completion arrives with its error: the popup says the picture was
  // not saved, and the next save after the failure is confirmed again.
  EXPECT_TRUE(PopupUp());
  EXPECT_EQ(popupText->GetText(), t.FailedText);
  EXPECT_TRUE(Logged(c.logged)) << c.logged;
  // The second way into the gallery, used by the marker button, must fail in the same manner.
  platform::GalleryToolkit::SaveImage(*t.Picture(), "NorvaneMarker-x", "jpg");
  RunFor(0.3);
  platform::Gallery::Flush();
  EXPECT_EQ(events, std::vector<std::string>{c.toolkitText});
  EXPECT_TRUE(FilesIn(root_ / "gallery").empty());
  // Nor is a copy left in the data folder, where the marker image is written first.
  EXPECT_EQ(FilesIn(root_ / "data"), std::set<std::string>{});
  // The handler writes to a local vector, so it has to go before this test returns.
  conn.Disconnect();
  // Lets the failed cycle run out; otherwise the next tap would be ignored and the old text would
  // stay.
  RunFor(t.PopupDelay + 1.0);
  platform::Gallery::SetReadOnly(false);
  platform::Gallery::SetFreeSpace(0);
  t.MakeAShoot();
  RunFor(0.3);
  EXPECT_TRUE(PopupUp());
  EXPECT_EQ(popupText->GetText(), t.SavedText);
}

// 100 bytes cannot hold the picture. The toolkit reports a full disk as TIMEOUT and a read-only
// gallery as DENIED.
INSTANTIATE_TEST_SUITE_P(Kinds, CaptureFailure,
                         ::testing::Values(FailureCase{"ReadOnlyGallery", true, 0, "Read-only file system", "DENIED"},
                                           FailureCase{"FullDisk", false, 100, "No space left on device", "TIMEOUT"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureTest, MarkerButtonSavesItsImageAndGreysOutAtTheFirstImageSavedEvent) {
  GameObject& go = GameObject::CreateUI("DownloadMarkerButton");
  Button& b = go.AddComponent<Button>();
  Text& label = go.AddComponent<Text>();
  label.SetText("Скачать маркер");
  DownloadMarkerBtn& d = go.AddComponent<DownloadMarkerBtn>();
  auto page = std::make_shared<Texture2D>(40, 52);
  d.markerTexture = page;
  d.Clock = Afternoon;
  // The first step lets the component start, and starting hides the button.
  engine.Step();
  EXPECT_FALSE(go.ActiveSelf());  // hidden until the scene shows it
  go.SetActive(true);
  std::vector<std::string> events;
  auto conn = platform::GalleryToolkit::ImageSaved().Connect([&](const std::string& s) { events.push_back(s); });
  b.Press();
  b.Press();  // before the first completed: a second save
  RunFor(0.3);
  platform::Gallery::Flush();
  EXPECT_EQ(label.GetText(), "Маркер сохранен");
  // A finished save leaves the button dead, so the marker is not saved a third time.
  EXPECT_FALSE(b.Interactable());
  // Both presses came before any completion, so each one saves and raises its own event.
  ASSERT_EQ(events.size(), 2u);
  const std::string name = "NorvaneMarker-2021-03-05 02_07_09";
  // On success the event carries the full path of the saved file; on failure it carries a word
  // such as DENIED.
  EXPECT_EQ(events[0], (root_ / "gallery" / (name + ".jpg")).string());
  EXPECT_EQ(FilesIn(root_ / "gallery"), (std::set<std::string>{name + ".jpg", name + "-2.jpg"}));
  // The copy written to the data folder first stays after a successful save; after a failed one it
  // is removed.
  EXPECT_TRUE(fs::exists(root_ / "data" / (name + ".jpg")));
  conn.Disconnect();
}

TEST_F(CaptureTest, MarkerButtonThatFailedToSaveSaysSoAndTriesAgainAtTheNextTap) {
  GameObject& go = GameObject::CreateUI("DownloadMarkerButton");
  Button& b = go.AddComponent<Button>();
  Text& label = go.AddComponent<Text>();
  label.SetText("Скачать маркер");
  DownloadMarkerBtn& d = go.AddComponent<DownloadMarkerBtn>();
  d.markerTexture = std::make_shared<Texture2D>(40, 52);
  engine.Step();
  go.SetActive(true);
  // A read-only gallery, a full disk, a refused permission; then a save.
  struct Failure {
    bool readOnly;
    std::uint64_t freeSpace;
    bool denied;
    const char* logged;
  };
  for (const Failure& f : {Failure{true, 0, false, "(DENIED)"}, Failure{false, 100, false, "(TIMEOUT)"},
                           Failure{false, 0, true, "(DENIED)"}}) {
    // Both settings are written on every pass, so the failure of the pass before is lifted and
    // each pass has one cause.
    platform::Gallery::SetReadOnly(f.readOnly);
    platform::Gallery::SetFreeSpace(f.freeSpace);
    if (f.denied) {
      platform::Permissions::SetGranted({});
      platform::Permissions::SetDenied({platform::kGalleryPermission});
    }
    // DENIED comes up in two passes; without clearing, the last one could match the first one's
    // message.
    log.clear();
    b.Press();
    RunFor(0.3);
    platform::Gallery::Flush();
    EXPECT_EQ(label.GetText(), "Маркер не сохранен") << f.logged;
    // A failed save has to leave the button usable, since the next pass and the final save press
    // it again.
    EXPECT_TRUE(b.Interactable()) << f.logged;
    EXPECT_TRUE(Logged(std::string("The marker image was not saved ") + f.logged)) << f.logged;
  }
  EXPECT_TRUE(FilesIn(root_ / "gallery").empty());
  platform::Gallery::SetFreeSpace(0);
  platform::Permissions::SetDenied({});
  platform::Permissions::SetGranted({platform::kGalleryPermission});
  b.Press();
  RunFor(0.3);
  platform::Gallery::Flush();
  EXPECT_EQ(label.GetText(), "Маркер сохранен");
  EXPECT_FALSE(b.Interactable());
  // A failure reported after the save does not undo it.
  platform::GalleryToolkit::ImageSaved().Raise(platform::GalleryToolkit::kTimeout);
  EXPECT_EQ(label.GetText(), "Маркер сохранен");
  // Three failures and one success leave a single file.
  EXPECT_EQ(FilesIn(root_ / "gallery").size(), 1u);
}

TEST_F(CaptureTest, ImageSavedEventOutsideACaptureDoesNothingAndInsideRestartsThePopupsOneHide) {
  TakeScreenshot& t = MakeShooter();
  // No capture is running, so an event from another save must not bring up the popup.
  platform::GalleryToolkit::ImageSaved().Raise("elsewhere");
  EXPECT_FALSE(PopupUp());
  t.MakeAShoot();
  RunFor(t.PopupDelay - 1.0);
  // Comes PopupDelay - 1 s after the tap and moves the hide to about 2 * PopupDelay - 1 s.
  platform::GalleryToolkit::ImageSaved().Raise("marker");  // the hide starts again
  // Stops 0.2 s before the new hide time, after the hide of the first showing would have been due.
  RunFor(t.PopupDelay - 0.2);
  EXPECT_TRUE(PopupUp()) << "the popup hid before PopupDelay after its latest showing";
  EXPECT_TRUE(t.IsCapturing());
  // Now 0.2 s past the new hide time: the popup is gone, and the cycle ends only within the 0.5 s
  // after that.
  RunFor(0.4);
  EXPECT_FALSE(PopupUp());
  EXPECT_TRUE(t.IsCapturing()) << "the cycle ended before its cool-down";
  RunFor(0.5);
  EXPECT_FALSE(t.IsCapturing());
  t.MakeAShoot();  // the next cycle's popup stays up for PopupDelay
  // Stops 0.2 s short of this cycle's own hide time; a hide still waiting from the last cycle
  // would have closed the popup before.
  RunFor(t.PopupDelay - 0.2);
  EXPECT_TRUE(PopupUp()) << "a hide left over from the last cycle hid the popup";
  EXPECT_TRUE(t.IsCapturing());
  RunFor(0.7);
  EXPECT_FALSE(PopupUp());
}

TEST_F(CaptureTest, MarkerPageFitsTheMarkerAtItsPrintedSizeOnA4) {
  // Starts as a single pixel; loading gives it the size of the page.
  Texture2D page(1, 1);
  std::string error;
  ASSERT_TRUE(LoadMarkerPage(std::string(NV_SOURCE_DIR) + "/assets/markers/NorvaneAR.png", 0.2f, 0.26f, page, error))
      << error;
  // A4 is 210 by 297 mm, which at 300 dpi makes 2480 by 3508 pixels.
  EXPECT_EQ(page.Width(), 2480);
  EXPECT_EQ(page.Height(), 3508);
  // 0.2 m at 300 dpi is 2362 pixels: white margins of 59 each side.
  EXPECT_EQ(page.GetPixel32(0, 1754), (Color32{255, 255, 255, 255}));
  // Row 1754 is the middle of the page, and column 57 is two pixels inside the 59-pixel margin,
  // which leaves room for rounding.
  EXPECT_EQ(page.GetPixel32(57, 1754), (Color32{255, 255, 255, 255}));
  // A missing image gives false and an error that names the path.
  EXPECT_FALSE(LoadMarkerPage("/nonexistent.png", 0.2f, 0.26f, page, error));
  EXPECT_NE(error.find("/nonexistent.png"), std::string::npos);
}

}  // namespace

namespace {

// Every file name a save may be given within a file name's 255 bytes is
// saved: the hidden name it is written under first is cut to fit.
TEST_F(CaptureTest, NamesUpTo255BytesSave) {
  const auto picture = std::make_shared<engine::Texture2D>(8, 8);
  // The hidden name adds a leading dot and a ".part-" ending, so a 255-byte name cannot fit uncut,
  // while a 200-byte one does.
  for (std::size_t length : {200u, 240u, 255u}) {
    // ".jpeg" takes 5 bytes, so the whole name is exactly `length` bytes long.
    const std::string name = std::string(length - 5, 'n') + ".jpeg";
    // Success is reported as an empty string; this starting text shows up if the completion never
    // runs.
    std::string error = "no completion";
    // An empty album name puts the file straight into the gallery folder. The completion writes to
    // a local by reference, so Flush must come before the end of the loop body.
    platform::GallerySaver::SaveImageToGallery(*picture, "", name, [&](const std::string& e) { error = e; });
    platform::Gallery::Flush();
    EXPECT_EQ(error, "") << length;
    EXPECT_TRUE(fs::is_regular_file(root_ / "gallery" / name)) << length;
  }
}

// A part file left by a process killed mid-save is swept at the next save
// into its folder; a running process's is left alone.
TEST_F(CaptureTest, PartFilesOfDeadProcessesAreSweptAndLiveOnesKept) {
  // Yields the process number of a process known to have ended. The child leaves through _exit, so
  // it runs none of the test program's exit handlers and flushes none of its copied buffers.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  // Waiting for the child also reaps it; until then its number would still belong to a process and
  // its part file would look live.
  int status = 0;
  ::waitpid(child, &status, 0);
  const fs::path album = root_ / "gallery" / "ScreenShot";
  fs::create_directories(album);
  const std::string dead = ".a.jpeg.part-" + std::to_string(child) + "-0";
  const std::string live = ".b.jpeg.part-1-0";  // the system's first process always runs
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // save looks for it.
  std::ofstream(album / dead) << "cut short";
  std::ofstream(album / live) << "being written";
  // The owner is the number after ".part-"; a name without that ending gives 0.
  EXPECT_EQ(platform::Gallery::PartFileOwner(dead), child);
  EXPECT_EQ(platform::Gallery::PartFileOwner("a.jpeg"), 0);
  const auto picture = std::make_shared<engine::Texture2D>(8, 8);
  // Any save into the folder triggers the sweep, even one that passes no completion.
  platform::GallerySaver::SaveImageToGallery(*picture, "ScreenShot", "c.jpeg", nullptr);
  platform::Gallery::Flush();
  EXPECT_EQ(FilesIn(album), (std::set<std::string>{live, "c.jpeg"}));
}

}  // namespace
