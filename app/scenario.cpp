/*
 * Turns a scenario's JSON text into a Scenario: the settings are checked and copied into fields,
 * while each step is validated as it is read and then packed as CBOR. ParseScenario hands steps to
 * AddStep, which picks the kind, runs its validator from the StepKinds registry and appends the
 * object to the StepList. Validators throw plain exceptions, and AddStep adds the path, step
 * number and kind before they leave as ScenarioError. The registry is shared by the whole process,
 * so kinds and expectations from other subsystems must be registered before parsing, or their
 * steps are rejected as unknown.
 */
#include "app/scenario.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <set>

#include "app/world_steps.hpp"
#include "platform/io/input_file.hpp"

namespace norvane::app {

using nlohmann::json;

namespace {

using platform::Excerpt;
using platform::ExcerptText;

// The contains test must come first, because operator[] on a const object has no defined result
// for a missing key. The bounds are inclusive and written as negated comparisons, so a NaN fails
// them too.
void RequireNumber(const json& s, const char* key, double min, double max) {
  if (!s.contains(key) || !s[key].is_number()) throw std::invalid_argument(fmt::format("\"{}\" must be a number", key));
  const double v = s[key].get<double>();
  if (!(v >= min)) throw std::invalid_argument(fmt::format("\"{}\" must be at least {}", key, min));
  if (!(v <= max))
    throw std::invalid_argument(fmt::format("\"{}\" must be at most {}, found {}", key, max, Excerpt(s[key])));
}
// Names, texts and substrings in steps are short; a longer one is a mistake
// that would only come back whole in every message that quotes it.
void RequireShort(const json& v, const std::string& key) {
  // Counts bytes, not characters, so accented text reaches the limit sooner. The value must
  // already be known to be a string, since get_ref throws a JSON type error otherwise.
  if (v.get_ref<const std::string&>().size() > kMaxStepText)
    throw std::invalid_argument(fmt::format("\"{}\" is longer than {} bytes: {}", key, kMaxStepText, Excerpt(v)));
}
void RequireString(const json& s, const char* key) {
  if (!s.contains(key) || !s[key].is_string() || s[key].get_ref<const std::string&>().empty())
    throw std::invalid_argument(fmt::format("\"{}\" must be a non-empty string", key));
  RequireShort(s[key], key);
}
// An empty array passes, and so do empty strings inside it; just the element type and length are
// checked.
void RequireStringList(const json& v, const std::string& key) {
  if (!v.is_array()) throw std::invalid_argument(fmt::format("\"{}\" must be an array of strings", key));
  for (const auto& e : v) {
    if (!e.is_string()) throw std::invalid_argument(fmt::format("\"{}\" must be an array of strings", key));
    RequireShort(e, key);
  }
}
// Rejects misspelt or misplaced keys instead of ignoring them. The list must include the step's
// own kind key, because that key is part of the object being walked.
void OnlyKeys(const json& s, std::initializer_list<const char*> keys) {
  for (auto it = s.begin(); it != s.end(); ++it) {
    bool allowed = false;
    for (const char* k : keys) allowed = allowed || it.key() == k;
    if (!allowed) throw std::invalid_argument(fmt::format("unknown key {}", ExcerptText(it.key())));
  }
}

// Checks the form of an expectation, not whether it is met. Keys handled by name come first, then
// world expectations, then registered ones, so a registered expectation that reuses an earlier
// name never has its validator called here.
void ValidateExpect(const json& s) {
  OnlyKeys(s, {"expect"});
  const json& e = s["expect"];
  if (!e.is_object() || e.empty()) throw std::invalid_argument("\"expect\" must be a non-empty object");
  static const std::set<std::string> kStateKeys = {
      "Mode",      "CurrentTvDescription", "SelectedModel", "PlacementMode",
      "ArRuntime", "CurrentPartner",       "ShowSalePoints"};
  for (auto it = e.begin(); it != e.end(); ++it) {
    const std::string& k = it.key();
    const json& v = it.value();
    // These four take either one string or an array of strings; the single string is handled here
    // and anything else must pass as a list.
    if (k == "log" || k == "no_log" || k == "platform" || k == "no_platform") {
      if (v.is_string()) {
        RequireShort(v, k);
        continue;
      }
      RequireStringList(v, k);
    } else if (k == "active" || k == "inactive" || k == "loaded" || k == "not_loaded" || k == "exists" ||
               k == "not_exists") {
      RequireStringList(v, k);
    } else if (k == "state") {
      // Just the key names are checked; the expected values may have any JSON type.
      if (!v.is_object()) throw std::invalid_argument("\"state\" must be an object");
      for (auto st = v.begin(); st != v.end(); ++st)
        if (!kStateKeys.count(st.key()))
          throw std::invalid_argument(fmt::format("unknown state key {}", ExcerptText(st.key())));
    } else if (k == "text" || k == "describe") {
      if (!v.is_object())
        throw std::invalid_argument(fmt::format("\"{}\" must be an object of object name to text", k));
      for (auto d = v.begin(); d != v.end(); ++d)
        if (!d.value().is_string())
          throw std::invalid_argument(fmt::format("\"{}\": {} must be a string", k, ExcerptText(d.key())));
        else
          RequireShort(d.value(), k);
    } else if (k == "children") {
      if (!v.is_object())
        throw std::invalid_argument("\"children\" must be an object of object name to a list of names");
      for (auto d = v.begin(); d != v.end(); ++d) RequireStringList(d.value(), "children: " + Excerpt(d.key()));
    } else if (k == "toggle_on" || k == "toggle_off") {
      RequireStringList(v, k);
    } else if (IsWorldExpectation(k)) {
      ValidateWorldExpectation(k, v);
    } else if (const StepValidator* check = StepKinds::Instance().FindExpectation(k)) {
      (*check)(v);
    } else {
      throw std::invalid_argument(fmt::format("unknown expectation {}", ExcerptText(k)));
    }
  }
}

}  // namespace

StepKinds& StepKinds::Instance() {
  // Built on first use, so code that registers kinds during static initialisation finds the
  // built-in ones already there.
  static StepKinds k;
  return k;
}

StepKinds::StepKinds() {
  Add("wait", [](const json& s) {
    OnlyKeys(s, {"wait"});
    RequireNumber(s, "wait", 0, kMaxWaitSeconds);
  });
  Add("frames", [](const json& s) {
    OnlyKeys(s, {"frames"});
    const json& f = s["frames"];
    // The parser stores non-negative integers as unsigned, and comparing them that way keeps
    // values beyond the signed range from turning negative. The signed branch serves the remaining
    // integers, and 3.0 is refused because it is a floating-point value.
    const bool inRange = f.is_number_unsigned()
                             ? f.get<unsigned long long>() <= kMaxStepFrames
                             : f.is_number_integer() && f.get<long long>() >= 0 && f.get<long long>() <= kMaxStepFrames;
    if (!inRange)
      throw std::invalid_argument(
          fmt::format("\"frames\" must be a non-negative integer up to {}, found {}", kMaxStepFrames, Excerpt(f)));
  });
  Add("click", [](const json& s) {
    OnlyKeys(s, {"click"});
    RequireString(s, "click");
  });
  Add("toggle", [](const json& s) {
    OnlyKeys(s, {"toggle", "on"});
    RequireString(s, "toggle");
    if (!s.contains("on") || !s["on"].is_boolean()) throw std::invalid_argument("\"on\" must be true or false");
  });
  Add("type", [](const json& s) {
    OnlyKeys(s, {"type", "text"});
    RequireString(s, "type");
    // Unlike the object name in "type", the text may be empty.
    if (!s.contains("text") || !s["text"].is_string()) throw std::invalid_argument("\"text\" must be a string");
    RequireShort(s["text"], "text");
  });
  Add("key", [](const json& s) {
    OnlyKeys(s, {"key"});
    RequireString(s, "key");
    static const std::set<std::string> kKeys = {"Escape", "Back"};
    if (!kKeys.count(s["key"].get<std::string>()))
      throw std::invalid_argument(fmt::format("unknown key {} (known: Escape, Back)", Excerpt(s["key"])));
  });
  Add("pointer", [](const json& s) {
    OnlyKeys(s, {"pointer", "x", "y"});
    RequireString(s, "pointer");
    const std::string p = s["pointer"].get<std::string>();
    if (p != "down" && p != "move" && p != "up")
      throw std::invalid_argument("\"pointer\" must be \"down\", \"move\" or \"up\"");
    // Negative coordinates are accepted, down to the same limit as positive ones.
    RequireNumber(s, "x", -kMaxPointerCoordinate, kMaxPointerCoordinate);
    RequireNumber(s, "y", -kMaxPointerCoordinate, kMaxPointerCoordinate);
  });
  Add("app", [](const json& s) {
    OnlyKeys(s, {"app"});
    RequireString(s, "app");
    static const std::set<std::string> kApp = {"pause", "resume", "focus", "blur", "quit"};
    if (!kApp.count(s["app"].get<std::string>()))
      throw std::invalid_argument("\"app\" must be one of pause, resume, focus, blur, quit");
  });
  Add("expect", ValidateExpect);
}

const StepValidator* StepKinds::Find(const std::string& kind) const {
  auto it = kinds_.find(kind);
  return it == kinds_.end() ? nullptr : &it->second;
}

const StepValidator* StepKinds::FindExpectation(const std::string& key) const {
  auto it = expectations_.find(key);
  return it == expectations_.end() ? nullptr : &it->second;
}

std::vector<std::string> StepKinds::Names() const {
  std::vector<std::string> out;
  for (const auto& [k, v] : kinds_) out.push_back(k);
  return out;
}

// Decodes a fresh Step on each call, so a caller that needs several fields should keep the result.
// An entry with offset 10 and size 5 is read from bytes 10 to 14. An index past the end throws
// std::out_of_range.
Step StepList::operator[](std::size_t i) const {
  const Entry& e = entries_.at(i);
  const auto first = bytes_.begin() + e.offset;
  return Step{i, kinds_[e.kind], json::from_cbor(first, first + e.size)};
}

void StepList::push_back(const std::string& kind, const json& body) {
  // Each kind name is stored once and entries refer to it by index: adding wait, click, wait gives
  // 0, 1, 0.
  std::uint32_t k = 0;
  while (k < kinds_.size() && kinds_[k] != kind) ++k;
  if (k == kinds_.size()) kinds_.push_back(kind);
  const std::size_t offset = bytes_.size();
  // to_cbor appends to bytes_, so the offset has to be taken before this call and the size worked
  // out after it.
  json::to_cbor(body, bytes_);
  // Once the total fits in 32 bits, the offset and the size do as well, which makes the narrowing
  // casts below lossless.
  if (bytes_.size() > std::numeric_limits<std::uint32_t>::max()) throw ScenarioError("the scenario is too large");
  entries_.push_back(Entry{static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(bytes_.size() - offset), k});
}

// Counts capacity rather than size, so spare room left by growth is included until shrink_to_fit
// releases it.
std::size_t StepList::MemoryBytes() const {
  std::size_t n = bytes_.capacity() + entries_.capacity() * sizeof(Entry) + kinds_.capacity() * sizeof(std::string);
  for (const auto& k : kinds_) n += k.capacity();
  return n;
}

namespace {

void AddStep(Scenario& sc, std::size_t i, const json& s, const std::string& path) {
  if (!s.is_object() || s.empty())
    throw ScenarioError(fmt::format("{}: step {}: a step must be a non-empty object", path, i));
  // The step's kind is the first of its keys that names a known kind.
  std::string kind;
  // A json object iterates its keys in sorted order, not file order. {"wait": 1, "click": "A"} is
  // therefore taken as a click, whose validator then rejects "wait" as an unknown key.
  for (auto it = s.begin(); it != s.end(); ++it)
    if (StepKinds::Instance().Find(it.key())) {
      kind = it.key();
      break;
    }
  if (kind.empty())
    throw ScenarioError(fmt::format("{}: step {}: unknown step {}", path, i, ExcerptText(s.begin().key())));
  try {
    (*StepKinds::Instance().Find(kind))(s);
  } catch (const std::exception& e) {
    // Catches std::exception so that JSON type errors from a validator get the same context as its
    // own messages, for example: a.json: step 3 (wait): "wait" must be a number.
    throw ScenarioError(fmt::format("{}: step {} ({}): {}", path, i, kind, e.what()));
  }
  // The whole object is kept, kind key included, because that key also carries the step's main
  // argument.
  sc.steps.push_back(kind, s);
}

}  // namespace

Scenario ParseScenario(const std::string& text, const std::string& path) {
  Scenario sc;
  sc.path = path;
  // Steps are checked and stored one by one as they are read, so the file is
  // never held whole as a tree.
  const platform::JsonArrayStream stream{"steps", [&](std::size_t i, json&& step) { AddStep(sc, i, step, path); }};
  json doc;
  try {
    // AddStep runs inside this call, so a bad step is reported before a bad top-level setting,
    // wherever the two stand in the file.
    doc = platform::ParseJsonDocument(text, path, stream);
  } catch (const platform::InputFileError& e) {
    throw ScenarioError(e.what());
  }
  // Needed before the loop, since key() throws on iterators that do not belong to an object.
  if (!doc.is_object()) throw ScenarioError(fmt::format("{}: the scenario must be a JSON object", path));
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const std::string& k = it.key();
    if (k == "device") {
      if (!it->is_string() || it->get<std::string>().empty())
        throw ScenarioError(fmt::format("{}: \"device\" must be a non-empty string", path));
      // An empty result means the path is acceptable; otherwise it holds the reason, which goes
      // into the message.
      if (const std::string why = platform::InputPathProblem(it->get_ref<const std::string&>()); !why.empty())
        throw ScenarioError(fmt::format("{}: \"device\": {}: {}", path, why, Excerpt(*it)));
      sc.device = it->get<std::string>();
    } else if (k == "fps") {
      // The range is tested as long long before narrowing to int. 4294967356 would typically
      // narrow to 60 and pass if it were converted first.
      if (!it->is_number_integer() || it->get<long long>() < 1 || it->get<long long>() > 1000)
        throw ScenarioError(fmt::format("{}: \"fps\" must be an integer from 1 to 1000", path));
      sc.fps = it->get<int>();
    } else if (k == "steps") {
      // Looks at the container alone, as the elements have already gone through AddStep.
      if (!it->is_array()) throw ScenarioError(fmt::format("{}: \"steps\" must be an array", path));
    } else if (k == "room") {
      if (!it->is_string() || it->get<std::string>().empty())
        throw ScenarioError(fmt::format("{}: \"room\" must be a non-empty string", path));
      if (const std::string why = platform::InputPathProblem(it->get_ref<const std::string&>()); !why.empty())
        throw ScenarioError(fmt::format("{}: \"room\": {}: {}", path, why, Excerpt(*it)));
      sc.room = it->get<std::string>();
    } else if (k == "description" || k == "comment") {
      // free text for the reader
    } else {
      throw ScenarioError(fmt::format("{}: unknown key {}", path, ExcerptText(k)));
    }
  }
  // The loop sees just the keys that are present, so absence needs its own test. An empty array is
  // accepted and gives a scenario without steps.
  if (!doc.contains("steps")) throw ScenarioError(fmt::format("{}: \"steps\" is missing", path));
  sc.steps.shrink_to_fit();
  return sc;
}

// Rethrows InputFileError as ScenarioError with its text unchanged, so a file that cannot be read
// reaches callers as the same type as a malformed scenario. The path also serves as the prefix of
// the parse messages.
Scenario LoadScenario(const std::string& path) {
  try {
    return ParseScenario(platform::ReadInputFile(path, platform::kScenarioFileLimit), path);
  } catch (const platform::InputFileError& e) {
    throw ScenarioError(e.what());
  }
}

}  // namespace norvane::app
