// Analytics client: what one report costs the calling (main) thread, and how
// many reports a second the background writer stores, next to plain SQLite
// storing the same reports on the calling thread (same schema, pragmas,
// prepared insert and batch of 4,096 a transaction): the floor of the store.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/io/trace.hpp"
#include "platform/services/analytics_client.hpp"

namespace {

namespace fs = std::filesystem;

std::string FreshDatabase(const char* tag) {
  const fs::path dir = fs::temp_directory_path() / ("nv-bench-analytics-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path db = dir / (std::string(tag) + ".db");
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db.string() + suffix);
  return db.string();
}

// Reports handed over between two untimed waits for the writer: far below
// the client's bound on pending reports, so every timed call takes the
// accepting path, never the drop path.
constexpr std::size_t kRound = 10000;

// Main-thread cost of one event report as the application makes it: with
// the trace line formatted and a trace sink installed (the runner's case).
void BM_EventReportMainThread(benchmark::State& state) {
  const bool traced = state.range(0) != 0;
  const int sink = traced ? platform::Trace::AddSink(
                                [](const std::string&, const std::string& d) { benchmark::DoNotOptimize(d.data()); })
                          : 0;
  platform::SqliteAnalyticsClient::Options o;
  o.trace = traced;
  platform::SqliteAnalyticsClient client(FreshDatabase("cost"), o);
  // The rounds stay far below the bound, so no report is ever dropped.
  if (kRound * 10 >= o.maxPending) {
    state.SkipWithError("the round is too close to the pending bound");
    return;
  }
  client.StartSession();
  std::size_t n = 0;
  for (auto _ : state) {
    client.LogEvent("BuyButton", "NorvaneAR_Markerless_Android", "Vista V60 55\"", 0);
    if (++n % kRound == 0) {
      state.PauseTiming();
      client.Flush();
      state.ResumeTiming();
    }
  }
  client.Flush();
  // Stored and dropped reports of this run, the session start included.
  state.counters["stored"] = static_cast<double>(client.Stored());
  state.counters["dropped"] = static_cast<double>(client.Dropped());
  if (client.Dropped() != 0) state.SkipWithError("reports were dropped: the figure would include the drop path");
  if (traced) platform::Trace::RemoveSink(sink);
}
BENCHMARK(BM_EventReportMainThread)->Arg(0)->Arg(1)->Repetitions(9)->ReportAggregatesOnly(true);

// Sustained storage: a burst of reports handed over, timed until all are on
// disk. items_per_second is reports stored per second.
void BM_SustainedReportsStored(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  platform::SqliteAnalyticsClient::Options o;
  o.trace = false;
  platform::SqliteAnalyticsClient client(FreshDatabase("sustained"), o);
  std::uint64_t stored = 0;
  for (auto _ : state) {
    const std::uint64_t before = client.Stored();
    for (std::size_t i = 0; i < n; ++i)
      client.LogTiming("TV Time", static_cast<std::int64_t>(i), "Vista V60@55", "Time");
    client.Flush();
    stored += client.Stored() - before;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(stored));
  state.counters["dropped"] = static_cast<double>(client.Dropped());
}
BENCHMARK(BM_SustainedReportsStored)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same burst stored by plain SQLite on this thread: no queue, no writer
// thread, no retry or damage handling.
void BM_SustainedReportsStored_PlainSqlite(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::size_t batch = platform::SqliteAnalyticsClient::Options{}.batchSize;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(FreshDatabase("plain").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    state.SkipWithError("cannot open the database");
    sqlite3_close(db);
    return;
  }
  const std::string setup =
      std::string("PRAGMA journal_mode=WAL;PRAGMA synchronous=NORMAL;") + platform::kReportsTableSql;
  sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO reports(time_ms, session, kind, category, action, label, value, interval_ms, name, "
                     "title) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                     -1, &st, nullptr);
  const std::string session = "0123456789abcdef", category = "TV Time", name = "Vista V60@55", label = "Time";
  std::uint64_t stored = 0;
  for (auto _ : state) {
    for (std::size_t first = 0; first < n; first += batch) {
      sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
      for (std::size_t i = first; i < std::min(n, first + batch); ++i) {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        sqlite3_bind_int64(st, 1, static_cast<sqlite3_int64>(i));
        sqlite3_bind_text(st, 2, session.data(), static_cast<int>(session.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 3, "timing", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 4, category.data(), static_cast<int>(category.size()), SQLITE_STATIC);
        sqlite3_bind_int64(st, 8, static_cast<sqlite3_int64>(i));
        sqlite3_bind_text(st, 9, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 6, label.data(), static_cast<int>(label.size()), SQLITE_STATIC);
        if (sqlite3_step(st) == SQLITE_DONE) ++stored;
      }
      sqlite3_reset(st);
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  state.SetItemsProcessed(static_cast<std::int64_t>(stored));
  if (stored != n * static_cast<std::uint64_t>(state.iterations())) state.SkipWithError("not every report was stored");
}
BENCHMARK(BM_SustainedReportsStored_PlainSqlite)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
