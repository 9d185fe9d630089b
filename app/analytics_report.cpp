/*
 * Reads the stored analytics database and prints a plain text summary of it. RunAnalyticsReport
 * checks that the file exists, opens it read-only and passes four SELECTs to Query, whose row
 * callbacks fill local counters and lists. The queries are chained through one ok flag, so the
 * first failure skips the rest and its message is the one printed. The figures are printed after
 * the database is closed, and only if all four queries succeeded.
 */
#include "app/analytics_report.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <vector>

#include "platform/services/analytics_client.hpp"

namespace norvane::app {
namespace {

// SQLite returns a null pointer for an SQL NULL, and std::string cannot be built from one, so NULL
// becomes an empty string. The text is copied because SQLite's buffer lasts only until the
// statement steps on or is finalized.
std::string Column(sqlite3_stmt* st, int i) {
  const unsigned char* t = sqlite3_column_text(st, i);
  return t ? reinterpret_cast<const char*>(t) : "";
}

std::string Seconds(double ms) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f s", ms / 1000.0);
  return buf;
}

// Runs `sql` and calls `row` for each result row; false on an SQL error.
template <class F>
bool Query(sqlite3* db, const char* sql, F row, std::string& error) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db);
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) row(st);
  // Any result other than SQLITE_DONE ends the loop as an error. The statement is finalized either
  // way, since sqlite3_close refuses to close a database with open statements.
  if (rc != SQLITE_DONE) error = sqlite3_errmsg(db);
  sqlite3_finalize(st);
  return rc == SQLITE_DONE;
}

}  // namespace

int RunAnalyticsReport(const std::string& dataDir, std::ostream& out) {
  const std::string path = (std::filesystem::path(dataDir) / platform::kAnalyticsDatabaseName).string();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    out << "Nothing has been recorded yet: no analytics database in " << dataDir
        << " (a run of norvane-ar with this data folder stores one)\n";
    return 1;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    out << "Cannot open " << path << ": " << (db ? sqlite3_errmsg(db) : "out of memory") << "\n";
    // SQLite can hand back a handle even when opening fails, and it must still be closed; closing
    // a null one does nothing.
    sqlite3_close(db);
    return 1;
  }
  sqlite3_busy_timeout(db, 2000);
  std::string error;
  bool ok = true;

  long long sessions = 0;
  ok = ok && Query(
                 db, "SELECT COUNT(*) FROM reports WHERE kind = 'session_start'",
                 [&](sqlite3_stmt* st) { sessions = sqlite3_column_int64(st, 0); }, error);

  std::vector<std::pair<std::string, long long>> launches;
  ok = ok && Query(
                 db,
                 "SELECT label, COUNT(*) FROM reports WHERE kind = 'event' AND category = 'Launch' "
                 "AND action = 'Partner' GROUP BY label ORDER BY COUNT(*) DESC, label",
                 [&](sqlite3_stmt* st) { launches.emplace_back(Column(st, 0), sqlite3_column_int64(st, 1)); }, error);

  struct Buy {
    std::string partner, model;
    long long count;
  };
  std::vector<Buy> buys;
  ok = ok && Query(
                 db,
                 "SELECT action, label, COUNT(*) FROM reports WHERE kind = 'event' AND category = 'BuyButton' "
                 "GROUP BY action, label ORDER BY action, COUNT(*) DESC, label",
                 [&](sqlite3_stmt* st) {
                   buys.push_back({Column(st, 0), Column(st, 1), sqlite3_column_int64(st, 2)});
                 },
                 error);

  std::map<std::string, std::vector<long long>> viewing;
  ok = ok && Query(
                 db, "SELECT name, interval_ms FROM reports WHERE kind = 'timing' AND category = 'TV Time'",
                 [&](sqlite3_stmt* st) { viewing[Column(st, 0)].push_back(sqlite3_column_int64(st, 1)); }, error);
  // Must be read before sqlite3_close, as it decides below between the corrupt message and the
  // general one.
  const int code = sqlite3_errcode(db);
  sqlite3_close(db);
  if (!ok) {
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
      out << path << ": corrupt (" << error
          << "); left as it is: the application moves it aside and makes a new one on its next run\n";
    else
      out << "Cannot read " << path << ": " << error << "\n";
    return 1;
  }

  out << "Analytics report: " << path << "\n";
  // Databases the application found corrupt and moved aside are not counted.
  std::vector<std::string> aside;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path(), ec)) {
    const std::string name = e.path().filename().string();
    const std::string prefix = std::string(platform::kAnalyticsDatabaseName) + ".corrupt-";
    // The rfind from position 0 is a "starts with" test. SQLite's side files carry the database's
    // name plus a suffix, so "analytics.db.corrupt-1" is listed while "analytics.db.corrupt-1-wal"
    // is not.
    if (name.rfind(prefix, 0) == 0 && name.find("-wal") == std::string::npos &&
        name.find("-shm") == std::string::npos && name.find("-journal") == std::string::npos)
      aside.push_back(e.path().string());
  }
  std::sort(aside.begin(), aside.end());
  for (const auto& a : aside)
    out << "Not counted: " << a << " (found corrupt and moved aside by the application; kept as it was)\n";
  out << "Sessions: " << sessions << "\n\n";
  out << "Partner launches:\n";
  if (launches.empty()) out << "  (none)\n";
  for (const auto& [partner, n] : launches) out << "  " << partner << "  " << n << "\n";

  out << "\nBuy presses (partner, model):\n";
  if (buys.empty()) out << "  (none)\n";
  for (const Buy& b : buys) out << "  " << b.partner << "  " << b.model << "  " << b.count << "\n";

  out << "\nViewing time per model (count, total, median):\n";
  if (viewing.empty()) out << "  (none)\n";
  for (auto& [model, times] : viewing) {
    std::sort(times.begin(), times.end());
    double total = 0;
    for (long long t : times) total += static_cast<double>(t);
    // n is at least 1, as a model's key is made only when a time is added, so both middle elements
    // exist when n is even. For 1000, 3000, 4000 and 10000 ms the total prints as 18.0 s and the
    // median, (3000 + 4000) / 2, as 3.5 s.
    const std::size_t n = times.size();
    const double median = n % 2 ? static_cast<double>(times[n / 2])
                                : (static_cast<double>(times[n / 2 - 1]) + static_cast<double>(times[n / 2])) / 2;
    out << "  " << model << "  " << n << "  " << Seconds(total) << "  " << Seconds(median) << "\n";
  }
  return 0;
}

}  // namespace norvane::app
