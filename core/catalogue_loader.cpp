/*
 * Reads the TV catalogue from JSON and builds checked records, stopping at the first mistake with
 * a message that says where it is. LoadCatalogue reads the file and hands its text to
 * ParseCatalogue, which receives the lines one by one and passes each through ParseLine,
 * ParseModel and ParseTemplate. A Where travels down with them to record the position, and its
 * Fail throws a LoadError that ParseCatalogue turns into the result's Error. The caller thus gets
 * either a whole catalogue or an error text, while a missing preview picture only causes a
 * warning.
 */
#include "core/catalogue_loader.hpp"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "core/tv_template.hpp"
#include "platform/engine/log.hpp"
#include "platform/io/input_file.hpp"
#include "platform/services/app_paths.hpp"

namespace norvane {
namespace {

using nlohmann::json;
using platform::Excerpt;
using platform::ExcerptText;

constexpr int kMaxDiagonal = 300;
constexpr std::size_t kMaxAddressLength = 2048;
// The length limits count bytes, not letters: 200 bytes hold 100 Cyrillic letters in UTF-8. This
// one applies to line names, template names and preview paths.
constexpr std::size_t kMaxNameLength = 200;
constexpr std::size_t kMaxSalePointLength = 1000;
// A tenth of a millimetre: anything shorter is a slip (or becomes 0 as a float).
constexpr double kMinLength = 1e-4;

// Carries the position and the reason but not the source name, which ParseCatalogue puts in front
// when it catches the error.
struct LoadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Where in the file we are, for messages: `TVs[2]: "Vista 55": AvailableModels[0]: Links[1] (Ardena)`.
// A chain of parts on the stack, turned into text only when something fails:
// loading a good file builds no message text at all.
class Where {
 public:
  Where() = default;
  // The new part keeps a pointer to this one, and Named and Key also point at the caller's string.
  // Both must outlive it: at.Field(key).Fail(...) is fine within one statement, but storing a part
  // whose parent was a temporary would leave a dangling pointer.
  Where Field(const char* field) const { return Where(this, Kind::Field, field, 0, nullptr); }
  Where Item(const char* list, std::size_t index) const { return Where(this, Kind::Item, list, index, nullptr); }
  Where Link(std::size_t index) const { return Where(this, Kind::Link, "Links", index, nullptr); }
  Where Named(const std::string& name) const { return Where(this, Kind::Name, nullptr, 0, &name); }
  // A field named by a key read from the file.
  Where Key(const std::string& key) const { return Where(this, Kind::Key, nullptr, 0, &key); }

  [[noreturn]] void Fail(const std::string& what) const { throw LoadError(Text() + ": " + what); }

  std::string Text() const {
    // Recursion reaches the root first, so the parts come out from the outermost to the innermost.
    // The root adds nothing, which is why an empty head gets no ": " after it.
    std::string head = parent_ ? parent_->Text() : std::string();
    std::string part;
    switch (kind_) {
      case Kind::Root:
        return head;
      case Kind::Field:
        part = field_;
        break;
      case Kind::Item:
        part = std::string(field_) + "[" + std::to_string(index_) + "]";
        break;
      case Kind::Link:
        // The position in Links is the PartnerID value, so index 1 is shown as "Links[1]
        // (Ardena)".
        part = "Links[" + std::to_string(index_) + "] (" + ToString(static_cast<PartnerID>(index_)) + ")";
        break;
      case Kind::Name:
        part = ExcerptText(*text_, 60);
        break;
      case Kind::Key: {
        // A key of up to 60 letters, digits and underscores is shown bare like the known field
        // names; anything else from the file goes through ExcerptText.
        bool plain = !text_->empty() && text_->size() <= 60;
        for (unsigned char c : *text_) plain = plain && (std::isalnum(c) || c == '_');
        part = plain ? *text_ : ExcerptText(*text_, 60);
        break;
      }
    }
    return head.empty() ? part : head + ": " + part;
  }

