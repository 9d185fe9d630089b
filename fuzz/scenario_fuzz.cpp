// The scenario parser: no input crashes it or throws anything but a
// scenario error; every accepted step can be read back. All the
// application's step kinds are known, so the world, capture, UI and drawing
// steps are checked by their own validators.
#include <string>

#include "app/runner.hpp"
#include "app/scenario.hpp"
#include "fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Every step kind the application runs, as a run would read the file.
  static const bool registered = (norvane::app::RegisterAllSteps(), true);
  (void)registered;
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const norvane::app::Scenario sc = norvane::app::ParseScenario(text, "fuzz.json");
    std::size_t i = 0;
    for (const norvane::app::Step& s : sc.steps) {
      NV_FUZZ_CHECK(s.index == i++);
      NV_FUZZ_CHECK(s.body.is_object() && s.body.contains(s.kind));
    }
    if (sc.fps) NV_FUZZ_CHECK(*sc.fps >= 1 && *sc.fps <= 1000);
  } catch (const norvane::app::ScenarioError& e) {
    const std::string what = e.what();
    NV_FUZZ_CHECK(what.rfind("fuzz.json", 0) == 0);
    NV_FUZZ_CHECK(what.size() < kMaxErrorLength);
  }
  return 0;
}
