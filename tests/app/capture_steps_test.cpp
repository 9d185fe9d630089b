// The capture steps and the "gallery" expectation: bad forms are refused
// before the run, naming the field; the expectation looks at the files on
// disk as the user's gallery app would.
#include "app/capture_steps.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "app/scenario.hpp"
#include "platform/services/gallery.hpp"

using namespace norvane::app;
namespace fs = std::filesystem;

// Wraps each bad step in a one-step scenario and parses it, so a form is refused by ParseScenario
// alone, with no run started. The message is matched by substring, which leaves the wording around
// the named field free to change.
TEST(CaptureSteps, BadStepsAndGalleryExpectationsAreRefusedNamingTheField) {
  // Must come before any parsing: the parser knows these steps only once they are registered.
  RegisterCaptureSteps();
  struct Case {
    const char* step;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"permission": {"name": "x", "answer": "maybe"}})", "permission.answer: expected \"deny\" or \"grant\""},
      {R"({"gallery": {"full": 1}})", "gallery.full: expected true or false"},
      {R"({"expect": {"gallery": {"album": "ScreenShot"}}})", "\"gallery\" must be an object with \"files\""},
      {R"({"expect": {"gallery": {"files": -1}}})", "gallery.files: expected a count"},
      {R"({"expect": {"gallery": {"files": 1, "album": "../Pictures"}}})", "gallery.album"},
      {R"({"expect": {"gallery": {"files": 1, "size": [1080]}}})", "gallery.size: expected [width, height]"},
      {R"({"expect": {"gallery": {"files": 1, "size": [1, 2], "screen_size": true}}})", "exclude each other"},
      {R"({"expect": {"gallery": {"files": 1, "count": 1}}})", "gallery: unknown key \"count\""},
  };
  for (const Case& c : cases) {
    const std::string text = std::string(R"({"steps": [)") + c.step + "]}";
    try {
      ParseScenario(text, "c.json");
      // Reached only when nothing was thrown. ADD_FAILURE does not leave the loop, so the
      // remaining cases are still tried.
      ADD_FAILURE() << "accepted: " << c.step;
    } catch (const ScenarioError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
  // The accepted side of the same rules: a count of 0 is valid where -1 is not, and "size" and
  // "screen_size" each pass when given without the other.
  EXPECT_NO_THROW(ParseScenario(R"({"steps": [{"expect": {"gallery": {"files": 0}}},
      {"expect": {"gallery": {"album": "ScreenShot", "files": 2, "screen_size": true}}},
      {"expect": {"gallery": {"files": 1, "size": [2480, 3508]}}}]})",
                                "c.json"));
}

class SavedPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("nv-saved-pictures-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Set a second back because file times can be coarser than the clock; a picture written at
    // once could otherwise seem older than the run.
    since_ = fs::file_time_type::clock::now() - std::chrono::seconds(1);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& name, const std::vector<unsigned char>& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are on disk before a
    // check reads them.
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<unsigned char> Jpeg(int w, int h) {
    return platform::EncodeJpeg(std::vector<engine::Color32>(std::size_t(w * h), engine::Color32{200, 10, 10, 255}), w,
                                h, 75);
  }
  fs::path dir_;
  fs::file_time_type since_;
};

TEST_F(SavedPictures, CountsThisRunsWholePicturesAndReportsWhatIsWrong) {
  EXPECT_EQ(CheckSavedPictures(dir_ / "ScreenShot", 0, 0, 0, since_), "");  // no album yet: nothing saved
  Write("a.jpeg", Jpeg(8, 16));
  Write("b.jpg", Jpeg(8, 16));
  Write("notes.txt", {'x'});
  Write("older.jpeg", Jpeg(4, 4));
  // Has to follow Write, which sets the time to now. If counted, this 4 x 4 picture would break
  // both the count of 2 and the 8 x 16 size below.
  fs::last_write_time(dir_ / "older.jpeg", since_ - std::chrono::hours(24));  // another run's
  EXPECT_EQ(CheckSavedPictures(dir_, 2, 8, 16, since_), "");
  // A width and height of 0 leave the size unchecked.
  EXPECT_EQ(CheckSavedPictures(dir_, 2, 0, 0, since_), "");

  const std::string wrongSize = CheckSavedPictures(dir_, 2, 1080, 2400, since_);
  EXPECT_NE(wrongSize.find("a.jpeg is 8 x 16 pixels, expected 1080 x 2400"), std::string::npos) << wrongSize;
  const std::string wrongCount = CheckSavedPictures(dir_, 3, 0, 0, since_);
  // The names are expected in this order, though directory iteration promises none.
  EXPECT_NE(wrongCount.find("2 pictures saved in " + dir_.string() + " in this run, expected 3: a.jpeg, b.jpg"),
            std::string::npos)
      << wrongCount;

  std::vector<unsigned char> cut = Jpeg(8, 16);
  // Half the bytes keep the JPEG's start but lose its end marker.
  cut.resize(cut.size() / 2);
  Write("c.jpeg", cut);
  // A part file of this run is a save cut short; another process's (one
  // running, or one killed in an earlier run) is not this run's concern.
  const std::string own = ".d.jpeg.part-" + std::to_string(::getpid()) + "-3";
  Write(own, {'x'});
  Write(".e.jpeg.part-1-0", {'x'});
  const std::string broken = CheckSavedPictures(dir_, 3, 0, 0, since_);
  // Both faults are looked for in one result, so the check must not stop at the first.
  EXPECT_NE(broken.find("c.jpeg: not a whole JPEG"), std::string::npos) << broken;
  EXPECT_NE(broken.find("a partial file is left: " + own), std::string::npos) << broken;
  EXPECT_EQ(broken.find(".e.jpeg"), std::string::npos) << broken;
}
