/*
 * Reads the fields of one JSON object and throws FieldError, carrying the field's path, at the
 * first value of the wrong kind or range. The typed readers fetch their value through Raw, which
 * refuses a missing key, and the stricter text readers build on the looser ones: FileName on Name,
 * Name on String. For a nested object the caller makes another Fields and passes it the path so
 * far.
 */
#include "platform/world/json_fields.hpp"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "platform/io/input_file.hpp"

namespace platform::world {

std::string FieldError::What() const {
  return field.empty() ? message : platform::ExcerptText(field, 200) + ": " + message;
}

using nlohmann::json;

// Keeps a reference to `object`, not a copy, so the document must outlive this reader.
Fields::Fields(const json& object, std::string path) : j_(object), path_(std::move(path)) {
  if (!j_.is_object()) throw FieldError{path_, "expected an object, found " + platform::Excerpt(j_)};
}

// A listed key that is absent passes here; it is refused when a reader without a fallback asks for
// it.
void Fields::Only(std::initializer_list<const char*> keys) const {
  std::set<std::string> allowed(keys.begin(), keys.end());
  for (auto it = j_.begin(); it != j_.end(); ++it)
    if (!allowed.count(it.key())) throw FieldError{Path(it.key()), "unknown key"};
}

const json& Fields::Raw(const char* key) const {
  if (!j_.contains(key)) throw FieldError{Path(key), "missing"};
  return j_.at(key);
}

std::string Fields::String(const char* key) const {
  const json& v = Raw(key);
  // The kind is tested first, because get<std::string>() on another kind throws the JSON library's
  // own exception, which does not name the field by its path.
  if (!v.is_string() || v.get<std::string>().empty())
    throw FieldError{Path(key), "expected a non-empty string, found " + platform::Excerpt(v)};
  // Counts bytes, so UTF-8 text with accented letters reaches the limit with fewer letters.
  if (v.get<std::string>().size() > 256) throw FieldError{Path(key), "longer than 256 characters"};
  return v.get<std::string>();
}

std::string Fields::Name(const char* key) const {
  const std::string s = String(key);
  // Built once and kept for later calls. The first character must be a letter or digit, which
  // refuses ".hidden" and "-a".
  static const std::regex kName("[A-Za-z0-9][A-Za-z0-9 _.-]{0,63}");
  if (!std::regex_match(s, kName))
    throw FieldError{Path(key),
                     platform::ExcerptText(s) + " is not a plain name (letters, digits, space, '.', '_', '-')"};
  return s;
}

std::string Fields::FileName(const char* key) const {
  const std::string s = Name(key);
  // Two dots in a row are refused wherever they stand, so "a..b" fails although it passes Name.
  if (s.find("..") != std::string::npos)
    throw FieldError{Path(key), platform::ExcerptText(s) + " is not a plain file name"};
  return s;
}

double Fields::Number(const char* key, double min, double max) const {
  const json& v = Raw(key);
  if (!v.is_number() || !std::isfinite(v.get<double>()))
    throw FieldError{Path(key), "expected a number, found " + platform::Excerpt(v)};
  const double d = v.get<double>();
  if (d < min || d > max)
    throw FieldError{Path(key),
                     "expected a number from " + fmt::format("{} to {}", min, max) + ", found " + platform::Excerpt(v)};
  return d;
}

// The fallback is returned without a range check. A key that is present must pass the full check,
// so an explicit null is refused instead of taking the fallback.
double Fields::Number(const char* key, double min, double max, double fallback) const {
  return Has(key) ? Number(key, min, max) : fallback;
}

long long Fields::Integer(const char* key, long long min, long long max) const {
  const json& v = Raw(key);
  // The number must be written as an integer: 3.0 is parsed as a floating-point value and refused.
  if (!v.is_number_integer() || v.get<long long>() < min || v.get<long long>() > max)
    throw FieldError{Path(key), "expected an integer from " + std::to_string(min) + " to " + std::to_string(max) +
                                    ", found " + platform::Excerpt(v)};
  return v.get<long long>();
}

bool Fields::Bool(const char* key, bool fallback) const {
  if (!Has(key)) return fallback;
  const json& v = Raw(key);
  if (!v.is_boolean()) throw FieldError{Path(key), "expected true or false, found " + platform::Excerpt(v)};
  return v.get<bool>();
}

namespace {
// Fills out[0] to out[n - 1], so the caller's array must hold at least n floats. `limit` bounds
// the size of each component, whatever its sign.
void Components(const json& v, const std::string& where, std::size_t n, float limit, float* out) {
  if (!v.is_array() || v.size() != n)
    throw FieldError{where, "expected " + std::to_string(n) + " numbers, found " + platform::Excerpt(v)};
  for (std::size_t i = 0; i < n; ++i) {
    if (!v[i].is_number() || !std::isfinite(v[i].get<double>()) || std::abs(v[i].get<double>()) > limit)
      throw FieldError{where, "expected " + std::to_string(n) + " numbers within +-" + fmt::format("{}", limit) +
                                  ", found " + platform::Excerpt(v)};
    out[i] = v[i].get<float>();
  }
}
}  // namespace

engine::Vec3 Fields::Vec3(const char* key, float limit) const {
  float c[3];
  Components(Raw(key), Path(key), 3, limit, c);
  return {c[0], c[1], c[2]};
}

engine::Vec2 Fields::Vec2(const char* key, float limit) const {
  float c[2];
  Components(Raw(key), Path(key), 2, limit, c);
  return {c[0], c[1]};
}

engine::Color Fields::Color(const char* key) const {
  const json& v = Raw(key);
  // Anything but an array counts as 0 entries and so fails the test below.
  const std::size_t n = v.is_array() ? v.size() : 0;
  if (n != 3 && n != 4)
    throw FieldError{Path(key), "expected [r, g, b] or [r, g, b, a] from 0 to 1, found " + platform::Excerpt(v)};
  // Alpha stays 1 when three numbers are given: [0.2, 0.4, 0.6] becomes (0.2, 0.4, 0.6, 1).
  float c[4] = {1, 1, 1, 1};
  Components(v, Path(key), n, 1.0f, c);
  // Components bounds only the size, so -0.5 gets through it and is refused here.
  for (std::size_t i = 0; i < n; ++i)
    if (c[i] < 0) throw FieldError{Path(key), "expected colour components from 0 to 1, found " + platform::Excerpt(v)};
  return {c[0], c[1], c[2], c[3]};
}

// Checks the count only; the caller checks the kind of each entry as it reads it.
const json& Fields::Array(const char* key, std::size_t minSize, std::size_t maxSize) const {
  const json& v = Raw(key);
  if (!v.is_array() || v.size() < minSize || v.size() > maxSize)
    throw FieldError{Path(key),
                     "expected an array of " + std::to_string(minSize) + " to " + std::to_string(maxSize) + " entries"};
  return v;
}

const json& Fields::Object(const char* key) const {
  const json& v = Raw(key);
  if (!v.is_object()) throw FieldError{Path(key), "expected an object, found " + platform::Excerpt(v)};
  return v;
}

}  // namespace platform::world
