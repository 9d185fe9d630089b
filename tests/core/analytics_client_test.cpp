// The SQLite analytics client: rows as stored, the trace, a failing
// database, and durability when the process is killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "core_test_support.hpp"
#include "platform/io/trace.hpp"

namespace norvane::testing {
namespace {

namespace fs = std::filesystem;

// Scratch folder owned by one test. Declare it before a client that keeps its database in it:
// locals are destroyed in reverse order, so the client is gone before the folder is removed.
class TempDir {
 public:
  TempDir() {
    // The counter is shared by the instances of one process and the process id keeps parallel test
    // processes apart: in process 4711 the first two folders end in 4711-1 and 4711-2.
    static int n = 0;
    path_ = fs::temp_directory_path() / ("nv-analytics-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
    // A process id can come round again and meet a folder whose destructor never ran, so anything
    // left there is cleared to start empty.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// Runs one query on a connection of its own and returns each row as text with the columns joined
// by '|'. SQLite converts numbers to text, so a stored 1500 reads as "1500". If the query can't be
// prepared, the expectation fails and the result is empty.
std::vector<std::string> Rows(const std::string& path, const std::string& sql) {
  std::vector<std::string> out;
  sqlite3* db = nullptr;
  // Without the create flag a missing file is an error here, instead of turning into a new empty
  // database.
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      const unsigned char* t = sqlite3_column_text(st, i);
      if (i) row += '|';
      // SQL NULL arrives as a null pointer and is spelled out, which keeps an unset column apart
      // from an empty text. A stored text "NULL" would look the same.
      row += t ? reinterpret_cast<const char*>(t) : "NULL";
    }
    out.push_back(row);
  }
  // The statement has to go first: sqlite3_close refuses to close a connection that still has
  // unfinalized statements. Finalizing a null statement does nothing.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

TEST(SqliteAnalyticsClient, StoresOneRowPerReportWithItsFieldsAndTracesIt) {
  TempDir dir;
  std::vector<std::string> trace;
  // The sink sees traces from every area, so it keeps the detail text of the analytics ones and
  // ignores the rest.
  const int sink = platform::Trace::AddSink([&](const std::string& a, const std::string& d) {
    if (a == "analytics") trace.push_back(d);
  });
  const std::string db = dir.File("data/analytics.db");  // the folder is created
  std::string session;
  {
    // The inner scope ends the client before the file is read back through a second connection.
    platform::SqliteAnalyticsClient c(db);
    c.StartSession();
    session = c.Session();
    c.LogEvent("BuyButton", "NorvaneAR", "Vista V60 55\"", 0);
    c.LogTiming("TV Time", 1500, "Vista V60@55", "Time");
    c.LogScreen("Vista V60@55");
    c.StopSession();
    c.Flush();
    // Five reports: session start, event, timing, screen and session stop. The count is read after
    // Flush, when the queued reports have been written.
    EXPECT_EQ(c.Stored(), 5u);
  }
  // The sink holds a reference to the local vector, so it must be removed before the test returns.
  platform::Trace::RemoveSink(sink);
  EXPECT_EQ(session.size(), 16u);
  // The columns show where each argument lands. For the timing, "Vista V60@55" goes to name and
  // "Time" to label, and fields that a kind doesn't use stay NULL rather than 0 or empty.
  EXPECT_EQ(Rows(db,
                 "SELECT session, kind, category, action, label, value, interval_ms, name, title "
                 "FROM reports ORDER BY id"),
            (std::vector<std::string>{
                session + "|session_start|NULL|NULL|NULL|NULL|NULL|NULL|NULL",
                session + "|event|BuyButton|NorvaneAR|Vista V60 55\"|0|NULL|NULL|NULL",
                session + "|timing|TV Time|NULL|Time|NULL|1500|Vista V60@55|NULL",
                session + "|screen|NULL|NULL|NULL|NULL|NULL|NULL|Vista V60@55",
                session + "|session_stop|NULL|NULL|NULL|NULL|NULL|NULL|NULL",
            }));
  // The trace puts texts in quotes, so the inch mark in 55" is escaped here, while the database
  // row above holds it as it was given.
  EXPECT_EQ(trace, (std::vector<std::string>{
                       "session-start",
                       "event \"BuyButton\" \"NorvaneAR\" \"Vista V60 55\\\"\" 0",
                       "timing \"TV Time\" 1500 \"Vista V60@55\" \"Time\"",
                       "screen \"Vista V60@55\"",
                       "session-stop",
                   }));
  const auto now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // Whichever row comes back will do, as the reports were made moments apart. The one-minute
  // tolerance still catches a wrong unit: a time in seconds would be about a thousand times too
  // small.
  const auto t = std::stoll(Rows(db, "SELECT time_ms FROM reports LIMIT 1").at(0));
  EXPECT_LT(std::llabs(now - t), 60'000);
}

TEST(SqliteAnalyticsClient, UnwritableDatabaseKeepsTheReportsAndStoresThemOnceItCan) {
  TempDir dir;
  // A regular file sits where the database path needs a folder, so file/sub can't be created until
  // that file is removed.
  std::ofstream(dir.File("file")) << "x";
  LogRecorder log;
  platform::SqliteAnalyticsClient c(dir.File("file/sub/analytics.db"));  // a folder that cannot exist yet
  // Flushing after each report makes three separate attempts to store, yet the log below must hold
  // one message: a lasting failure is announced once, not per attempt.
  for (int i = 0; i < 3; ++i) {
    c.LogEvent("Launch", "Partner", "Ardena", i);
    c.Flush();
  }
  EXPECT_TRUE(c.Failed());
  EXPECT_EQ(c.Unstored(), 3u);
  EXPECT_EQ(c.Dropped(), 0u);  // kept, not given up
  EXPECT_EQ(log.Matching("Analytics: reports are not stored").size(), 1u);
  // rfind with position 0 can match only at the start, so this checks that the line begins with
  // the error level.
  EXPECT_EQ(log.lines.front().rfind("error: ", 0), 0u);

  // The folder becomes possible: the kept reports are written, in order.
  fs::remove(dir.File("file"));
  c.LogEvent("Launch", "Partner", "Belmira", 3);
  c.Flush();
  // Three kept reports plus the new one. The values 0 to 3 in id order show that the backlog was
  // written before the report that came later.
  EXPECT_EQ(c.Stored(), 4u);
  EXPECT_EQ(c.Unstored(), 0u);
  EXPECT_EQ(Rows(dir.File("file/sub/analytics.db"), "SELECT value FROM reports ORDER BY id"),
            (std::vector<std::string>{"0", "1", "2", "3"}));
  EXPECT_EQ(log.Matching("Analytics: reports are not stored").size(), 1u);
}

TEST(SqliteAnalyticsClient, CorruptDatabaseIsMovedAsideKeptAndReplaced) {
  TempDir dir;
  const std::string db = dir.File("analytics.db");
  // 8192 bytes of 'j' lack the header that a SQLite file starts with, so the file exists and can
  // be read but is not a database.
  const std::string junk(8192, 'j');
  std::ofstream(db, std::ios::binary) << junk;
  LogRecorder log;
  {
    platform::SqliteAnalyticsClient c(db);
    c.LogEvent("Launch", "Partner", "Ardena", 0);
    c.LogEvent("Launch", "Partner", "Ardena", 1);
    c.Flush();
    // Replacing the file must not cost the reports that ran into it: both end up in the new
    // database.
    EXPECT_EQ(c.Stored(), 2u);
    EXPECT_EQ(c.Unstored(), 0u);
  }
  EXPECT_EQ(Rows(db, "SELECT COUNT(*) FROM reports"), std::vector<std::string>{"2"});
  std::vector<fs::path> aside;
  // Only the start of the new name is fixed here. Exactly one such file may exist, so the corrupt
  // file is moved once and not again for the second report.
  for (const auto& e : fs::directory_iterator(fs::path(db).parent_path()))
    if (e.path().filename().string().rfind("analytics.db.corrupt-", 0) == 0) aside.push_back(e.path());
  ASSERT_EQ(aside.size(), 1u);
  std::ifstream in(aside[0], std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk);  // kept as it was
  const auto moved = log.Matching("is corrupt");
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_NE(moved[0].find("moved aside to " + aside[0].string()), std::string::npos) << moved[0];
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A page keeps the database in a persistent store by copying the file alone
// after each commit: each copy must be a whole database with every report
// committed so far, and the file must not change while the copy is made,
// even with reports coming in meanwhile.
TEST(SqliteAnalyticsClient, AfterEachCommitTheFileAloneHoldsEveryReport) {
  TempDir dir;
  const std::string db = dir.File("analytics.db");
  // Filled by the callback without a lock; the test body reads it only after the client's scope
  // has ended.
  std::vector<std::string> copies;
  std::atomic<int> changedDuringCopy{0};
  std::atomic<bool> journalBeside{false};
  platform::SqliteAnalyticsClient::Options o;
  // The short interval gives several commits within the 200 ms of reporting. Each callback lasts
  // at least 30 ms, so commits made one after another leave room for about six, and the test asks
  // for three.
  o.flushInterval = std::chrono::milliseconds(5);
  o.afterCommit = [&](const std::string& path) {
    EXPECT_EQ(path, db);
    // A side file with content would mean that part of the data may be outside the main file, so a
    // copy of that file alone could be incomplete. Missing or empty side files are fine.
    for (const char* side : {"-wal", "-journal"})
      if (fs::exists(path + side) && fs::file_size(path + side) > 0) journalBeside = true;
    const std::string before = FileText(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // reports keep coming meanwhile
    // The file is read twice, 30 ms apart. A difference means that something wrote to it before
    // the callback returned.
    if (FileText(path) != before) ++changedDuringCopy;
    const std::string copy = dir.File("copy-" + std::to_string(copies.size()) + ".db");
    // The first reading is what gets saved, so the copy shows the file as it was when the callback
    // began.
    std::ofstream(copy, std::ios::binary) << before;
    copies.push_back(copy);
  };
  std::atomic<bool> stop{false};
  int handed = 0;
  {
    platform::SqliteAnalyticsClient c(db, o);
    c.StartSession();
    c.Flush();
    std::thread reporter([&] {
      for (int i = 0; !stop; ++i) {
        c.LogEvent("Launch", "Partner", "Ardena", i);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
    // The reporter uses the client by reference, so it must end before the client does. Joining it
    // before StopSession also makes session_stop the last report, which the final check relies on.
    reporter.join();
    c.StopSession();
    c.Flush();
    handed = static_cast<int>(c.Stored());
  }
  ASSERT_GE(copies.size(), 3u);
  EXPECT_EQ(changedDuringCopy.load(), 0);
  EXPECT_FALSE(journalBeside.load());
  int last = 0;
  for (const std::string& copy : copies) {
    SCOPED_TRACE(copy);
    EXPECT_EQ(Rows(copy, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    const int n = std::stoi(Rows(copy, "SELECT COUNT(*) FROM reports").at(0));
    // Starting from 0, the count must grow with each copy, so a callback without new rows fails as
    // well as a copy that lost some.
    EXPECT_GT(n, last);  // each copy after a commit holds that commit
    last = n;
  }
  EXPECT_EQ(last, handed);  // the last copy holds every report
  EXPECT_EQ(Rows(copies.back(), "SELECT kind FROM reports ORDER BY id DESC LIMIT 1"),
            std::vector<std::string>{"session_stop"});
}

// A child process keeps reporting; it notes on shared memory when each report
// was handed over. It is killed with SIGKILL; every report handed over more
// than a second before the kill must be in the database.
TEST(SqliteAnalyticsClient, ReportsSurviveSigkillAfterOneSecond) {
  TempDir dir;
  const std::string db = dir.File("analytics.db");
  constexpr std::size_t kMax = 1 << 20;
  // The layout that parent and child share: 1,048,576 times of 8 bytes each, 8 MiB, plus the
  // counter.
  struct Shared {
    std::atomic<std::int64_t> count;
    std::int64_t handedOverNs[kMax];
  };
  // MAP_SHARED lets the parent see what the child writes after the fork. With a private mapping
  // each process would get its own pages and the parent's count would stay 0.
  void* mem = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  auto* shared = new (mem) Shared{};
  // The monotonic clock is common to the processes of one system, so the child's times can be
  // compared with the parent's time of the kill.
  auto monotonicNs = [] {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
  };

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    platform::SqliteAnalyticsClient::Options o;
    o.trace = false;
    platform::SqliteAnalyticsClient c(db, o);
    c.StartSession();
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(kMax); ++i) {
      c.LogEvent("Launch", "Partner", std::to_string(i), i);
      // The time is written before the count is raised with release order, so a parent that loads
      // the count with acquire order finds a time for each index below it. A kill in between
      // merely leaves that report uncounted.
      shared->handedOverNs[i] = monotonicNs();
      shared->count.store(i + 1, std::memory_order_release);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The child must not run on into the parent's checks. The loop above sleeps over 1000 seconds
    // in total, so the kill normally arrives long before this point.
    for (;;) pause();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  // Taken before the signal is sent, so the real kill is slightly later and the one-second
  // allowance is never cut short.
  const std::int64_t killedAt = monotonicNs();
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  int status = 0;
  // Waiting reaps the child and makes sure it has ended before the database is read. The status
  // check proves that a signal ended it, not a normal exit.
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  const std::int64_t made = shared->count.load(std::memory_order_acquire);
  std::set<std::int64_t> stored;
  // An event's value is its loop index, which makes lost reports identifiable. The filter is
  // needed because session_start has no value: it would read as "NULL" and stoll would throw.
  for (const std::string& v : Rows(db, "SELECT value FROM reports WHERE kind = 'event'")) stored.insert(std::stoll(v));
  std::int64_t due = 0, missing = 0;
  for (std::int64_t i = 0; i < made; ++i) {
    // Reports from the last second may be lost. With the kill 2.5 s after the start, those handed
    // over in about the first 1.5 s are due.
    if (shared->handedOverNs[i] >= killedAt - 1'000'000'000) continue;
    ++due;
    if (!stored.count(i)) ++missing;
  }
  munmap(mem, sizeof(Shared));
  // Guards against passing with nothing to check. About 1.5 s at one report per millisecond or
  // slower gives at most some 1500 due, so 500 leaves room for a slow machine.
  EXPECT_GT(due, 500);
  EXPECT_EQ(missing, 0) << "of " << due << " reports due; " << stored.size() << " stored of " << made << " made";
}

}  // namespace
}  // namespace norvane::testing
