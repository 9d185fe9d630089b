// The marker database reader (markers.json): no input crashes it, hangs on
// the files it names or throws past it; an error names the file and stays
// short; an accepted database has distinct names and tags and readable
// images. The file is read as if it lay next to the shipped marker images.
#include <set>
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "platform/services/marker_database.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string kPath = std::string(NV_SOURCE_DIR) + "/assets/markers/fuzz.json";
  const std::string text(reinterpret_cast<const char*>(data), size);
  const platform::MarkerDatabaseResult r = platform::ParseMarkerDatabase(text, kPath);
  if (!r) {
    NV_FUZZ_CHECK(r.Error.rfind(kPath, 0) == 0);
    NV_FUZZ_CHECK(r.Error.size() < kMaxErrorLength);
    NV_FUZZ_CHECK(r.Error.find('\n') == std::string::npos);
    return 0;
  }
  std::set<std::string> names;
  std::set<int> tags;
  for (const auto& t : r.Database.targets) {
    NV_FUZZ_CHECK(names.insert(t.name).second && tags.insert(t.tag).second);
    NV_FUZZ_CHECK(t.pixelWidth > 0 && t.pixelHeight > 0 && t.width > 0 && t.height > 0);
  }
  return 0;
}
