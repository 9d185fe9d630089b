// The room file reader: no input crashes it or throws past it; an error names
// the file and stays short; an accepted room holds what the world relies on.
#include <set>
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "platform/world/room_loader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::set<std::string> kImages = {"NorvaneAR", "Ardena", "Belmira", "Corvina", "Delvara", "Estrona"};
  const std::string text(reinterpret_cast<const char*>(data), size);
  const platform::world::RoomLoadResult r = platform::world::ParseRoom(text, "fuzz.json", &kImages);
  if (!r) {
    NV_FUZZ_CHECK(r.Error.rfind("fuzz.json", 0) == 0);
    NV_FUZZ_CHECK(r.Error.size() < kMaxErrorLength);
    NV_FUZZ_CHECK(r.Error.find('\n') == std::string::npos);
    return 0;
  }
  for (const auto& m : r.room.markers) NV_FUZZ_CHECK(kImages.count(m.image) == 1);
  return 0;
}
