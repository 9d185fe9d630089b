#pragma once
// Loading the catalogue from "catalogue.json" in the assets folder.
//
// A file that breaks what the application relies on (no TV lines, a line
// without sizes, a size without its six buy addresses, a non-positive
// diagonal, an unknown or bad template field...) is refused as a whole with
// one message naming the file, the entry and the field.
#include <memory>
#include <string>
#include <string_view>

#include "core/catalogue.hpp"

namespace norvane {

inline constexpr const char* kCatalogueFileName = "catalogue.json";

struct CatalogueLoadResult {
  std::shared_ptr<const TVConfigs> Catalogue;  // none on error
  std::string Error;                           // empty on success
  explicit operator bool() const { return Catalogue != nullptr; }
};

// `sourceName` names the file in error messages.
CatalogueLoadResult ParseCatalogue(std::string_view json, const std::string& sourceName);
// Reads and parses a file. Missing thumbnails are warned about in the log
// (relative to the file's folder); they do not refuse the catalogue.
CatalogueLoadResult LoadCatalogue(const std::string& path);
// "<assets folder>/catalogue.json".
std::string DefaultCataloguePath();

}  // namespace norvane
