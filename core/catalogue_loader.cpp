#include "core/catalogue_loader.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "core/tv_template.hpp"
#include "platform/engine/log.hpp"
#include "platform/services/app_paths.hpp"

namespace norvane {
namespace {

using nlohmann::json;

constexpr int kMaxDiagonal = 300;
constexpr std::size_t kMaxAddressLength = 2048;
constexpr std::size_t kMaxNameLength = 200;

struct LoadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Where in the file we are, for messages: `TVs[2] "Vista 55": AvailableModels[0]: Links`.
class Where {
 public:
  Where() = default;
  Where Then(const std::string& part) const {
    Where w = *this;
    w.path_ += (w.path_.empty() ? "" : ": ") + part;
    return w;
  }
  Where Field(const std::string& field) const {
    Where w = *this;
    w.path_ += (w.path_.empty() ? "" : ": ") + field;
    return w;
  }
  [[noreturn]] void Fail(const std::string& what) const { throw LoadError(path_ + ": " + what); }

 private:
  std::string path_;
};

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s.substr(0, 60)) out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
  return out + (s.size() > 60 ? "...\"" : "\"");
}

void CheckKeys(const json& obj, const std::set<std::string>& known, const Where& at) {
  for (const auto& [key, value] : obj.items())
    if (!known.count(key)) at.Field(key).Fail("unknown field");
}

const json& Member(const json& obj, const char* key, const Where& at) {
  auto it = obj.find(key);
  if (it == obj.end()) at.Field(key).Fail("missing");
  return *it;
}

