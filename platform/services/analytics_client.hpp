#pragma once
// The analytics client: session start and stop, event, timing and
// screen-view reports. Every call is fire-and-forget: it never fails back to
// the caller and costs the calling thread only the hand-over of the report.
//
// SqliteAnalyticsClient stores the reports in an SQLite database, one row per
// report, written by a background thread in batches at least every
// `flushInterval`, so that a report is on disk well within a second even if
// the process is killed. A database that is corrupt (or not a database) is
// moved aside, kept under a name that says so ("analytics.db.corrupt-<time>"),
// and a new one is made. A batch that cannot be written (full disk, folder
// not writable) is kept and tried again, up to `maxPending` reports; the
// application goes on, the failure is logged once, and Unstored() tells how
// many reports are not in the database. Each report is also put on the
// platform trace ("analytics ..."), without the random session id so that
// runs trace alike.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform {

// The reports table of the analytics database, as the writer makes it (a
// reader or a same-work baseline makes it alike from here).
inline constexpr const char* kReportsTableSql =
    "CREATE TABLE IF NOT EXISTS reports("
    " id INTEGER PRIMARY KEY,"
    " time_ms INTEGER NOT NULL,"
    " session TEXT NOT NULL,"
    " kind TEXT NOT NULL,"
    " category TEXT, action TEXT, label TEXT, value INTEGER,"
    " interval_ms INTEGER, name TEXT, title TEXT);";

class AnalyticsClient {
 public:
  virtual ~AnalyticsClient() = default;
  virtual void StartSession() = 0;
  virtual void StopSession() = 0;
  virtual void LogEvent(std::string_view category, std::string_view action, std::string_view label,
                        std::int64_t value) = 0;
  virtual void LogTiming(std::string_view category, std::int64_t intervalMs, std::string_view name,
                         std::string_view label) = 0;
  virtual void LogScreen(std::string_view title) = 0;
};

// Database schema (table "reports"; one row per report):
//   id INTEGER PRIMARY KEY, time_ms INTEGER (Unix time, ms), session TEXT,
//   kind TEXT ('session_start', 'session_stop', 'event', 'timing', 'screen'),
//   category, action, label TEXT, value INTEGER     -- event
//   category, interval_ms INTEGER, name, label      -- timing
//   title TEXT                                      -- screen
inline constexpr const char* kAnalyticsDatabaseName = "analytics.db";

class SqliteAnalyticsClient final : public AnalyticsClient {
 public:
  struct Options {
    std::chrono::milliseconds flushInterval{200};
    std::size_t batchSize = 4096;                   // a full batch is written at once
    std::size_t maxPending = 1u << 20;              // waiting or kept reports; beyond this reports are dropped
    std::chrono::milliseconds retryInterval{1000};  // how often a database that failed is tried again
    bool trace = true;                              // put each report on the platform trace
    // Called on the writer thread after each batch is committed, with the
    // database's path, before the next transaction starts: the database file
    // is whole and nothing writes it until this returns (a page copies it
    // into its persistent store then). With it the database keeps a rollback
    // journal, gone at each commit, so that the file alone holds every
    // committed report.
    std::function<void(const std::string& databasePath)> afterCommit;
  };
  explicit SqliteAnalyticsClient(std::string databasePath);
  SqliteAnalyticsClient(std::string databasePath, Options options);
  // Writes what is pending, then stops the writer.
  ~SqliteAnalyticsClient() override;
  SqliteAnalyticsClient(const SqliteAnalyticsClient&) = delete;
  SqliteAnalyticsClient& operator=(const SqliteAnalyticsClient&) = delete;

  void StartSession() override;
  void StopSession() override;
  void LogEvent(std::string_view category, std::string_view action, std::string_view label,
                std::int64_t value) override;
  void LogTiming(std::string_view category, std::int64_t intervalMs, std::string_view name,
                 std::string_view label) override;
  void LogScreen(std::string_view title) override;

  // Blocks until every report handed over before the call has been tried:
  // written, or kept for another try, or dropped. For tests and orderly
  // shutdown.
  void Flush();

  const std::string& DatabasePath() const { return path_; }
  std::uint64_t Stored() const;
  std::uint64_t Dropped() const;   // given up: over the limit, or still not written when the client stopped
  std::uint64_t Unstored() const;  // not in the database: dropped, kept for another try, or waiting
  bool Failed() const;             // the database could not be opened or written at some point
  std::string LastError() const;   // why, when Failed()
  const std::string& Session() const { return session_; }  // main thread

 private:
  enum class Kind : std::uint8_t { SessionStart, SessionStop, Event, Timing, Screen };
  struct Report {
    std::int64_t timeMs;
    Kind kind;
    std::string session, a, b, c;  // category/action/label, category/name/label, title
    std::int64_t value;            // event value or timing interval
  };
  void Enqueue(Report&& r);
  void Run();
  bool Open();
  bool Write(std::vector<Report>& batch);
  bool WriteOnce(std::vector<Report>& batch, int& code);
  void MoveAside(const std::string& why);
  void Fail(const std::string& what);

  std::string path_;
  Options opts_;
  std::string session_;

  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::condition_variable flushed_;
  std::vector<Report> pending_;
  std::uint64_t stored_ = 0, dropped_ = 0, kept_ = 0;
  std::uint64_t cyclesStarted_ = 0, cyclesDone_ = 0;  // writer cycles, each taking every waiting report
  bool stop_ = false;
  bool flushRequested_ = false;
  bool failed_ = false;
  std::string lastError_;

  struct Db;
  std::unique_ptr<Db> db_;  // writer thread only
  std::thread writer_;
};

// The application's client: a database "analytics.db" in the application's
// data folder, created on first use and kept for the rest of the run.
std::shared_ptr<AnalyticsClient> DefaultAnalyticsClient();

}  // namespace platform
