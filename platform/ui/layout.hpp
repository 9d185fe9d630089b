#pragma once
// Horizontal layout group: places the active direct children of its
// rectangle left to right, each keeping its own size.
#include <cstdint>
#include <string>

#include "platform/engine/object.hpp"

namespace engine {

struct RectOffset {
  int left = 0, right = 0, top = 0, bottom = 0;
  bool operator==(const RectOffset&) const = default;
};

enum class VerticalAlignment { Top, Middle, Bottom };

class HorizontalLayoutGroup : public Component {
 public:
  float spacing = 0;
  RectOffset padding;
  VerticalAlignment childAlignment = VerticalAlignment::Top;
  // Also sets this rectangle's width to the preferred width (what a content
  // size fitter does for a scrolling strip).
  bool fitWidth = false;

  // Lays the children out now. Child i's left edge is at padding.left plus
  // the widths of the children before it and `spacing` between each two, in
  // this rectangle's units from its left edge; children are anchored at the
  // top-left (anchors (0, 1)) and keep their pivot and size.
  void SetLayout();
  // padding.left + the children's widths + spacing between them + padding.right.
  float PreferredWidth() const;

  // Lays out again only when something it reads has changed since the last
  // layout: the children (added, removed, reordered, shown, hidden, resized),
  // this rectangle's size, or the settings above.
  void LateUpdate() override;
  void OnEnable() override { SetLayout(); }
  std::string TypeName() const override { return "HorizontalLayoutGroup"; }

 private:
  // What the last layout was made from.
  struct Inputs {
    std::uint64_t childVersion = 0;
    Vec2 size{0};
    float spacing = 0;
    RectOffset padding;
    VerticalAlignment childAlignment = VerticalAlignment::Top;
    bool fitWidth = false;
    bool operator==(const Inputs&) const = default;
  };
  Inputs CurrentInputs() const;
  bool laidOut_ = false;
  Inputs last_;
};

}  // namespace engine
