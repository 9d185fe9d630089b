/*
 * Turns a press into a web page: the game state's mode and partner give an index into the selected
 * model's Links, and a filled entry goes to the browser. All of this is read at the press itself,
 * so a change of model, mode or partner needs no update here.
 */
#include "ui/selection/buy_tv_button.hpp"

#include "core/analytics.hpp"
#include "core/game_state_manager.hpp"
#include "platform/engine/log.hpp"
#include "platform/services/android.hpp"

namespace norvane {

void BuyTVButton::Start() {
  if (!_button) _button = GetComponent<engine::Button>();
  if (engine::Button* b = _button.Get()) Subscribe(b->onClick, [this] { ButtonClick(); });
  GameStateManager::Instance().CurrentPartner = PartnerID::NorvaneAR_Marker;
}

std::string BuyTVButton::tvName() const {
  const TVDescription* d = GameStateManager::Instance().CurrentTvDescription();
  return d ? d->Name : std::string();
}

std::int32_t BuyTVButton::tvDiag() const {
  const TVModel* m = GameStateManager::Instance().SelectedModel();
  return m ? m->Diagonal : 0;
}

std::optional<std::size_t> BuyTVButton::LinkIndex(ARMode mode, PartnerID partner) {
  switch (mode) {
    case ARMode::Marker: {
      // The partner's value doubles as the index: 0 up to kLinkCount - 1 pick their own entry, so
      // partner 1 opens Links[1] if kLinkCount is above 1.
      const auto p = static_cast<std::int32_t>(partner);
      if (p >= static_cast<std::int32_t>(kLinkCount)) return 0;  // the markerless partner: the maker's shop
      if (p < 0) return std::nullopt;                            // not a partner at all
      return static_cast<std::size_t>(p);
    }
    case ARMode::Markerless:
    case ARMode::Portal:
      return 0;
    case ARMode::None:
    case ARMode::MainMenu:
      break;
  }
  return std::nullopt;
}

void BuyTVButton::ButtonClick() {
  // Logged ahead of the checks, so a press that opens nothing is reported too.
  Analytics::LogBuyButton();
  GameStateManager& gsm = GameStateManager::Instance();
  const TVModel* model = gsm.SelectedModel();
  if (!model) {
    engine::Log::Warning("[BuyTVButton] No TV model is selected: no buy page to open");
    return;
  }
  const std::optional<std::size_t> index = LinkIndex(GameStateManager::Mode(), gsm.CurrentPartner);
  if (!index) return;  // the start menu and no mode have no buy page
  // The size test must come first: with two links, index 2 stops there and Links[2] is never read.
  if (*index >= model->Links.size() || model->Links[*index].empty()) {
    engine::Log::Warning("[BuyTVButton] " + tvName() + " " + std::to_string(model->Diagonal) +
                         "\" has no buy link for partner " + ToString(gsm.CurrentPartner) + " (entry " +
                         std::to_string(*index) + "): nothing opened");
    return;
  }
  platform::UrlOpener::OpenURL(model->Links[*index]);
}

}  // namespace norvane
