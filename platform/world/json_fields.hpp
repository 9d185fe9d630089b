#pragma once
// Strict reading of the world's JSON files (rooms, the marker database):
// every field is checked for its kind and range, unknown keys are refused,
// and every error names the field by its path ("walls.front.openings[1].width").
// Files are read and parsed with platform/io/input_file.hpp.
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/engine/math.hpp"

namespace platform::world {

struct FieldError {
  std::string field;  // path of the field; empty: the whole document
  std::string message;
  // The field's path is quoted escaped and cut short: it holds the file's
  // own keys, which may be long or hold line breaks.
  std::string What() const;
};

// The fields of one JSON object, read strictly.
class Fields {
 public:
  Fields(const nlohmann::json& object, std::string path);
  const std::string& Where() const { return path_; }
  std::string Path(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }
  void Only(std::initializer_list<const char*> keys) const;
  bool Has(const char* key) const { return j_.contains(key); }
  const nlohmann::json& Raw(const char* key) const;  // required

  std::string String(const char* key) const;
  // A name: 1-64 letters, digits, '-', '_', ' ' or '.'; no path separators.
  std::string Name(const char* key) const;
  // A plain file name inside the folder of the file being read.
  std::string FileName(const char* key) const;
  double Number(const char* key, double min, double max) const;
  double Number(const char* key, double min, double max, double fallback) const;
  long long Integer(const char* key, long long min, long long max) const;
  bool Bool(const char* key, bool fallback) const;
  engine::Vec3 Vec3(const char* key, float limit) const;
  engine::Vec2 Vec2(const char* key, float limit) const;
  engine::Color Color(const char* key) const;  // [r, g, b] or [r, g, b, a], 0..1
  const nlohmann::json& Array(const char* key, std::size_t minSize, std::size_t maxSize) const;
  const nlohmann::json& Object(const char* key) const;

 private:
  const nlohmann::json& j_;
  std::string path_;
};

}  // namespace platform::world
