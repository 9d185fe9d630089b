/*
 * Lets a scenario set the phone's permission answers and gallery state, and check the pictures
 * saved on disk. RegisterCaptureSteps ties each kind to a validator, which throws
 * std::invalid_argument on bad input, and to a runner or checker, which reads the same JSON
 * without testing it again. The steps change platform state through Runner::InputThenFrame, while
 * the expectation works out a folder and size and leaves the file work to CheckSavedPictures. The
 * denied names and the run's start time are kept in function-local statics.
 */
#include "app/capture_steps.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/runner.hpp"
#include "app/scenario.hpp"
#include "platform/engine/screen.hpp"
#include "platform/services/android.hpp"
#include "platform/services/gallery.hpp"
#include "platform/io/input_file.hpp"

namespace norvane::app {

using nlohmann::json;

namespace {

constexpr std::size_t kMaxPermissionName = 200;

// Must be called only for a step that holds the "permission" key: operator[] on a const json does
// not add a missing key and has no defined result for one.
void ValidatePermission(const json& s) {
  if (s.size() != 1) throw std::invalid_argument("a permission step has only the \"permission\" key");
  const json& b = s["permission"];
  if (!b.is_object()) throw std::invalid_argument("permission: expected an object with \"name\" and \"answer\"");
  for (const auto& [k, v] : b.items())
    if (k != "name" && k != "answer") throw std::invalid_argument("permission: unknown key " + platform::ExcerptText(k));
  // The tests run left to right, so the type is known to be a string before get<std::string>() is
  // called, which would otherwise throw the JSON library's own exception. The name's length is
  // counted in bytes, 1 to 200.
  if (!b.contains("name") || !b["name"].is_string() || b["name"].get<std::string>().empty() ||
      b["name"].get<std::string>().size() > kMaxPermissionName)
    throw std::invalid_argument("permission.name: expected a permission name");
  if (!b.contains("answer") || !b["answer"].is_string() || (b["answer"] != "deny" && b["answer"] != "grant"))
    throw std::invalid_argument("permission.answer: expected \"deny\" or \"grant\"");
}

void ValidateGallery(const json& s) {
  if (s.size() != 1) throw std::invalid_argument("a gallery step has only the \"gallery\" key");
  const json& b = s["gallery"];
  if (!b.is_object() || b.empty()) throw std::invalid_argument("gallery: expected \"full\" and/or \"read_only\"");
  for (const auto& [k, v] : b.items()) {
    if (k != "full" && k != "read_only") throw std::invalid_argument("gallery: unknown key " + platform::ExcerptText(k));
    if (!v.is_boolean()) throw std::invalid_argument("gallery." + k + ": expected true or false");
  }
}

// Kept for the whole process so that refusals add up over several steps: denying A and then B
// passes both names to SetDenied, until a "grant" step removes one.
std::set<std::string>& Denied() {
  static std::set<std::string> d;
  return d;
}

bool RunPermission(Runner& r, const Step& s) {
  const std::string name = s.body["permission"]["name"];
  const bool deny = s.body["permission"]["answer"] == "deny";
  r.InputThenFrame([name, deny] {
    std::set<std::string> granted = platform::Permissions::Granted();
    if (deny) {
      granted.erase(name);
      Denied().insert(name);
    } else {
      // Granting only lifts the refusal. The name is not added to the granted set here, so the
      // permission still has to be requested before it is held.
      Denied().erase(name);
    }
    platform::Permissions::SetGranted(granted);
    platform::Permissions::SetDenied(Denied());
  });
  return true;
}

bool RunGallery(Runner& r, const Step& s) {
  const json b = s.body["gallery"];
  r.InputThenFrame([b] {
    // A key left out of the step leaves its setting as it was, so "full" and "read_only" can be
    // changed in separate steps. "full": true passes 1 as the free space and false passes 0.
    if (b.contains("full")) platform::Gallery::SetFreeSpace(b["full"].get<bool>() ? 1 : 0);
    if (b.contains("read_only")) platform::Gallery::SetReadOnly(b["read_only"].get<bool>());
  });
  return true;
}

// Files older than the run are another run's: the folder may be the user's
// own gallery, or a test's kept from its last run.
std::filesystem::file_time_type& RunStart() {
  static std::filesystem::file_time_type t = std::filesystem::file_time_type::clock::now();
  return t;
}

constexpr long long kMaxFiles = 100000;
// 32768 fits in an int, so CheckGalleryExpectation can read the sides with get<int>() without
// loss.
constexpr long long kMaxSide = 1 << 15;
constexpr std::size_t kMaxPictureBytes = std::size_t{256} << 20;

void ValidateGalleryExpectation(const json& v) {
  if (!v.is_object() || !v.contains("files"))
    throw std::invalid_argument(
        "\"gallery\" must be an object with \"files\" (and \"album\", \"size\" or \"screen_size\")");
  for (const auto& [k, f] : v.items()) {
    if (k == "album") {
      // The name is tested because CheckGalleryExpectation appends it to the gallery folder with
      // operator/, where an absolute path would replace the folder altogether.
      if (!f.is_string() || !platform::Gallery::IsSafeFileName(f.get<std::string>()))
        throw std::invalid_argument("gallery.album: expected the name of one folder in the gallery");
    } else if (k == "files") {
      if (!f.is_number_integer() || f.get<long long>() < 0 || f.get<long long>() > kMaxFiles)
        throw std::invalid_argument(fmt::format("gallery.files: expected a count from 0 to {}", kMaxFiles));
    } else if (k == "size") {
      if (!f.is_array() || f.size() != 2 || !f[0].is_number_integer() || !f[1].is_number_integer() ||
          f[0].get<long long>() < 1 || f[1].get<long long>() < 1 || f[0].get<long long>() > kMaxSide ||
          f[1].get<long long>() > kMaxSide)
        throw std::invalid_argument(fmt::format("gallery.size: expected [width, height] in pixels, 1 to {}", kMaxSide));
    } else if (k == "screen_size") {
      if (!f.is_boolean()) throw std::invalid_argument("gallery.screen_size: expected true or false");
    } else {
      throw std::invalid_argument("gallery: unknown key " + platform::ExcerptText(k));
    }
  }
  // The mere presence of both keys is refused, even with "screen_size": false.
  if (v.contains("size") && v.contains("screen_size"))
    throw std::invalid_argument("gallery: \"size\" and \"screen_size\" exclude each other");
}

// The comparison is case-sensitive, so "a.jpg" is a picture and "a.JPG" is not counted.
bool IsPicture(const std::filesystem::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".jpeg" || ext == ".jpg";
}

std::string CheckGalleryExpectation(Runner&, const json& v) {
  const std::filesystem::path folder =
      v.contains("album") ? platform::Gallery::Folder() / v["album"].get<std::string>() : platform::Gallery::Folder();
  // A width of 0 turns the size check off in CheckSavedPictures. It stays 0 when neither key is
  // given or "screen_size" is false.
  int w = 0;
  int h = 0;
  if (v.contains("size")) {
    w = v["size"][0].get<int>();
    h = v["size"][1].get<int>();
  } else if (v.value("screen_size", false)) {
    w = engine::Screen::Width();
    h = engine::Screen::Height();
  }
  return CheckSavedPictures(folder, v["files"].get<long long>(), w, h, RunStart());
}

}  // namespace

std::string CheckSavedPictures(const std::filesystem::path& folder, long long files, int width, int height,
                               std::filesystem::file_time_type since) {
  namespace fs = std::filesystem;
#ifdef __EMSCRIPTEN__
  // The page's file system keeps whole seconds: a picture saved in the
  // second the run started in would look older than the run.
  since = std::chrono::floor<std::chrono::seconds>(since);
#endif
  std::vector<std::string> problems;
  std::vector<std::string> saved;
  std::error_code ec;
  // A folder that does not exist counts as holding no pictures: it meets "files": 0 and fails any
  // higher count.
  if (fs::is_directory(folder, ec)) {
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (!it->is_regular_file(ec)) continue;
      // Only this run's own part files count: another run's are its own
      // business (one killed mid-save is swept at the next save).
      if (const long owner = platform::Gallery::PartFileOwner(name)) {
        if (owner == ::getpid()) problems.push_back("a partial file is left: " + name);
        continue;
      }
      // A file whose time equals `since` still counts. If the time cannot be read, last_write_time
      // returns the smallest time value, so the file is passed over as an old one.
      if (name.starts_with(".") || !IsPicture(it->path()) || it->last_write_time(ec) < since) continue;
      // Counted before it is read or decoded, so a broken picture is reported once for what is
      // wrong with it and does not also make the count come out short.
      saved.push_back(name);
      std::vector<unsigned char> jpeg;
      try {
        const std::string bytes = platform::ReadInputFile(it->path(), kMaxPictureBytes);
        jpeg.assign(bytes.begin(), bytes.end());
      } catch (const platform::InputFileError& e) {
        problems.push_back(e.what());
        continue;
      }
      std::vector<engine::Color32> pixels;
      int w = 0;
      int h = 0;
      if (!platform::DecodeJpeg(jpeg, pixels, w, h))
        problems.push_back(name + ": not a whole JPEG");
      else if (width && (w != width || h != height))
        problems.push_back(fmt::format("{} is {} x {} pixels, expected {} x {}", name, w, h, width, height));
    }
    // Each pass of the loop ends in increment(ec), which sets ec afresh, so an error left here
    // comes from opening or advancing the listing and not from a single file.
    if (ec) problems.push_back(fmt::format("cannot list {}: {}", folder.string(), ec.message()));
  }
  if (static_cast<long long>(saved.size()) != files) {
    // Directory order is unspecified, so the names are sorted to keep the message the same between
    // runs. With only a.jpg saved and 2 expected, it ends in "expected 2: a.jpg".
    std::sort(saved.begin(), saved.end());
    std::string names;
    for (const auto& n : saved) names += (names.empty() ? "" : ", ") + n;
    problems.push_back(fmt::format("{} pictures saved in {} in this run, expected {}{}", saved.size(), folder.string(),
                                   files, names.empty() ? "" : ": " + names));
  }
  std::string out;
  for (const auto& p : problems) out += (out.empty() ? "gallery: " : "\n  gallery: ") + p;
  return out;
}

void RegisterCaptureSteps() {
  // Fixes the start time now. The static is set on its first use, so without this call that would
  // be the first gallery check, and pictures saved before it would look older than the run.
  RunStart();
  StepKinds::Instance().AddExpectation("gallery", ValidateGalleryExpectation);
  Runner::AddExpectationChecker("gallery", CheckGalleryExpectation);
  StepKinds::Instance().Add("permission", ValidatePermission);
  StepKinds::Instance().Add("gallery", ValidateGallery);
  Runner::AddStepRunner("permission", RunPermission);
  Runner::AddStepRunner("gallery", RunGallery);
}

}  // namespace norvane::app
