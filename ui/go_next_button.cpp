#include "ui/go_next_button.hpp"

#include "platform/engine/log.hpp"

namespace norvane {

void GoNextButton::Start() {
  SetLabel();
  if (SwipeView* c = controller.Get()) Subscribe(c->IndexChanged, [this](int) { SetLabel(); });
}

void GoNextButton::SetLabel() {
  SwipeView* c = controller.Get();
  engine::Text* l = label.Get();
  if (!c || !l) return;
  const int i = c->Index();
  if (i < 0 || static_cast<std::size_t>(i) >= IndexLabel.size()) {
    // Fewer captions than pages: keep the caption rather than show garbage.
    engine::Log::Warning("[GoNextButton] " + gameObject().Name() + ": no caption for page " + std::to_string(i));
    return;
  }
  l->SetText(IndexLabel[static_cast<std::size_t>(i)]);
}

void GoNextButton::GoNext() {
  SwipeView* c = controller.Get();
  if (!c) return;
  if (IndexLabel.size() == static_cast<std::size_t>(c->Index()) + 1) {
    if (ScreenHider* h = Hider.Get()) {
      h->Hide();
      h->DisableObject(h->AnimTime);
    }
  }
  // On the last page the setter ignores this.
  c->SetIndex(c->Index() + 1);
}

}  // namespace norvane
