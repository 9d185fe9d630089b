/*
 * Gives both hint parts the opposite of the value, skipping unset ones.
 */
#include "ui/find_tv_tip.hpp"

namespace norvane {

void FindTvTip::Switch(bool val) {
  if (engine::Image* b = btn.Get()) b->SetEnabled(!val);
  if (engine::GameObject* t = text.Get()) t->SetActive(!val);
}

}  // namespace norvane