 private:
  enum class Kind { Root, Field, Item, Link, Name, Key };
  Where(const Where* parent, Kind kind, const char* field, std::size_t index, const std::string* text)
      : parent_(parent), kind_(kind), field_(field), index_(index), text_(text) {}
  const Where* parent_ = nullptr;
  Kind kind_ = Kind::Root;
  const char* field_ = nullptr;
  std::size_t index_ = 0;
  const std::string* text_ = nullptr;
};

using KeySet = std::span<const std::string_view>;
// These lists and the parsers must change together: a field that a parser reads but its list lacks
// is refused by CheckKeys as unknown.
constexpr std::string_view kRootKeys[] = {"TVs"};
constexpr std::string_view kLineKeys[] = {"Name", "AvailableModels", "PreviewSprite", "Category", "SalePoints"};
constexpr std::string_view kModelKeys[] = {"Diagonal", "Links", "Template"};
constexpr std::string_view kTemplateKeys[] = {"Name", "Bezel", "Depth", "Vesa", "Leg", "WallShadow", "TurningScreen"};
constexpr std::string_view kLegKeys[] = {"Type", "Height", "Width", "Depth", "Spread"};
constexpr std::string_view kShadowKeys[] = {"Margin"};

// Refusing unknown keys catches misspelt optional fields: "Bezzel" would otherwise be ignored and
// the default bezel used without a word. The callers check that obj is an object first, because
// it.key() throws on other types.
void CheckKeys(const json& obj, KeySet known, const Where& at) {
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    bool found = false;
    for (std::string_view k : known) found = found || k == it.key();
    if (!found) at.Key(it.key()).Fail("unknown field");
  }
}

// The result refers into obj and is valid only while obj lives.
const json& Member(const json& obj, const char* key, const Where& at) {
  auto it = obj.find(key);
  if (it == obj.end()) at.Field(key).Fail("missing");
  return *it;
}

// Control characters (C0, DEL, C1) and the bidirectional controls (marks,
// embeddings, overrides, isolates) that can make a text or an address read
// differently from what it is.
bool HasControlCharacters(std::string_view s) {
  // Works on UTF-8 bytes, testing the length before it looks past a lead byte. U+202E is E2 80 AE
  // and is caught by the 0xAA..0xAE range, while the dash U+2014, E2 80 94, passes. Tabs and line
  // breaks are below 0x20 and are refused too.
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) return true;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F) return true;  // U+0080..9F
    if (c == 0xD8 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x9C) return true;  // U+061C
    if (c == 0xE2 && i + 2 < s.size()) {
      const auto b1 = static_cast<unsigned char>(s[i + 1]), b2 = static_cast<unsigned char>(s[i + 2]);
      if (b1 == 0x80 && (b2 == 0x8E || b2 == 0x8F || (b2 >= 0xAA && b2 <= 0xAE))) return true;  // U+200E/F, 202A..E
      if (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9) return true;                                  // U+2066..9
    }
  }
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

