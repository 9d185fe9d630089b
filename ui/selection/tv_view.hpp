#pragma once
// One catalogue tile: the line's thumbnail and a two-line label (name, then
// the available diagonals at a smaller size). Raises Clicked with its line
// when its toggle goes on.
#include <string>

#include "core/catalogue.hpp"
#include "platform/engine/event.hpp"
#include "platform/engine/object.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/selectable.hpp"

namespace norvane {

class TVView : public engine::Component {
 public:
  // ---- scene data (the tile template sets them) ----
  engine::Ref<engine::Text> Label;
  engine::Ref<engine::Image> Thumbnail;

  // The toggle on the tile's own object, taken at creation.
  engine::Ref<engine::Toggle> Toggle;

  // Raised with the tile's line when its toggle is switched on (never on off).
  engine::Event<const TVDescription*> Clicked;

  const TVDescription* DataContext() const { return mDataContext; }
  // Binds the tile to a line: thumbnail and label follow it. None clears both.
  void SetDataContext(const TVDescription* d);

  // "<name>\n<size=65%>43\"/55\"</size>": the label text for a line.
  static std::string LabelText(const TVDescription& d);

  void Awake() override;
  std::string TypeName() const override { return "TVView"; }

 private:
  const TVDescription* mDataContext = nullptr;  // points into the catalogue
};

}  // namespace norvane