bool HasControlCharacters(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

std::string Text(const json& obj, const char* key, const Where& at, bool required = true) {
  auto it = obj.find(key);
  if (it == obj.end()) {
    if (required) at.Field(key).Fail("missing");
    return {};
  }
  if (!it->is_string()) at.Field(key).Fail("expected a string");
  std::string s = it->get<std::string>();
  if (required && s.empty()) at.Field(key).Fail("empty");
  if (HasControlCharacters(s)) at.Field(key).Fail("contains control characters");
  return s;
}

float Length(const json& obj, const char* key, const Where& at, float fallback, bool allowZero = false) {
  auto it = obj.find(key);
  if (it == obj.end()) return fallback;
  if (!it->is_number()) at.Field(key).Fail("expected a number of metres");
  const double v = it->get<double>();
  if (!std::isfinite(v) || v < 0 || (!allowZero && v == 0) || v > 10)
    at.Field(key).Fail(std::string("expected a length in metres ") + (allowZero ? "from 0" : "above 0") +
                       " up to 10, found " + it->dump());
  return static_cast<float>(v);
}

bool SafeTemplateName(const std::string& s) {
  if (s.empty() || s.size() > kMaxNameLength) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

bool SafeRelativePath(const std::string& s) {
  if (s.empty() || s.size() > kMaxNameLength || s.front() == '/' || s.find('\\') != std::string::npos) return false;
  for (const auto& part : std::filesystem::path(s))
    if (part == "..") return false;
  return true;
}

// An https address without spaces or control characters and with a host.
bool SafeAddress(const std::string& s) {
  static const std::string kScheme = "https://";
  if (s.size() > kMaxAddressLength || s.compare(0, kScheme.size(), kScheme) != 0) return false;
  for (unsigned char c : s)
    if (c <= 0x20 || c == 0x7f || c == '"' || c == '<' || c == '>' || c == '\\') return false;
  const std::size_t hostEnd = s.find_first_of("/?#", kScheme.size());
  const std::string host = s.substr(kScheme.size(), hostEnd - kScheme.size());
  return !host.empty() && host.find('@') == std::string::npos;
}

TVTemplateData ParseTemplate(const json& j, const Where& at) {
  if (!j.is_object()) at.Fail("expected an object");
  CheckKeys(j, {"Name", "Bezel", "Depth", "Vesa", "Leg", "WallShadow"}, at);
  TVTemplateData t;
  t.Name = Text(j, "Name", at);
  if (!SafeTemplateName(t.Name))
    at.Field("Name").Fail("expected letters, digits, '_', '-' or '.', found " + Quoted(t.Name));
  t.Bezel = Length(j, "Bezel", at, t.Bezel, true);
  t.Depth = Length(j, "Depth", at, t.Depth);
  if (auto it = j.find("Vesa"); it != j.end()) {
    const Where v = at.Field("Vesa");
    if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number_integer() || !(*it)[1].is_number_integer())
      v.Fail("expected [width, height] in millimetres");
    for (int i = 0; i < 2; ++i) {
      const auto mm = (*it)[i].get<long long>();
      if (mm <= 0 || mm > 2000) v.Fail("expected millimetres from 1 to 2000, found " + std::to_string(mm));
      t.Vesa[i] = static_cast<int>(mm);
    }
  }
  if (auto it = j.find("Leg"); it != j.end()) {
    const Where l = at.Field("Leg");
    if (!it->is_object()) l.Fail("expected an object");
    CheckKeys(*it, {"Type", "Height", "Width", "Depth", "Spread"}, l);
    const std::string type = Text(*it, "Type", l);
    if (type == "Pedestal") {
      t.Stand.Type = TVTemplateData::LegType::Pedestal;
    } else if (type == "Feet") {
      t.Stand.Type = TVTemplateData::LegType::Feet;
    } else {
      l.Field("Type").Fail("expected \"Pedestal\" or \"Feet\", found " + Quoted(type));
    }
    t.Stand.Height = Length(*it, "Height", l, t.Stand.Height, true);
    t.Stand.Width = Length(*it, "Width", l, t.Stand.Width);
    t.Stand.Depth = Length(*it, "Depth", l, t.Stand.Depth);
    t.Stand.Spread = Length(*it, "Spread", l, 0, true);
    if (t.Stand.Type == TVTemplateData::LegType::Feet && t.Stand.Spread <= 0)
      l.Field("Spread").Fail("feet need a distance above 0 between them");
  }
  if (auto it = j.find("WallShadow"); it != j.end()) {
    const Where w = at.Field("WallShadow");
    if (!it->is_object()) w.Fail("expected an object");
    CheckKeys(*it, {"Margin"}, w);
    t.WallShadowMargin = Length(*it, "Margin", w, t.WallShadowMargin, true);
  }
  return t;
}

TVModel ParseModel(const json& j, const Where& at) {
  if (!j.is_object()) at.Fail("expected an object");
  CheckKeys(j, {"Diagonal", "Links", "Template"}, at);
  TVModel m;
  const json& diag = Member(j, "Diagonal", at);
  if (!diag.is_number_integer()) at.Field("Diagonal").Fail("expected a whole number of inches, found " + diag.dump());
  const auto inches = diag.get<long long>();
  if (inches <= 0 || inches > kMaxDiagonal)
    at.Field("Diagonal").Fail("expected inches from 1 to " + std::to_string(kMaxDiagonal) + ", found " + diag.dump());
  m.Diagonal = static_cast<std::int32_t>(inches);

  const json& links = Member(j, "Links", at);
  const Where l = at.Field("Links");
  if (!links.is_array()) l.Fail("expected an array of " + std::to_string(kLinkCount) + " addresses");
  if (links.size() != kLinkCount)
    l.Fail("expected " + std::to_string(kLinkCount) + " addresses (one per partner, 0 the maker's shop .. 5 Estrona)" +
           ", found " + std::to_string(links.size()));
  for (std::size_t i = 0; i < kLinkCount; ++i) {
    const Where li = at.Field("Links[" + std::to_string(i) + "] (" + ToString(static_cast<PartnerID>(i)) + ")");
    if (!links[i].is_string()) li.Fail("expected a string");
    const std::string address = links[i].get<std::string>();
    if (!SafeAddress(address)) li.Fail("expected an https address without spaces, found " + Quoted(address));
    m.Links[i] = address;
  }

  m.Template = ParseTemplate(Member(j, "Template", at), at.Field("Template"));
  m.Prefab = BuildTVTemplate(m.Diagonal, m.Template);
  return m;
}

TVDescription ParseLine(const json& j, const Where& base) {
  if (!j.is_object()) base.Fail("expected an object");
  TVDescription d;
  d.Name = Text(j, "Name", base);
  const Where at = base.Then(Quoted(d.Name));
  if (d.Name.size() > kMaxNameLength) at.Field("Name").Fail("longer than " + std::to_string(kMaxNameLength));
  CheckKeys(j, {"Name", "AvailableModels", "PreviewSprite", "Category", "SalePoints"}, at);

  const json& cat = Member(j, "Category", at);
  if (cat.is_number_integer()) {
    // Values outside the named ones are kept: the browser's filters leave them alone.
    const auto v = cat.get<long long>();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
      at.Field("Category").Fail("out of the 32-bit range");
    d.Category = static_cast<TVCategory>(v);
  } else if (cat.is_string()) {
    if (!FromString(cat.get<std::string>(), d.Category))
      at.Field("Category").Fail("unknown category " + Quoted(cat.get<std::string>()));
  } else {
    at.Field("Category").Fail("expected a category name or number");
  }

  d.PreviewSprite = Text(j, "PreviewSprite", at);
  if (!SafeRelativePath(d.PreviewSprite))
    at.Field("PreviewSprite").Fail("expected a file name inside the assets folder, found " + Quoted(d.PreviewSprite));

  if (auto it = j.find("SalePoints"); it != j.end()) {
    if (!it->is_array()) at.Field("SalePoints").Fail("expected an array of strings");
    for (std::size_t i = 0; i < it->size(); ++i) {
      const Where s = at.Field("SalePoints[" + std::to_string(i) + "]");
      if (!(*it)[i].is_string()) s.Fail("expected a string");
      d.SalePoints.push_back((*it)[i].get<std::string>());
    }
  }

  const json& models = Member(j, "AvailableModels", at);
  if (!models.is_array()) at.Field("AvailableModels").Fail("expected an array");
  if (models.empty()) at.Field("AvailableModels").Fail("empty: a TV line needs at least one size");
  for (std::size_t i = 0; i < models.size(); ++i)
    d.AvailableModels.push_back(ParseModel(models[i], at.Field("AvailableModels[" + std::to_string(i) + "]")));
  return d;
}

}  // namespace

