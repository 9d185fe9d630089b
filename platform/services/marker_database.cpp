/*
 * Turns the text of a JSON marker list into a checked database searched by name, and copies its
 * print sizes and image paths onto the markers of a room. LoadMarkerDatabase reads the file and
 * hands the text to ParseMarkerDatabase, which also opens each listed image to compare its shape
 * with the printed size. Problems come back as text in the result's Error, so callers test the
 * result before using the database.
 */
#include "platform/services/marker_database.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "platform/io/input_file.hpp"
#include "platform/world/json_fields.hpp"

namespace platform {

using nlohmann::json;
using world::FieldError;

// The pointer refers to an element of targets, so it holds only until that vector is changed. An
// unknown name gives null.
const MarkerTarget* MarkerDatabase::Find(const std::string& name) const {
  for (const auto& t : targets)
    if (t.name == name) return &t;
  return nullptr;
}

namespace {

constexpr std::size_t kMarkerImageLimit = std::size_t{32} << 20;

// Width and height of a PNG from its header; empty, else why not.
std::string PngSize(const std::string& path, int& w, int& h) {
  // Read as every input file is: a FIFO or a device named as an image is
  // refused, not waited on.
  std::string bytes;
  try {
    bytes = ReadInputFile(path, kMarkerImageLimit);
  } catch (const InputFileError& e) {
    return e.what();
  }
  const std::string notPng = ExcerptText(path, 200) + " is not a PNG image";
  // The fixed start of a PNG is 8 signature bytes, 4 of chunk length, the letters IHDR, then 4
  // bytes each of width and height: 24 in all. Without this check the reads below could run past
  // the end.
  if (bytes.size() < 24) return notPng;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  static const unsigned char kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  for (int i = 0; i < 8; ++i)
    if (b[i] != kSig[i]) return notPng;
  if (b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R') return notPng;
  // PNG stores integers high byte first: 00 00 02 80 gives 2 * 256 + 128 = 640.
  auto be = [&](int o) { return (b[o] << 24) | (b[o + 1] << 16) | (b[o + 2] << 8) | b[o + 3]; };
  w = be(16);
  h = be(20);
  return w > 0 && h > 0 ? std::string() : notPng;
}

}  // namespace

MarkerDatabaseResult ParseMarkerDatabase(const std::string& text, const std::string& path) {
  MarkerDatabaseResult r;
  r.Database.source = path;
  const std::filesystem::path dir = std::filesystem::path(path).parent_path();
  try {
    const json doc = ParseJsonDocument(text, path);
    world::Fields top(doc, "");
    top.Only({"family", "targets"});
    r.Database.family = top.String("family");
    if (r.Database.family != "tag36h11") throw FieldError{"family", "expected \"tag36h11\""};
    const json& list = top.Array("targets", 1, 64);
    std::set<std::string> names;
    std::set<int> tags;
    for (std::size_t i = 0; i < list.size(); ++i) {
      world::Fields f(list[i], "targets[" + std::to_string(i) + "]");
      f.Only({"name", "image", "width", "height", "tag"});
      MarkerTarget t;
      t.name = f.Name("name");
      t.image = f.FileName("image");
      t.width = f.Number("width", 0.02, 2.0);
      t.height = f.Number("height", 0.02, 2.0);
      t.tag = static_cast<int>(f.Integer("tag", 0, 586));
      if (!names.insert(t.name).second) throw FieldError{f.Path("name"), ExcerptText(t.name) + " is listed twice"};
      if (!tags.insert(t.tag).second)
        throw FieldError{f.Path("tag"), "tag " + std::to_string(t.tag) + " is used twice"};
      // Images are found beside the database file, not in the working directory:
      // "markers/markers.json" with "a.png" gives "markers/a.png".
      t.imagePath = (dir / t.image).string();
      if (const std::string why = PngSize(t.imagePath, t.pixelWidth, t.pixelHeight); !why.empty())
        throw FieldError{f.Path("image"), why};
      // Compares the two aspect ratios within 1%. A 0.2 x 0.1 m print has ratio 2: a 1000 x 500
      // image matches, while 1000 x 490 gives about 2.041, a quotient of 0.98, and is refused.
      const double printed = t.width / t.height, pixels = static_cast<double>(t.pixelWidth) / t.pixelHeight;
      if (std::abs(printed / pixels - 1.0) > 0.01)
        throw FieldError{f.Path("height"), "the print is " + std::to_string(t.width) + " x " +
                                               std::to_string(t.height) + " m but the image is " +
                                               std::to_string(t.pixelWidth) + " x " + std::to_string(t.pixelHeight) +
                                               " pixels"};
      r.Database.targets.push_back(std::move(t));
    }
  } catch (const platform::InputFileError& e) {
    r.Error = e.what();
  } catch (const FieldError& e) {
    r.Error = path + ": " + e.What();
    r.Database = {};
  }
  return r;
}

MarkerDatabaseResult LoadMarkerDatabase(const std::string& path) {
  std::string text;
  try {
    text = platform::ReadInputFile(path, platform::kDataFileLimit);
  } catch (const platform::InputFileError& e) {
    MarkerDatabaseResult r;
    r.Error = e.what();
    return r;
  }
  return ParseMarkerDatabase(text, path);
}

void DescribePrint(const MarkerDatabase& db, world::MarkerPlacement& m) {
  if (m.picture) return;
  if (const MarkerTarget* t = db.Find(m.image)) {
    // GeometricMarkerTracker takes this size first when it tests whether one print covers another.
    // A marker whose image has no entry is left as it was.
    m.printedSize = {t->width, t->height};
    m.imagePath = t->imagePath;
  }
}

void DescribePrints(const MarkerDatabase& db, world::Room& room) {
  for (world::MarkerPlacement& m : room.markers) DescribePrint(db, m);
}

}  // namespace platform
