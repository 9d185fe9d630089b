// Analytics client: what one report costs the calling (main) thread, and how
// many reports a second the background writer stores.
#include <benchmark/benchmark.h>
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
  static_assert(kRound * 10 < platform::SqliteAnalyticsClient::Options{}.maxPending);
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

}  // namespace

BENCHMARK_MAIN();
