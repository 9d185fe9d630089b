/*
 * Converts the catalogue's enumerations to and from their text names. One constant table per
 * enumeration serves both directions through NameOf and ValueOf, so a name written by ToString is
 * read back by FromString as the same value. The names also act as data: the catalogue loader
 * accepts category names from here, and analytics sends the partner names.
 */
#include "core/catalogue.hpp"

#include <utility>

namespace norvane {
namespace {

template <class E, std::size_t N>
using NameTable = std::array<std::pair<E, std::string_view>, N>;

// The count must equal the number of rows. With 8 and seven rows, the last entry would be value 0
// with an empty name, and FromString would then accept an empty string.
constexpr NameTable<TVCategory, 7> kCategories{{
    {TVCategory::EightK_Lumina, "EightK_Lumina"},
    {TVCategory::Lumina, "Lumina"},
    {TVCategory::Vista_Premium, "Vista_Premium"},
    {TVCategory::Vista, "Vista"},
    {TVCategory::Ornata, "Ornata"},
    {TVCategory::Corsa, "Corsa"},
    {TVCategory::Lectra, "Lectra"},
}};
constexpr NameTable<TVPlacement, 2> kPlacements{
    {{TVPlacement::Standing, "Standing"}, {TVPlacement::Hanging, "Hanging"}}};
constexpr NameTable<ARMode, 5> kModes{{
    {ARMode::None, "None"},
    {ARMode::Marker, "Marker"},
    {ARMode::Markerless, "Markerless"},
    {ARMode::MainMenu, "MainMenu"},
    {ARMode::Portal, "Portal"},
}};
constexpr NameTable<ARRuntime, 2> kRuntimes{{{ARRuntime::Marker, "Marker"}, {ARRuntime::ARKit, "ARKit"}}};
constexpr NameTable<PartnerID, 7> kPartners{{
    {PartnerID::NorvaneAR_Marker, "NorvaneAR_Marker"},
    {PartnerID::Ardena, "Ardena"},
    {PartnerID::Belmira, "Belmira"},
    {PartnerID::Corvina, "Corvina"},
    {PartnerID::Delvara, "Delvara"},
    {PartnerID::Estrona, "Estrona"},
    {PartnerID::NorvaneAR_Markerless, "NorvaneAR_Markerless"},
}};

template <class E, std::size_t N>
std::string NameOf(const NameTable<E, N>& table, E v) {
  for (const auto& [value, name] : table)
    if (value == v) return std::string(name);
  // A category of 9 becomes "9". ValueOf looks only at names, so that text does not convert back.
  return std::to_string(static_cast<std::int32_t>(v));
}

// On an unknown name out keeps the value it had, so callers must test the result before using it.
template <class E, std::size_t N>
bool ValueOf(const NameTable<E, N>& table, std::string_view name, E& out) {
  for (const auto& [value, n] : table)
    if (n == name) {
      out = value;
      return true;
    }
  return false;
}

}  // namespace

std::string ToString(TVCategory v) {
  return NameOf(kCategories, v);
}
std::string ToString(TVPlacement v) {
  return NameOf(kPlacements, v);
}
std::string ToString(ARMode v) {
  return NameOf(kModes, v);
}
std::string ToString(ARRuntime v) {
  return NameOf(kRuntimes, v);
}
std::string ToString(PartnerID v) {
  return NameOf(kPartners, v);
}

bool FromString(std::string_view name, TVCategory& out) {
  return ValueOf(kCategories, name, out);
}
bool FromString(std::string_view name, TVPlacement& out) {
  return ValueOf(kPlacements, name, out);
}
bool FromString(std::string_view name, ARMode& out) {
  return ValueOf(kModes, name, out);
}
bool FromString(std::string_view name, ARRuntime& out) {
  return ValueOf(kRuntimes, name, out);
}
bool FromString(std::string_view name, PartnerID& out) {
  return ValueOf(kPartners, name, out);
}

}  // namespace norvane
