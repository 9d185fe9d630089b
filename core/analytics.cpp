/*
 * Turns user actions into log lines and events for the analytics client that the game state
 * manager owns. Each report first checks the AllowAnalytics switch and then looks up the client,
 * which may be null: the event is then dropped but the log line is still written. The set of
 * partners already reported is the only state kept here, and it lasts as long as the process.
 */
#include "core/analytics.hpp"

#include "core/game_state_manager.hpp"
#include "platform/engine/log.hpp"

namespace norvane {

std::set<PartnerID>& Analytics::partners() {
  static std::set<PartnerID> p;
  return p;
}

platform::AnalyticsClient* Analytics::analytics() {
  return GameStateManager::Instance().googleAnalytics.get();
}

bool Analytics::AllowAnalytics() {
  return GameStateManager::Instance().AllowAnalytics;
}

// Any name holding both "KV02M" and a colour is cut to the short form, so "TV KV02M White 2"
// becomes "KV02M White" and its variants are counted together.
std::string Analytics::VerificateTVName(const std::string& model) {
  std::string r = model;
  const bool kv02m = model.find("KV02M") != std::string::npos;
  if (kv02m && model.find("White") != std::string::npos) r = "KV02M White";
  if (kv02m && model.find("Lightblue") != std::string::npos) r = "KV02M Lightblue";
  return r;
}

void Analytics::LogBuyButton() {
  if (!AllowAnalytics()) return;
  const GameStateManager& gsm = GameStateManager::Instance();
  const TVDescription* line = gsm.CurrentTvDescription();
  const TVModel* model = gsm.SelectedModel();
  if (!line || !model) {
    // The buy button is only reachable with a chosen model; a press without
    // one has no model to count, so it is not reported.
    engine::Log::Warning("Analytics: Buy Button pressed without a chosen TV model: not reported");
    return;
  }
  // A 55 inch KV02M White gives the label KV02M White 55", while LogTVTime writes the same model
  // as KV02M White@55.
  const std::string label = VerificateTVName(line->Name) + " " + std::to_string(model->Diagonal) + "\"";
  const std::string partner = gsm.PartnerName();
  engine::Log::Info("Analytics: Buy Button - " + label + "@" + partner);
  if (auto* client = analytics()) client->LogEvent("BuyButton", partner, label, 0);
}

void Analytics::LogTVTime(const std::string& model, int diag, long long milliseconds) {
  if (!AllowAnalytics()) return;
  const std::string name = VerificateTVName(model);
  const std::string key = name + "@" + std::to_string(diag);
  if (auto* client = analytics()) {
    client->LogTiming("TV Time", milliseconds, key, "Time");
    client->LogScreen(key);
  }
  engine::Log::Info("Analytics: " + name + "@" + std::to_string(diag) + " - " + std::to_string(milliseconds));
}

void Analytics::LogPartner(PartnerID id) {
  if (!AllowAnalytics()) return;
  // The insert comes after the switch test, so a launch while reporting is off does not use up the
  // partner's single report.
  if (!partners().insert(id).second) return;
  const std::string name = ToString(id);
  if (auto* client = analytics()) client->LogEvent("Launch", "Partner", name, 0);
  engine::Log::Info("Analytics: Partner launch " + name);
}

void Analytics::LogPortals() {
  if (!AllowAnalytics()) return;
  if (auto* client = analytics()) client->LogEvent("Portals", "Opened", "Portal", 0);
  engine::Log::Info("Analytics: Portal opened");
}

void Analytics::ForgetReportedPartners() {
  partners().clear();
}

}  // namespace norvane
