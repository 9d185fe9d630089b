// The catalogue parser: no input crashes it or throws past it; an accepted
// catalogue holds what the application relies on.
#include <string_view>

#include "core/catalogue_loader.hpp"
#include "fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const norvane::CatalogueLoadResult r = norvane::ParseCatalogue(text, "fuzz.json");
  if (!r) {
    NV_FUZZ_CHECK(r.Error.rfind("fuzz.json", 0) == 0);
    NV_FUZZ_CHECK(r.Error.size() < kMaxErrorLength);
    return 0;
  }
  NV_FUZZ_CHECK(!r.Catalogue->TVs.empty());
  for (const norvane::TVDescription& d : r.Catalogue->TVs) {
    NV_FUZZ_CHECK(!d.Name.empty());
    NV_FUZZ_CHECK(!d.AvailableModels.empty());
    for (const norvane::TVModel& m : d.AvailableModels) {
      NV_FUZZ_CHECK(m.Diagonal > 0);
      for (const std::string& link : m.Links) NV_FUZZ_CHECK(link.rfind("https://", 0) == 0);
    }
  }
  return 0;
}