// A whole number, whichever JSON integer type holds it.
bool WholeNumber(const json& v, long long& out) {
  // The unsigned case must come first, because is_number_integer is also true for unsigned values
  // and a number above the long long maximum would wrap to a negative one. 55.0 is stored as a
  // floating-point number and is not accepted as whole.
  if (v.is_number_unsigned()) {
    if (v.get<unsigned long long>() > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
      return false;
    out = static_cast<long long>(v.get<unsigned long long>());
    return true;
  }
  if (!v.is_number_integer()) return false;
  out = v.get<long long>();
  return true;
}

// The fallback is used only when the key is absent; a null or a string under the key is an error.
// The limit of 10 catches other units, such as a height of 80 meant as millimetres. With allowZero
// exactly 0 passes, but 0.00005 still fails.
float Length(const json& obj, const char* key, const Where& at, float fallback, bool allowZero = false) {
  auto it = obj.find(key);
  if (it == obj.end()) return fallback;
  if (!it->is_number()) at.Field(key).Fail("expected a number of metres");
  const double v = it->get<double>();
  const bool ok = std::isfinite(v) && v <= 10 && ((allowZero && v == 0) || v >= kMinLength);
  if (!ok)
    at.Field(key).Fail(std::string("expected a length in metres ") + (allowZero ? "of 0 or " : "") +
                       "from 0.0001 up to 10, found " + Excerpt(*it));
  return static_cast<float>(v);
}

bool SafeTemplateName(const std::string& s) {
  if (s.empty() || s.size() > kMaxNameLength) return false;
  // The cast to unsigned char is needed because isalnum is undefined for negative values, which
  // bytes above 0x7F are where char is signed.
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

// "C:a.png" and "//host/a.png" count as addresses. "img/a:b.png" does not, because the slash
// before the colon cannot be part of a scheme.
bool LooksLikeAddress(const std::string& s) {
  if (s.rfind("//", 0) == 0) return true;
  const std::size_t colon = s.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  // "scheme:" with a scheme of letters, digits, '+', '-', '.' (a drive letter counts too).
  for (std::size_t i = 0; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.')) return false;
  }
  return true;
}

// Backslashes are refused because Windows reads them as separators and other systems as part of a
// name. The ".." test compares whole path parts, so "a..b.png" passes and "img/../a.png" fails.
bool SafeRelativePath(const std::string& s) {
  if (s.empty() || s.size() > kMaxNameLength || s.front() == '/' || s.find('\\') != std::string::npos) return false;
  if (LooksLikeAddress(s) || HasControlCharacters(s)) return false;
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
  if (HasControlCharacters(s)) return false;
  const std::size_t hostEnd = s.find_first_of("/?#", kScheme.size());
  // Without a '/', '?' or '#' hostEnd is npos, and the count is still large enough for substr to
  // take the rest of the text.
  const std::string host = s.substr(kScheme.size(), hostEnd - kScheme.size());
  // In an address the text before '@' is user information and the real host follows it, so what
  // looks like the host could be something else. An '@' later in the path is allowed.
  return !host.empty() && host.find('@') == std::string::npos;
}

TVTemplateData ParseTemplate(const json& j, const Where& at) {
  if (!j.is_object()) at.Fail("expected an object");
  CheckKeys(j, kTemplateKeys, at);
  // Starts from the defaults in TVTemplateData, and each optional length passes its current value
  // as the fallback. An object with only a Name is therefore complete: bezel 0.01, a 200 x 200
  // hole pattern and a pedestal stand.
  TVTemplateData t;
  t.Name = Text(j, "Name", at);
  if (!SafeTemplateName(t.Name))
    at.Field("Name").Fail("expected letters, digits, '_', '-' or '.', found " + ExcerptText(t.Name));
  t.Bezel = Length(j, "Bezel", at, t.Bezel, true);
  t.Depth = Length(j, "Depth", at, t.Depth);
  if (auto it = j.find("Vesa"); it != j.end()) {
    const Where v = at.Field("Vesa");
    if (!it->is_array() || it->size() != 2) v.Fail("expected [width, height] in millimetres");
    for (std::size_t i = 0; i < 2; ++i) {
      long long mm = 0;
      // The order matters: mm is compared only once WholeNumber has filled it, and the range check
      // comes before the cast to int.
      if (!WholeNumber((*it)[i], mm) || mm <= 0 || mm > 2000)
        v.Fail("expected whole millimetres from 1 to 2000, found " + Excerpt((*it)[i]));
      t.Vesa[i] = static_cast<int>(mm);
    }
  }
  if (auto it = j.find("Leg"); it != j.end()) {
    const Where l = at.Field("Leg");
    if (!it->is_object()) l.Fail("expected an object");
    CheckKeys(*it, kLegKeys, l);
    // Leg may be left out, but once it is present its Type is required.
    const std::string type = Text(*it, "Type", l);
    if (type == "Pedestal") {
      t.Stand.Type = TVTemplateData::LegType::Pedestal;
    } else if (type == "Feet") {
      t.Stand.Type = TVTemplateData::LegType::Feet;
    } else {
      l.Field("Type").Fail("expected \"Pedestal\" or \"Feet\", found " + ExcerptText(type));
    }
    t.Stand.Height = Length(*it, "Height", l, t.Stand.Height, true);
    t.Stand.Width = Length(*it, "Width", l, t.Stand.Width);
    t.Stand.Depth = Length(*it, "Depth", l, t.Stand.Depth);
    // Spread falls back to 0, which a pedestal may keep. For feet the check below then refuses it,
    // so they must state their distance.
    t.Stand.Spread = Length(*it, "Spread", l, 0, true);
    if (t.Stand.Type == TVTemplateData::LegType::Feet && t.Stand.Spread <= 0)
      l.Field("Spread").Fail("feet need a distance above 0 between them");
  }
  if (auto it = j.find("WallShadow"); it != j.end()) {
    const Where w = at.Field("WallShadow");
    if (!it->is_object()) w.Fail("expected an object");
    CheckKeys(*it, kShadowKeys, w);
    t.WallShadowMargin = Length(*it, "Margin", w, t.WallShadowMargin, true);
  }
  if (auto it = j.find("TurningScreen"); it != j.end()) {
    if (!it->is_boolean()) at.Field("TurningScreen").Fail("expected true or false, found " + Excerpt(*it));
    t.TurningScreen = it->get<bool>();
  }
  return t;
}

TVModel ParseModel(const json& j, const Where& at) {
  if (!j.is_object()) at.Fail("expected an object");
  CheckKeys(j, kModelKeys, at);
  TVModel m;
  const json& diag = Member(j, "Diagonal", at);
  long long inches = 0;
  if (!WholeNumber(diag, inches))
    at.Field("Diagonal").Fail("expected a whole number of inches, found " + Excerpt(diag));
  // The range check comes before the narrowing below, so the cast to 32 bits cannot change the
  // number.
  if (inches <= 0 || inches > kMaxDiagonal)
    at.Field("Diagonal").Fail("expected inches from 1 to " + std::to_string(kMaxDiagonal) + ", found " + Excerpt(diag));
  m.Diagonal = static_cast<std::int32_t>(inches);

  const json& links = Member(j, "Links", at);
  const Where l = at.Field("Links");
  if (!links.is_array()) l.Fail("expected an array of " + std::to_string(kLinkCount) + " addresses");
  // The count must be exact because each position stands for a partner. NorvaneAR_Markerless,
  // value 6, has no place in the list.
  if (links.size() != kLinkCount)
    l.Fail("expected " + std::to_string(kLinkCount) + " addresses (one per partner, 0 the maker's shop .. 5 Estrona)" +
           ", found " + std::to_string(links.size()));
  for (std::size_t i = 0; i < kLinkCount; ++i) {
    if (!links[i].is_string()) at.Link(i).Fail("expected a string");
    // get_ref avoids a copy but throws on a value that is not a string. The check above comes
    // first so that the message names the link.
    const std::string& address = links[i].get_ref<const std::string&>();
    if (!SafeAddress(address))
      at.Link(i).Fail("expected an https address without spaces or control characters, found " + ExcerptText(address));
    m.Links[i] = address;
  }

  const Where t = at.Field("Template");
  m.Template = ParseTemplate(Member(j, "Template", at), t);
  // Built last, since it needs both the diagonal and the finished template; m.Template keeps the
  // data it was built from.
  m.Prefab = BuildTVTemplate(m.Diagonal, m.Template);
  return m;
}

TVDescription ParseLine(const json& j, const Where& base) {
  if (!j.is_object()) base.Fail("expected an object");
  TVDescription d;
  // The name is read before anything else so that later messages can quote it. Only errors in
  // reading the name itself are reported with the index alone.
  d.Name = Text(j, "Name", base);
  const Where at = base.Named(d.Name);
  if (d.Name.size() > kMaxNameLength) at.Field("Name").Fail("longer than " + std::to_string(kMaxNameLength));
  CheckKeys(j, kLineKeys, at);

  // A category may be a number or a name. The number 9 is kept although it has no name, while the
  // string "9" is refused, because strings must match a known name exactly.
  const json& cat = Member(j, "Category", at);
  long long category = 0;
  if (WholeNumber(cat, category)) {
    // Values outside the named ones are kept: the browser's filters leave them alone.
    if (category < std::numeric_limits<std::int32_t>::min() || category > std::numeric_limits<std::int32_t>::max())
      at.Field("Category").Fail("out of the 32-bit range");
    d.Category = static_cast<TVCategory>(category);
  } else if (cat.is_string()) {
    if (!FromString(cat.get_ref<const std::string&>(), d.Category))
      at.Field("Category").Fail("unknown category " + Excerpt(cat));
  } else {
    at.Field("Category").Fail("expected a category name or number, found " + Excerpt(cat));
  }

  d.PreviewSprite = Text(j, "PreviewSprite", at);
  if (!SafeRelativePath(d.PreviewSprite))
    at.Field("PreviewSprite")
        .Fail("expected a file name inside the assets folder (not an address), found " + ExcerptText(d.PreviewSprite));

  // Optional: without it the line has no sale points. Their text may be empty but may not contain
  // line breaks.
  if (auto it = j.find("SalePoints"); it != j.end()) {
    if (!it->is_array()) at.Field("SalePoints").Fail("expected an array of strings");
    d.SalePoints.reserve(it->size());
    for (std::size_t i = 0; i < it->size(); ++i) {
      const json& point = (*it)[i];
      if (!point.is_string()) at.Item("SalePoints", i).Fail("expected a string");
      const std::string& text = point.get_ref<const std::string&>();
      if (text.size() > kMaxSalePointLength)
        at.Item("SalePoints", i).Fail("longer than " + std::to_string(kMaxSalePointLength));
      if (HasControlCharacters(text))
        at.Item("SalePoints", i).Fail("contains control characters, found " + ExcerptText(text));
      d.SalePoints.push_back(text);
    }
  }

  const json& models = Member(j, "AvailableModels", at);
  if (!models.is_array()) at.Field("AvailableModels").Fail("expected an array");
  if (models.empty()) at.Field("AvailableModels").Fail("empty: a TV line needs at least one size");
  d.AvailableModels.reserve(models.size());
  for (std::size_t i = 0; i < models.size(); ++i) {
    const Where mi = at.Item("AvailableModels", i);
    // Only earlier sizes are in d.AvailableModels at this point, so the new one is not compared
    // with itself. For 55, 65, 55 the error names AvailableModels[2].
    TVModel m = ParseModel(models[i], mi);
    // The diagonal picks the size within a line (the model panel, the
    // screenshots): two sizes with one diagonal could not be told apart.
    for (const TVModel& earlier : d.AvailableModels)
      if (earlier.Diagonal == m.Diagonal)
        mi.Field("Diagonal").Fail(std::to_string(m.Diagonal) + " is already a size of this line");
    d.AvailableModels.push_back(std::move(m));
  }
  return d;
}

}  // namespace

CatalogueLoadResult ParseCatalogue(std::string_view text, const std::string& sourceName) {
  CatalogueLoadResult r;
  try {
    const Where at;
    auto cfg = std::make_shared<TVConfigs>();
    std::set<std::string, std::less<>> names;
    // Each TV line is checked and turned into records as soon as it has been
    // read, so the whole file is never held as a tree.
    const platform::JsonArrayStream lines{
        "TVs", [&](std::size_t i, json&& line) {
          // Runs from inside ParseJsonDocument, once for each item of "TVs". It uses at, cfg and
          // names by reference, so they are declared before the stream.
          const Where w = at.Item("TVs", i);
          TVDescription d = ParseLine(line, w);
          // The set takes its own copy of the name, so moving d afterwards does not disturb it.
          if (!names.insert(d.Name).second)
            w.Field("Name").Fail(ExcerptText(d.Name) + " is used by an earlier line (lines are found by name)");
          cfg->TVs.push_back(std::move(d));
        }};
    const json root = platform::ParseJsonDocument(text, sourceName, lines);
    // Thrown directly because the root has no position text: at.Fail would give a message starting
    // with ": ".
    if (!root.is_object()) throw LoadError("expected an object with \"TVs\"");
    CheckKeys(root, kRootKeys, at);
    const json& tvs = Member(root, "TVs", at);
    if (!tvs.is_array()) at.Field("TVs").Fail("expected an array");
    // The lines are counted in cfg, where the callback put them, and not in the array of the
    // returned document.
    if (cfg->TVs.empty()) at.Field("TVs").Fail("empty: the catalogue needs at least one TV line");
    // The catalogue is handed over only after the last check, so a file that fails in its final
    // line leaves no partial catalogue in the result.
    r.Catalogue = std::move(cfg);
  } catch (const platform::InputFileError& e) {
    // This message is used as it stands; the other two get the source name in front. Exceptions of
    // other kinds, such as running out of memory, pass on to the caller.
    r.Error = e.what();
  } catch (const LoadError& e) {
    r.Error = sourceName + ": " + e.what();
  } catch (const json::exception& e) {
    r.Error = sourceName + ": " + e.what();
  }
  return r;
}

CatalogueLoadResult LoadCatalogue(const std::string& path) {
  CatalogueLoadResult r;
  std::string text;
  try {
    text = platform::ReadInputFile(path, platform::kCatalogueFileLimit);
  } catch (const platform::InputFileError& e) {
    r.Error = e.what();
    return r;
  }
  r = ParseCatalogue(text, path);
  if (r) {
    // Preview paths are relative to the catalogue's own folder: "assets/list.json" with
    // "img/a.png" looks for "assets/img/a.png". A bare file name has an empty parent path, so the
    // working directory is used.
    const auto folder = std::filesystem::path(path).parent_path();
    for (std::size_t i = 0; i < r.Catalogue->TVs.size(); ++i) {
      const auto& d = r.Catalogue->TVs[i];
      std::error_code ec;
      // The error_code overload reports trouble as false instead of throwing, so a folder that
      // cannot be read leads to the same warning as a missing file and the catalogue still loads.
      if (!std::filesystem::is_regular_file(folder / d.PreviewSprite, ec))
        engine::Log::Warning(path + ": TVs[" + std::to_string(i) + "] " + ExcerptText(d.Name) +
                             ": PreviewSprite: no file " + d.PreviewSprite);
    }
  }
  return r;
}

std::string DefaultCataloguePath() {
  // Only joins the path; whether the file exists shows when LoadCatalogue reads it.
  return (std::filesystem::path(platform::AppPaths::AssetsDir()) / kCatalogueFileName).string();
}

}  // namespace norvane
