// Whole processes, side by side, with the child's CPU time (user + system of
// all its threads, Mesa's included, from wait4) and its peak resident set:
// - the default scenario run headless against `norvane-ar --help`, the
//   launch floor (exec, dynamic loading, static initialisation and the
//   argument parser, nothing of the application); each iteration runs both,
//   so the ratios hold on any machine;
// - the default scenario with its snapshots (`--frames-out`);
// - one drawn Markerless frame at 1080 x 2340 with the TV placed: the same
//   scenario run with and without extra frames after its last step, the
//   difference divided by their number.
//
// - a drawn Marker-mode frame with the print held, the pixel tracker against
//   the geometric one in the same run (each iteration runs both, on all
//   cores and on two), the per-frame difference as above.
//
// NV_BENCH_APP and NV_BENCH_ASSETS run another build of the application
// (an older commit, for a before/after in one session) with its own assets.
// Each case's runs write into a folder of its own under the temporary
// folder, removed when the case ends.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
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

// Runs `args` with its output thrown away and returns what it used;
// `twoCores`: on the first two processors only, with Mesa's software
// renderer told so (as on a two-core machine).
Usage Run(const std::vector<std::string>& args, bool twoCores = false) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  Usage u;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (!twoCores || std::string(*e).rfind("LP_NUM_THREADS=", 0) != 0) env.emplace_back(*e);
  if (twoCores) env.emplace_back("LP_NUM_THREADS=2");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The child inherits the affinity of the thread that spawns it.
  cpu_set_t all, two;
  sched_getaffinity(0, sizeof(all), &all);
  if (twoCores) {
    // The first two of the cores this process may use (others on the
    // machine may be kept for other work).
    CPU_ZERO(&two);
    for (int c = 0, n = 0; c < CPU_SETSIZE && n < 2; ++c)
      if (CPU_ISSET(c, &all)) CPU_SET(c, &two), ++n;
    sched_setaffinity(0, sizeof(two), &two);
  }
  const int spawned = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  if (twoCores) sched_setaffinity(0, sizeof(all), &all);
  posix_spawn_file_actions_destroy(&fa);
  if (spawned != 0) return u;
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) return u;
  u.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  u.cpuMs = (static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
             static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3);
  u.peakRssMb = static_cast<double>(ru.ru_maxrss) / 1024.0;  // kilobytes on Linux
  return u;
}

// The application, its assets, and a folder of this run's own for its data
// and gallery (made afresh, so that runs side by side, or one left behind by
// a run that was stopped, never share one), removed at the end.
struct Paths {
  std::string app = FromEnv("NV_BENCH_APP", NV_APP);
  std::string assets = FromEnv("NV_BENCH_ASSETS", NV_SOURCE_DIR "/assets");
  std::filesystem::path dir;
  Paths() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nv-bench-process-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a folder like " + tmpl);
    dir = tmpl;
    std::filesystem::create_directories(dir / "data");
    std::filesystem::create_directories(dir / "gallery");
  }
  ~Paths() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  Paths(const Paths&) = delete;
  Paths& operator=(const Paths&) = delete;
  std::vector<std::string> Args(const std::string& scenario) const {
    return {app, "--assets-dir", assets, "--data-dir", (dir / "data").string(), "--gallery-dir",
            (dir / "gallery").string(), "--scenario", scenario};
  }
};

