#pragma once
// The application's folders: the read-only data folder (assets) and the
// writable data folder (databases, saved files).
#include <string>

namespace platform {

class AppPaths {
 public:
  static const std::string& AssetsDir();
  static const std::string& DataDir();
  static void SetAssetsDir(std::string dir);
  static void SetDataDir(std::string dir);
};

}  // namespace platform
