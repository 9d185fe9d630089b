/*
 * Links a tile's toggle to its catalogue line. Awake subscribes once, and the handler reads
 * mDataContext when the toggle goes on, so SetDataContext can rebind the tile without a new
 * subscription.
 */
#include "ui/selection/tv_view.hpp"

#include <utility>

namespace norvane {

void TVView::Awake() {
  Toggle = GetComponent<engine::Toggle>();
  if (engine::Toggle* t = Toggle.Get()) {
    Subscribe(t->onValueChanged, [this](bool on) {
      if (on && !Clicked.Empty()) Clicked.Raise(mDataContext);
    });
  }
}

std::string TVView::LabelText(const TVDescription& d) {
  std::string s = d.Name;
  s += "\n<size=65%>";
  bool first = true;
  for (const TVModel& m : d.AvailableModels) {
    if (!first) s += '/';
    first = false;
    s += std::to_string(m.Diagonal);
    s += '"';
  }
  s += "</size>";
  return s;
}

void TVView::SetDataContext(const TVDescription* d) {
  mDataContext = d;
  if (engine::Image* img = Thumbnail.Get()) {
    engine::Sprite sprite;
    if (d && !d->PreviewSprite.empty()) {
      sprite.name = d->PreviewSprite;
      sprite.path = d->PreviewSprite;
    }
    // With no line or no preview name the sprite is still empty here, which replaces the previous
    // picture.
    img->SetSprite(std::move(sprite));
  }
  if (engine::Text* label = Label.Get()) label->SetText(d ? LabelText(*d) : std::string());
}

}  // namespace norvane