void BM_DefaultScenarioHeadless_AgainstLaunchFloor(benchmark::State& state) {
  const Paths p;
  const std::vector<std::string> floor = {p.app, "--help"};
  const std::vector<std::string> run = p.Args(p.assets + "/scenarios/default.json");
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
}
BENCHMARK(BM_DefaultScenarioHeadless_AgainstLaunchFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DefaultScenarioFramesOut(benchmark::State& state) {
  Paths p;
  std::vector<std::string> args = p.Args(p.assets + "/scenarios/default.json");
  args.insert(args.end(), {"--frames-out", (p.dir / "shots").string()});
  double cpu = 0;
  for (auto _ : state) {
    const Usage u = Run(args);
    if (u.status != 0) {
      state.SkipWithError(("exit status " + std::to_string(u.status)).c_str());
      break;
    }
    state.SetIterationTime(u.cpuMs / 1e3);
    cpu += u.cpuMs;
  }
  state.counters["cpu_ms"] = cpu / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.SetLabel("child CPU (user+sys) of the default scenario with --frames-out");
}
BENCHMARK(BM_DefaultScenarioFramesOut)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DrawnMarkerlessFrame(benchmark::State& state) {
  Paths p;
  constexpr int kFrames = 120;
  std::vector<std::string> args = p.Args(NV_SOURCE_DIR "/bench/process/markerless_placed.json");
  args.insert(args.end(), {"--device", NV_SOURCE_DIR "/bench/process/phone-1080x2340.json", "--draw",
                           "--marker-engine", "geometric", "--frames"});
  std::vector<std::string> shortRun = args, longRun = args;
  shortRun.push_back("0");
  longRun.push_back(std::to_string(kFrames));
  double perFrame = 0;
  for (auto _ : state) {
    const Usage a = Run(shortRun), b = Run(longRun);
    if (a.status != 0 || b.status != 0) {
      state.SkipWithError(("exit status " + std::to_string(a.status) + ", " + std::to_string(b.status)).c_str());
      break;
    }
    const double ms = std::max(0.0, b.cpuMs - a.cpuMs) / kFrames;
    state.SetIterationTime(ms / 1e3);
    perFrame += ms;
  }
  state.counters["frame_cpu_ms"] =
      perFrame / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.SetLabel("child CPU (user+sys, all threads) per drawn frame, TV placed");
}
BENCHMARK(BM_DrawnMarkerlessFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// A drawn Marker-mode frame with the print held: the Corsa ZT 43 hanging on
// the wall print (the whole print in view), the scenario run with and without
// extra frames after its last step, with the pixel tracker and with the
// geometric one, side by side in each iteration. The screen shows the
// camera's picture either way, so the room is drawn for both; what the
// pixel tracker adds is reading its part of the picture and searching it.
void BM_DrawnMarkerFrame_VisionAgainstGeometric(benchmark::State& state) {
  const bool twoCores = state.range(0) == 2;
  Paths p;
  constexpr int kFrames = 120;
  std::vector<std::string> args = p.Args(NV_SOURCE_DIR "/tests/scenarios/marker_hanging_wall.json");
  args.insert(args.end(), {"--draw", "--marker-engine"});
  auto with = [&](const char* engine, int frames) {
    std::vector<std::string> a = args;
    a.insert(a.end(), {engine, "--frames", std::to_string(frames)});
    return a;
  };
  double vision = 0, geometric = 0;
  for (auto _ : state) {
    const Usage g0 = Run(with("geometric", 0), twoCores), g1 = Run(with("geometric", kFrames), twoCores);
    const Usage v0 = Run(with("vision", 0), twoCores), v1 = Run(with("vision", kFrames), twoCores);
    for (const Usage& u : {g0, g1, v0, v1})
      if (u.status != 0) {
        state.SkipWithError(("exit status " + std::to_string(u.status)).c_str());
        return;
      }
    const double g = std::max(0.0, g1.cpuMs - g0.cpuMs) / kFrames, v = std::max(0.0, v1.cpuMs - v0.cpuMs) / kFrames;
    state.SetIterationTime(v / 1e3);
    vision += v;
    geometric += g;
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["vision_frame_cpu_ms"] = vision / n;
  state.counters["geometric_frame_cpu_ms"] = geometric / n;
  state.counters["cpu_ratio"] = geometric > 0 ? vision / geometric : 0;
  state.SetLabel(twoCores ? "two cores (LP_NUM_THREADS=2)" : "all cores");
}
BENCHMARK(BM_DrawnMarkerFrame_VisionAgainstGeometric)
    ->ArgName("cores")
    ->Arg(0)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
