/*
 * Takes usage reports on the calling threads and stores them as SQLite rows from one background
 * thread. Each call stamps a report with the time and session and queues it in pending_. Run, on
 * the writer thread, swaps that queue out, puts it behind what an earlier cycle could not store,
 * and writes the whole batch in one transaction. The mutex mu_ guards the queue, the counters, the
 * flags and the error text; db_ belongs to the writer and is used without it. session_ is not
 * locked either, so sessions and reports belong on one thread, and a report made before
 * StartSession carries an empty session id.
 */
#include "platform/services/analytics_client.hpp"

#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <iterator>
#include <random>

#include "platform/engine/log.hpp"
#include "platform/io/trace.hpp"
#include "platform/services/app_paths.hpp"
#ifdef __EMSCRIPTEN__
#include "platform/web/browser.hpp"
#endif

namespace platform {
namespace {

// Wall-clock milliseconds, so the value can step back when the system clock is set. The order of
// the rows therefore rests on the order of insertion, and the retry timing in Run uses a steady
// clock.
std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A trace field: quoted, with quotes, backslashes and control characters escaped.
void AppendQuoted(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // The cast to unsigned in the test lets UTF-8 bytes from 0x80 up pass through unchanged; as
      // a signed char they would be negative and count as control characters. A newline (0x0a) has
      // the nibbles 0 and 10 and comes out as \x0a.
      static const char* kHex = "0123456789abcdef";
      out += "\\x";
      out += kHex[(c >> 4) & 0xf];
      out += kHex[c & 0xf];
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string NewSessionId() {
  std::random_device rd;
  // One 32-bit draw fills the upper half of the seed and another the lower; the time is mixed in
  // so that seeds still differ between runs where random_device is deterministic.
  std::mt19937_64 gen((static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^ static_cast<std::uint64_t>(NowMs()));
  // Sixteen hex digits, zero-padded, and the terminator.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(gen()));
  return buf;
}

// Indexed by the value of Kind, so the names must stay in the enum's order, and a new kind needs
// its name here. They are what the kind column stores.
const char* KindName(int k) {
  static const char* kNames[] = {"session_start", "session_stop", "event", "timing", "screen"};
  return kNames[k];
}

}  // namespace

struct SqliteAnalyticsClient::Db {
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  ~Db() {
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    // Both calls accept null, so a half-opened Db can be destroyed too.
    sqlite3_finalize(insert);
    sqlite3_close(db);
  }
};

SqliteAnalyticsClient::SqliteAnalyticsClient(std::string databasePath)
    : SqliteAnalyticsClient(std::move(databasePath), Options{}) {}

SqliteAnalyticsClient::SqliteAnalyticsClient(std::string databasePath, Options options)
    : path_(std::move(databasePath)), opts_(options) {
  pending_.reserve(opts_.batchSize);
  // Started last, when the members Run uses are all set up.
  writer_ = std::thread([this] { Run(); });
}

SqliteAnalyticsClient::~SqliteAnalyticsClient() {
  {
    // Setting the flag under the lock keeps the writer from missing the wake-up between testing
    // its condition and going to sleep. The join then lasts until a final write has been tried.
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  wake_.notify_one();
  writer_.join();
}

void SqliteAnalyticsClient::StartSession() {
  // Reports already queued hold their own copy of the old id and keep it. StopSession leaves the
  // id in place, so later reports still belong to the stopped session.
  session_ = NewSessionId();
  if (opts_.trace) Trace::Action("analytics", "session-start");
  Enqueue(Report{NowMs(), Kind::SessionStart, session_, {}, {}, {}, 0});
}

void SqliteAnalyticsClient::StopSession() {
  if (opts_.trace) Trace::Action("analytics", "session-stop");
  Enqueue(Report{NowMs(), Kind::SessionStop, session_, {}, {}, {}, 0});
}

void SqliteAnalyticsClient::LogEvent(std::string_view category, std::string_view action, std::string_view label,
                                     std::int64_t value) {
  if (opts_.trace) {
    std::string d = "event ";
    AppendQuoted(d, category);
    d += ' ';
    AppendQuoted(d, action);
    d += ' ';
    AppendQuoted(d, label);
    d += ' ';
    d += std::to_string(value);
    Trace::Action("analytics", d);
  }
  // The views are copied into strings because the caller's text may be gone by the time the writer
  // gets to it.
  Enqueue(
      Report{NowMs(), Kind::Event, session_, std::string(category), std::string(action), std::string(label), value});
}

void SqliteAnalyticsClient::LogTiming(std::string_view category, std::int64_t intervalMs, std::string_view name,
                                      std::string_view label) {
  if (opts_.trace) {
    std::string d = "timing ";
    AppendQuoted(d, category);
    d += ' ';
    d += std::to_string(intervalMs);
    d += ' ';
    AppendQuoted(d, name);
    d += ' ';
    AppendQuoted(d, label);
    Trace::Action("analytics", d);
  }
  // Here the second text is the name and the number is the interval; WriteOnce uses the kind to
  // put them in their own columns.
  Enqueue(Report{NowMs(), Kind::Timing, session_, std::string(category), std::string(name), std::string(label),
                 intervalMs});
}

void SqliteAnalyticsClient::LogScreen(std::string_view title) {
  if (opts_.trace) {
    std::string d = "screen ";
    AppendQuoted(d, title);
    Trace::Action("analytics", d);
  }
  Enqueue(Report{NowMs(), Kind::Screen, session_, std::string(title), {}, {}, 0});
}

void SqliteAnalyticsClient::Enqueue(Report&& r) {
  bool wake = false;
  {
    std::lock_guard lock(mu_);
    // At the limit the new report is refused and the older ones stay. With maxPending 10, 7 kept
    // and 3 waiting, the next one is dropped.
    if (pending_.size() + kept_ >= opts_.maxPending) {
      ++dropped_;
      return;
    }
    pending_.push_back(std::move(r));
    // Waking the writer costs a system call: only a full batch does; otherwise
    // it comes by itself within the flush interval.
    wake = pending_.size() == opts_.batchSize;
  }
  // The size equals batchSize at just one push per batch, so later pushes do not notify again.
  // Notifying after the lock is released spares the writer from waking into a held mutex.
  if (wake) wake_.notify_one();
}

// If cycle 5 is running, it may have taken its batch before the latest report came, so the target
// is 6 and the end of cycle 5 does not release the caller. Returning does not mean stored:
// Unstored() tells that. Must not be called from afterCommit, since the writer would wait for
// itself.
void SqliteAnalyticsClient::Flush() {
  std::unique_lock lock(mu_);
  // The next cycle to start takes every report handed over so far.
  const std::uint64_t target = cyclesStarted_ + 1;
  flushRequested_ = true;
  wake_.notify_one();
  flushed_.wait(lock, [&] { return cyclesDone_ >= target; });
}

std::uint64_t SqliteAnalyticsClient::Stored() const {
  std::lock_guard lock(mu_);
  return stored_;
}
std::uint64_t SqliteAnalyticsClient::Dropped() const {
  std::lock_guard lock(mu_);
  return dropped_;
}
// Run refreshes kept_ at the end of a cycle, so call Flush first for a figure that covers
// everything handed over.
std::uint64_t SqliteAnalyticsClient::Unstored() const {
  std::lock_guard lock(mu_);
  return dropped_ + kept_ + pending_.size();
}
// Stays true after a recovery; the error text is what gets cleared once kept reports are stored.
bool SqliteAnalyticsClient::Failed() const {
  std::lock_guard lock(mu_);
  return failed_;
}
std::string SqliteAnalyticsClient::LastError() const {
  std::lock_guard lock(mu_);
  return lastError_;
}

void SqliteAnalyticsClient::Fail(const std::string& what) {
  bool first;
  {
    std::lock_guard lock(mu_);
    first = !failed_;
    failed_ = true;
    lastError_ = what;
  }
  // Logged outside the lock, so that a slow log does not hold up threads handing over reports.
  if (first) engine::Log::Error("Analytics: reports are not stored: " + what + " (they are kept and tried again)");
}

namespace {
// The low byte of an extended result code is its primary code: SQLITE_CORRUPT_VTAB is 267, and 267
// & 0xff is 11, SQLITE_CORRUPT.
bool IsCorrupt(int code) {
  return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
}
}  // namespace

// Keeps the damaged file (an analyst may want what it still holds) under a
// name that says what it is, with its journal files, so a new database can
// be made in its place.
void SqliteAnalyticsClient::MoveAside(const std::string& why) {
  // The connection must be closed before its file is renamed. When Open calls this, it has already
  // closed its own.
  db_.reset();
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::string aside = path_ + ".corrupt-" + stamp;
  std::error_code ec;
  // A second damaged file within the same second gets "-2", the next "-3", so an earlier one is
  // not overwritten.
  for (int n = 2; std::filesystem::exists(aside, ec); ++n)
    aside = path_ + ".corrupt-" + stamp + "-" + std::to_string(n);
  std::filesystem::rename(path_, aside, ec);
  if (ec) {
    Fail(path_ + " is corrupt (" + why + ") and cannot be moved aside: " + ec.message());
    return;
  }
  // Left under the old name, these would be taken for the new database's own journals. With
  // matching names they still belong to the file moved aside.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    std::error_code ignored;
    if (std::filesystem::exists(path_ + suffix, ignored))
      std::filesystem::rename(path_ + suffix, aside + suffix, ignored);
  }
  engine::Log::Error("Analytics: " + path_ + " is corrupt (" + why + "): moved aside to " + aside +
                     "; a new database is made");
}

bool SqliteAnalyticsClient::Open() {
  // The first attempt may find damage and move the file away; the second then makes a new one. db_
  // is set only at the very end, so a non-null db_ has its insert statement ready.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto db = std::make_unique<Db>();
    std::error_code ec;
    const auto folder = std::filesystem::path(path_).parent_path();
    // An error here is not checked, as opening the file then fails and reports it.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (sqlite3_open_v2(path_.c_str(), &db->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      // SQLite usually hands back a connection even when opening fails, and the message is read
      // from it; it is null only when memory ran out.
      Fail("cannot open " + path_ + ": " + (db->db ? sqlite3_errmsg(db->db) : "out of memory"));
      return false;
    }
    sqlite3_extended_result_codes(db->db, 1);
    sqlite3_busy_timeout(db->db, 2000);
    // WAL with normal syncing: a committed batch survives the process being
    // killed (it is in the OS's hands); only a power cut may lose the last one.
    // Where the file is copied after each commit, the reports must be in the
    // file itself by then, not in a write-ahead log beside it.
    const std::string setup =
        std::string(opts_.afterCommit ? "PRAGMA journal_mode=DELETE;" : "PRAGMA journal_mode=WAL;") +
        "PRAGMA synchronous=NORMAL;" +
        kReportsTableSql;
    char* err = nullptr;
    const int rc = sqlite3_exec(db->db, setup.c_str(), nullptr, nullptr, &err);
    // The message is copied before SQLite's buffer is freed.
    const std::string why = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    if (rc == SQLITE_OK) {
      // A damaged file may open and still fail its first read.
      sqlite3_stmt* check = nullptr;
      int crc = sqlite3_prepare_v2(db->db, "SELECT COUNT(*) FROM reports", -1, &check, nullptr);
      if (crc == SQLITE_OK) crc = sqlite3_step(check) == SQLITE_ROW ? SQLITE_OK : sqlite3_errcode(db->db);
      sqlite3_finalize(check);
      if (IsCorrupt(crc) && attempt == 0) {
        // Closes the file before MoveAside renames it.
        db.reset();
        MoveAside(sqlite3_errstr(crc));
        continue;
      }
    } else if (IsCorrupt(rc) && attempt == 0) {
      db.reset();
      MoveAside(why);
      continue;
    } else {
      Fail("cannot prepare " + path_ + ": " + why);
      return false;
    }
    const char* insert =
        "INSERT INTO reports(time_ms, session, kind, category, action, label, value, interval_ms, name, title)"
        " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
    if (sqlite3_prepare_v2(db->db, insert, -1, &db->insert, nullptr) != SQLITE_OK) {
      Fail("cannot prepare " + path_ + ": " + sqlite3_errmsg(db->db));
      return false;
    }
    db_ = std::move(db);
    return true;
  }
  return false;
}

// The failed transaction was rolled back and the batch is unchanged, so writing it again from its
// first report makes no duplicates. Failures other than damage leave the file alone, and Run keeps
// the batch.
bool SqliteAnalyticsClient::Write(std::vector<Report>& batch) {
  int code = SQLITE_OK;
  if (WriteOnce(batch, code)) return true;
  if (!IsCorrupt(code)) return false;
  // Damage found while writing: the file goes aside and the batch goes into a new one.
  MoveAside(sqlite3_errstr(code));
  return Open() && WriteOnce(batch, code);
}

bool SqliteAnalyticsClient::WriteOnce(std::vector<Report>& batch, int& code) {
  sqlite3* db = db_->db;
  sqlite3_stmt* st = db_->insert;
  bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  auto text = [&](int i, const std::string& s) {
    // SQLITE_STATIC makes SQLite use the batch's own text without a copy, so the batch must not
    // change until its rows are inserted.
    sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
  };
  for (std::size_t i = 0; ok && i < batch.size(); ++i) {
    const Report& r = batch[i];
    // A statement that has been stepped takes no new values until it is reset. Clearing the old
    // ones leaves unused columns NULL; otherwise a screen row after an event would carry that
    // event's category.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    sqlite3_bind_int64(st, 1, r.timeMs);
    text(2, r.session);
    sqlite3_bind_text(st, 3, KindName(static_cast<int>(r.kind)), -1, SQLITE_STATIC);
    switch (r.kind) {
      case Kind::Event:
        text(4, r.a);
        text(5, r.b);
        text(6, r.c);
        sqlite3_bind_int64(st, 7, r.value);
        break;
      case Kind::Timing:
        text(4, r.a);
        sqlite3_bind_int64(st, 8, r.value);
        text(9, r.b);
        text(6, r.c);
        break;
      case Kind::Screen:
        text(10, r.a);
        break;
      case Kind::SessionStart:
      case Kind::SessionStop:
        break;
    }
    ok = sqlite3_step(st) == SQLITE_DONE;
  }
  sqlite3_reset(st);
  if (ok) ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) {
    // Code and message are read before the rollback, which would replace them. The rollback's own
    // result is ignored, since there may be no transaction left to undo.
    code = sqlite3_extended_errcode(db);
    Fail("cannot write " + path_ + ": " + sqlite3_errmsg(db));
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  return ok;
}

void SqliteAnalyticsClient::Run() {
  using Clock = std::chrono::steady_clock;
  // A failure here does not end the thread: db_ stays null and reports are kept meanwhile.
  Open();
  Clock::time_point nextTry = Clock::now() + opts_.retryInterval;
  std::vector<Report> batch, kept;
  batch.reserve(opts_.batchSize);
  for (;;) {
    bool stopping, flushing;
    std::uint64_t cycle;
    {
      std::unique_lock lock(mu_);
      wake_.wait_for(lock, opts_.flushInterval,
                     [&] { return stop_ || flushRequested_ || pending_.size() >= opts_.batchSize; });
      // The flags, the queue and the cycle number are taken under one lock; Flush relies on this
      // to know which cycle holds its reports.
      flushing = flushRequested_;
      flushRequested_ = false;
      stopping = stop_;
      batch.swap(pending_);
      pending_.reserve(opts_.batchSize);
      cycle = ++cyclesStarted_;
    }
    // Kept reports go first, so the rows keep the order of the reports.
    const bool hadKept = !kept.empty();
    if (hadKept) {
      // With r1 and r2 kept and r3 new, the batch becomes r1, r2, r3.
      kept.insert(kept.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
      batch.swap(kept);
      kept.clear();
    }
    std::size_t stored = 0;
    if (!batch.empty()) {
      // A stop or a flush tries the database without regard to nextTry.
      const bool due = stopping || flushing || Clock::now() >= nextTry;
      if (!db_ && due) Open();
      // After a failure the database is tried again only every retryInterval.
      if (db_ && (due || !hadKept)) {
        if (Write(batch)) {
          stored = batch.size();
          batch.clear();
          // Runs without the lock, so other threads can go on queueing reports however long it
          // takes.
          if (opts_.afterCommit) opts_.afterCommit(path_);
        }
      }
      if (!batch.empty()) nextTry = Clock::now() + opts_.retryInterval;
      kept.swap(batch);
      batch.clear();
    }
    {
      std::lock_guard lock(mu_);
      // Published together with cyclesDone_, so the counters already include the batch when Flush
      // returns.
      stored_ += stored;
      if (stored && hadKept) lastError_.clear();  // the kept reports are in
      kept_ = kept.size();
      cyclesDone_ = cycle;
    }
    flushed_.notify_all();
    if (stopping) {
      std::lock_guard lock(mu_);
      // A report may have arrived during the last write. Then the loop goes round again, without
      // waiting because stop_ is still set.
      if (pending_.empty()) {
        dropped_ += kept_;  // the last try failed: these are lost
        kept_ = 0;
        break;
      }
    }
  }
  db_.reset();
}

std::shared_ptr<AnalyticsClient> DefaultAnalyticsClient() {
  // Built once, even if several threads make the first call together.
  static std::shared_ptr<AnalyticsClient> client = [] {
    SqliteAnalyticsClient::Options o;
#ifdef __EMSCRIPTEN__
    // The page's files live in memory; each committed batch is stored in the
    // browser's persistent store, so the reports survive a reload. The
    // writer waits for it, so the next batch cannot change the file while
    // it is copied.
    if (web::HasPersistentStore())
      o.afterCommit = [](const std::string& path) {
        static bool warned = false;
        // The copy is tried after each commit, even once the warning has been given; testing
        // warned first would stop the copying. The flag needs no lock, as only this client's
        // writer thread runs the function.
        if (!web::PersistDataFolder(path, std::chrono::seconds(10)) && !warned) {
          warned = true;
          engine::Log::Warning("Analytics: " + path +
                               " could not be stored in the browser's storage; "
                               "its reports are lost at a reload");
        }
      };
#endif
    return std::make_shared<SqliteAnalyticsClient>(
        (std::filesystem::path(AppPaths::DataDir()) / kAnalyticsDatabaseName).string(), o);
  }();
  return client;
}

}  // namespace platform
