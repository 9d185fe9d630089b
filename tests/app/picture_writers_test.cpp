// The picture writers (snapshots into --frames-out, --record's frames) under
// faults: a picture that cannot be written stops the run with exit 1 and the
// system's reason, and leaves no partial file; a link planted at a
// picture's name is replaced, never written through.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "platform/render/png_file.hpp"
#include "tests/support/scenario_run.hpp"

namespace norvane::app {
namespace {

namespace fs = std::filesystem;

enum class Writer { Snapshot, Record };
enum class Fault { FullDisk, FolderGone, PlantedLink };
struct WriterCase {
  Writer writer;
  Fault fault;
};

// Files in the folder that are not whole pictures: hidden part files, PNGs
// that do not load.
std::string LeftOvers(const fs::path& dir) {
  std::string out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->is_symlink()) {
      out += " link " + name;
    } else if (name.find(".part-") != std::string::npos) {
      out += " part " + name;
    } else if (it->path().extension() == ".png" && !engine::LoadPng(it->path().string())) {
      out += " broken " + name;
    }
  }
  return out;
}

class PictureWriter : public ::testing::TestWithParam<WriterCase> {};

TEST_P(PictureWriter, FailsTheRunOrReplacesTheLinkAndLeavesNoPartialFile) {
  const WriterCase c = GetParam();
  test::ScenarioRun run;
  const fs::path dir = run.Folder();
  const fs::path pictures = dir / "pictures";
  fs::create_directories(pictures);
  test::AddTestStep("remove_pictures_folder", [pictures](Runner&, const Step&) {
    fs::remove_all(pictures);
    return true;
  });
  std::string steps = c.writer == Writer::Snapshot ? R"({"wait": 0.2}, {"snapshot": "a"})" : R"({"frames": 3})";
  if (c.fault == Fault::FolderGone) steps += R"(, {"remove_pictures_folder": 1})";
  steps += c.writer == Writer::Snapshot ? R"(, {"snapshot": "shot"}, {"wait": 0.2})" : R"(, {"frames": 10})";
  run.WriteSteps(steps);
  // What a planted link points at: it must keep its content.
  const fs::path victim = dir / "victim.txt";
  std::ofstream(victim) << "keep";
  if (c.fault == Fault::PlantedLink)
    fs::create_symlink(victim, pictures / (c.writer == Writer::Snapshot ? "shot.png" : "frame-000005.png"));

  (c.writer == Writer::Snapshot ? run.options.drawing.framesOut : run.options.drawing.recordDir) = pictures.string();
  const int rc = run.Run([&c](Runner& runner) {
    rlimit old{};
    if (c.fault == Fault::FullDisk) {
      // A disk that takes no more than a few KiB per file: every picture is
      // cut short by the system (EFBIG, as ENOSPC would).
      std::signal(SIGXFSZ, SIG_IGN);
      getrlimit(RLIMIT_FSIZE, &old);
      rlimit small = old;
      small.rlim_cur = 4096;
      setrlimit(RLIMIT_FSIZE, &small);
    }
    const int code = runner.Run();
    if (c.fault == Fault::FullDisk) {
      setrlimit(RLIMIT_FSIZE, &old);
      std::signal(SIGXFSZ, SIG_DFL);
    }
    return code;
  });
  const std::string err = run.Err();
  const std::string reason = c.fault == Fault::FullDisk ? "File too large" : "No such file or directory";
  if (c.fault == Fault::PlantedLink) {
    EXPECT_EQ(rc, 0) << err;
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
    const fs::path shot = pictures / (c.writer == Writer::Snapshot ? "shot.png" : "frame-000005.png");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(shot)));
  } else {
    EXPECT_EQ(rc, 1) << err;
    EXPECT_NE(err.find(reason), std::string::npos) << err;
    EXPECT_NE(err.find(pictures.string()), std::string::npos) << err;
    // The run stopped at the first picture that failed: one message.
    EXPECT_EQ(err.find(reason), err.rfind(reason)) << err;
  }
  EXPECT_EQ(LeftOvers(pictures), "");
}

std::string WriterName(const ::testing::TestParamInfo<WriterCase>& i) {
  static const char* const kWriter[] = {"snapshot", "record"};
  static const char* const kFault[] = {"full_disk", "folder_gone", "planted_link"};
  return std::string(kWriter[static_cast<int>(i.param.writer)]) + "_" + kFault[static_cast<int>(i.param.fault)];
}

std::vector<WriterCase> WriterCases() {
  std::vector<WriterCase> out;
  for (Writer w : {Writer::Snapshot, Writer::Record})
    for (Fault f : {Fault::FullDisk, Fault::FolderGone, Fault::PlantedLink}) out.push_back({w, f});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Faults, PictureWriter, ::testing::ValuesIn(WriterCases()), WriterName);

}  // namespace
}  // namespace norvane::app
