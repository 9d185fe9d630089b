// Whole processes, side by side: the default scenario run headless against
// `norvane-ar --help`, the launch floor (exec, dynamic loading, static
// initialisation and the argument parser, nothing of the application). Each
// iteration runs both and reports the child's CPU time (user + system, from
// wait4) and its peak resident set, so the ratios hold on any machine.
//
// NV_BENCH_APP and NV_BENCH_ASSETS run another build of the application
// (an older commit, for a before/after in one session) with its own assets.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string FromEnv(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

struct Usage {
  double cpuMs = 0;
  double peakRssMb = 0;
  int status = -1;
};

// Runs `args` with its output thrown away and returns what it used.
Usage Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  Usage u;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&fa);
    return u;
  }
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) return u;
  u.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  u.cpuMs = (static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
             static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3);
  u.peakRssMb = static_cast<double>(ru.ru_maxrss) / 1024.0;  // kilobytes on Linux
  return u;
}

void BM_DefaultScenarioHeadless_AgainstLaunchFloor(benchmark::State& state) {
  const std::string app = FromEnv("NV_BENCH_APP", NV_APP);
  const std::string assets = FromEnv("NV_BENCH_ASSETS", NV_SOURCE_DIR "/assets");
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "nv-bench-process";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "data");
  std::filesystem::create_directories(dir / "gallery");
  const std::vector<std::string> floor = {app, "--help"};
  const std::vector<std::string> run = {app,
                                        "--assets-dir",
                                        assets,
                                        "--data-dir",
                                        (dir / "data").string(),
                                        "--gallery-dir",
                                        (dir / "gallery").string(),
                                        "--scenario",
                                        assets + "/scenarios/default.json"};
  Usage f, r;
  double cpu = 0, floorCpu = 0, rss = 0, floorRss = 0;
  for (auto _ : state) {
    f = Run(floor);
    r = Run(run);
    if (f.status != 0 || r.status != 0) {
      state.SkipWithError(("exit status: --help " + std::to_string(f.status) + ", scenario " +
                           std::to_string(r.status))
                              .c_str());
      break;
    }
    state.SetIterationTime(r.cpuMs / 1e3);
    cpu += r.cpuMs;
    floorCpu += f.cpuMs;
    rss = std::max(rss, r.peakRssMb);
    floorRss = std::max(floorRss, f.peakRssMb);
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["cpu_ms"] = cpu / n;
  state.counters["floor_cpu_ms"] = floorCpu / n;
  state.counters["cpu_ratio"] = floorCpu > 0 ? cpu / floorCpu : 0;
  state.counters["peak_rss_MB"] = rss;
  state.counters["floor_peak_rss_MB"] = floorRss;
  state.counters["rss_ratio"] = floorRss > 0 ? rss / floorRss : 0;
  state.SetLabel("child CPU (user+sys) and peak RSS; floor: norvane-ar --help");
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DefaultScenarioHeadless_AgainstLaunchFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