CatalogueLoadResult ParseCatalogue(std::string_view text, const std::string& sourceName) {
  CatalogueLoadResult r;
  json root;
  try {
    root = json::parse(text);
  } catch (const json::exception& e) {
    r.Error = sourceName + ": not valid JSON: " + e.what();
    return r;
  }
  try {
    const Where at;
    if (!root.is_object()) throw LoadError("expected an object with \"TVs\"");
    CheckKeys(root, {"TVs"}, at);
    const json& tvs = Member(root, "TVs", at);
    if (!tvs.is_array()) at.Field("TVs").Fail("expected an array");
    if (tvs.empty()) at.Field("TVs").Fail("empty: the catalogue needs at least one TV line");
    auto cfg = std::make_shared<TVConfigs>();
    std::set<std::string> names;
    for (std::size_t i = 0; i < tvs.size(); ++i) {
      const Where w = at.Field("TVs[" + std::to_string(i) + "]");
      TVDescription d = ParseLine(tvs[i], w);
      if (!names.insert(d.Name).second)
        w.Field("Name").Fail(Quoted(d.Name) + " is used by an earlier line (lines are found by name)");
      cfg->TVs.push_back(std::move(d));
    }
    r.Catalogue = std::move(cfg);
  } catch (const LoadError& e) {
    r.Error = sourceName + ": " + e.what();
  } catch (const json::exception& e) {
    r.Error = sourceName + ": " + e.what();
  }
  return r;
}

CatalogueLoadResult LoadCatalogue(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    CatalogueLoadResult r;
    r.Error = path + ": cannot be read";
    return r;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  CatalogueLoadResult r = ParseCatalogue(ss.str(), path);
  if (r) {
    const auto folder = std::filesystem::path(path).parent_path();
    for (std::size_t i = 0; i < r.Catalogue->TVs.size(); ++i) {
      const auto& d = r.Catalogue->TVs[i];
      std::error_code ec;
      if (!std::filesystem::is_regular_file(folder / d.PreviewSprite, ec))
        engine::Log::Warning(path + ": TVs[" + std::to_string(i) + "] " + Quoted(d.Name) + ": PreviewSprite: no file " +
                             d.PreviewSprite);
    }
  }
  return r;
}

std::string DefaultCataloguePath() {
  return (std::filesystem::path(platform::AppPaths::AssetsDir()) / kCatalogueFileName).string();
}

}  // namespace norvane
