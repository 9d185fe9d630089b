/*
 * Holds the two folder paths in function-local statics with relative defaults; the getters return
 * references, so a later set shows through references already taken.
 */
#include "platform/services/app_paths.hpp"

namespace platform {
namespace {
std::string& Assets() {
  static std::string s = "assets";
  return s;
}
std::string& Data() {
  static std::string s = "data";
  return s;
}
}  // namespace

const std::string& AppPaths::AssetsDir() {
  return Assets();
}
const std::string& AppPaths::DataDir() {
  return Data();
}
void AppPaths::SetAssetsDir(std::string dir) {
  Assets() = std::move(dir);
}
void AppPaths::SetDataDir(std::string dir) {
  Data() = std::move(dir);
}

}  // namespace platform
