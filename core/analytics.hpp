#pragma once
// Usage reports: launch partners, viewing time per model, buy presses and
// Portal openings, sent through the game state manager's analytics client
// and gated by its AllowAnalytics switch. Main thread only.
#include <cstdint>
#include <set>
#include <string>

#include "core/catalogue.hpp"
#include "platform/services/analytics_client.hpp"

namespace norvane {

class Analytics {
 public:
  Analytics() = delete;

  static void LogBuyButton();
  static void LogTVTime(const std::string& model, int diag, long long milliseconds);
  static void LogPartner(PartnerID id);
  static void LogPortals();
  // "KV02M White" / "KV02M Lightblue" for the KV02M colour variants (ordinal,
  // case-sensitive tests; Lightblue wins when both colours occur); every
  // other name unchanged.
  static std::string VerificateTVName(const std::string& model);

  // Forgets the partners reported so far, for tests that run several
  // applications in one process. The application never calls it.
  static void ForgetReportedPartners();

 private:
  static std::set<PartnerID>& partners();
  static platform::AnalyticsClient* analytics();
  static bool AllowAnalytics();
};

}  // namespace norvane
