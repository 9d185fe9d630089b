#pragma once
// The marker engine's target database: one entry per printed marker, read
// from <assets>/markers/markers.json. Each entry names its image (a PNG next
// to the file), its printed width and height in metres, and the fiducial
// tag the print carries.
#include <string>
#include <vector>

#include "platform/world/room.hpp"

namespace platform {

struct MarkerTarget {
  std::string name;       // target name, as image targets ask for it
  std::string image;      // PNG file name, relative to the database folder
  std::string imagePath;  // resolved path
  float width = 0;        // metres
  float height = 0;       // metres
  int tag = -1;           // fiducial id in the tag family
  int pixelWidth = 0, pixelHeight = 0;
};

struct MarkerDatabase {
  std::string source;
  std::string family;  // fiducial tag family, "tag36h11"
  std::vector<MarkerTarget> targets;
  const MarkerTarget* Find(const std::string& name) const;
};

struct MarkerDatabaseResult {
  MarkerDatabase Database;
  std::string Error;  // "<file>: <field>: <reason>"; empty on success
  explicit operator bool() const { return Error.empty(); }
};

// Strict: unknown keys, missing or out-of-range fields, repeated names or
// tags, unreadable images and images whose shape differs from the printed
// size are refused, naming the file and the field.
MarkerDatabaseResult ParseMarkerDatabase(const std::string& text, const std::string& path);
MarkerDatabaseResult LoadMarkerDatabase(const std::string& path);

// Gives a print placed in the room its target's printed size and image
// file (a print of its own picture keeps its own).
void DescribePrint(const MarkerDatabase& db, world::MarkerPlacement& m);
void DescribePrints(const MarkerDatabase& db, world::Room& room);

}  // namespace platform
