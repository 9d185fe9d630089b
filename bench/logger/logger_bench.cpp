// Remote log writer: the main thread's cost per log call (in a stream of
// calls, and one call after the workers went idle), datagrams per second
// delivered to a loopback collector and the whole process's CPU time per
// delivered datagram, against a plain send() loop and against spdlog's UDP
// sink, both on the calling thread and behind spdlog's asynchronous logger
// (its own thread pool and queue: the fair peer of our hand-off).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <spdlog/spdlog.h>
// The sink header relies on declarations from spdlog.h.
#include <spdlog/async.h>
#include <spdlog/sinks/udp_sink.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/logger/datagram.hpp"
#include "core/logger/logstash_udp_logger_writer.hpp"
#include "platform/engine/log.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Brintel::Logger::LogstashUdpLoggerWriter;

const std::string kMessage = "[GameStateManager] TV model changed: KV02M White 55\" standing, partner NorvaneAR";

// A loopback collector on its own thread, counting datagrams and noting when
// the last one arrived.
class Collector {
 public:
  Collector() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    int buf = 4 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~Collector() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  int Port() const { return port_; }
  std::uint64_t Count() const { return count_.load(); }
  // CPU time the collector's own thread has used, to be taken out of the
  // process's figure: receiving is not the sender's cost.
  double CpuSeconds() const {
    clockid_t id;
    timespec ts{};
    if (::pthread_getcpuclockid(const_cast<std::thread&>(thread_).native_handle(), &id) != 0) return 0;
    ::clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  }
  // Waits until `n` datagrams in all have arrived, or `timeout` passed.
  bool WaitFor(std::uint64_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    const auto deadline = Clock::now() + timeout;
    while (Count() < n)
      if (Clock::now() > deadline)
        return false;
      else
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    return true;
  }
  Clock::time_point Last() const { return Clock::time_point(Clock::duration(last_.load())); }
  // Waits until no datagram has arrived for `quiet`.
  void Settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(100)) const {
    auto n = Count();
    while (true) {
      std::this_thread::sleep_for(quiet);
      auto m = Count();
      if (m == n) return;
      n = m;
    }
  }

 private:
  void Run() {
    constexpr int kBatch = 64;
    std::vector<std::vector<char>> bufs(kBatch, std::vector<char>(65536));
    std::vector<iovec> iov(kBatch);
    std::vector<mmsghdr> msgs(kBatch);
    for (int i = 0; i < kBatch; ++i) {
      iov[i] = {bufs[i].data(), bufs[i].size()};
      msgs[i] = {};
      msgs[i].msg_hdr.msg_iov = &iov[i];
      msgs[i].msg_hdr.msg_iovlen = 1;
    }
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int n = ::recvmmsg(fd_, msgs.data(), kBatch, MSG_DONTWAIT, nullptr);
      if (n > 0) {
        count_ += static_cast<std::uint64_t>(n);
        last_ = Clock::now().time_since_epoch().count();
      }
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> count_{0};
  std::atomic<Clock::rep> last_{0};
  std::thread thread_;
};

fs::path WriteConfig(int port) {
  fs::path dir = fs::temp_directory_path() / ("nv-bench-logger-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  nlohmann::json c = {{"logstashHost", "127.0.0.1"}, {"logstashPort", port}, {"project", "NorvaneAR"},
                      {"platform", "Linux"},         {"buildName", "bench"}, {"version", "1.0.0"}};
  std::ofstream(dir / "loggerConfig.json") << c.dump();
  return dir;
}

double ProcessCpuSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// CPU time of the whole process less the collector's thread, over a span.
class SenderCpu {
 public:
  explicit SenderCpu(const Collector& rx) : rx_(rx), process_(ProcessCpuSeconds()), collector_(rx.CpuSeconds()) {}
  double Seconds() const { return (ProcessCpuSeconds() - process_) - (rx_.CpuSeconds() - collector_); }

 private:
  const Collector& rx_;
  double process_, collector_;
};

// spdlog's loggers send the datagram shaped like ours: the same members
// around the message, the local time and the level (spdlog does not escape
// the message; ours has no character that needs it but the inch sign).
constexpr const char* kSpdlogPattern =
    "{\"project\":\"NorvaneAR\",\"platform\":\"Linux\",\"buildName\":\"bench\",\"version\":\"1.0.0\","
    "\"message\":\"%v\",\"stack\":\"\",\"localDate\":\"%Y-%m-%dT%H:%M:%S.%F%z\",\"level\":\"%l\"}";

std::shared_ptr<spdlog::sinks::udp_sink_mt> SpdlogUdpSink(const Collector& rx) {
  return std::make_shared<spdlog::sinks::udp_sink_mt>(
      spdlog::sinks::udp_sink_config("127.0.0.1", static_cast<std::uint16_t>(rx.Port())));
}

// spdlog's asynchronous logger over the same sink: one worker thread, a
// queue that blocks the caller when full (so nothing is dropped).
struct SpdlogAsync {
  explicit SpdlogAsync(const Collector& rx, std::size_t threads = 1)
      : pool(std::make_shared<spdlog::details::thread_pool>(8192, threads)),
        logger(std::make_shared<spdlog::async_logger>("bench_async", SpdlogUdpSink(rx), pool,
                                                      spdlog::async_overflow_policy::block)) {
    logger->set_pattern(kSpdlogPattern);
  }
  std::shared_ptr<spdlog::details::thread_pool> pool;
  std::shared_ptr<spdlog::async_logger> logger;
};

struct Percentiles {
  double median = 0, p99 = 0, mean = 0;
};
Percentiles Summarise(std::vector<double>& ns) {
  std::sort(ns.begin(), ns.end());
  Percentiles p;
  p.median = ns[ns.size() / 2];
  p.p99 = ns[ns.size() * 99 / 100];
  double sum = 0;
  for (double v : ns) sum += v;
  p.mean = sum / static_cast<double>(ns.size());
  return p;
}

// Figures kept for the side-by-side summary printed at the end.
std::map<std::string, double>& Summary() {
  static std::map<std::string, double> m;
  return m;
}

void Report(benchmark::State& state, const std::string& name, std::vector<double>& ns) {
  auto p = Summarise(ns);
  state.counters["median_ns"] = p.median;
  state.counters["p99_ns"] = p.p99;
  state.counters["mean_ns"] = p.mean;
  Summary()[name + " median ns"] = p.median;
  Summary()[name + " p99 ns"] = p.p99;
}

constexpr int kSamples = 100000;
constexpr int kRound = 2000;  // calls between waits, well under the queue bound

// (a) One engine log call with the writer subscribed: what the main thread
// pays. Measured per call (the timer itself adds ~20 ns). Between rounds the
// queue is let drain, so this is the accepting path, not the drop path.
void BM_MainThread_Writer(benchmark::State& state) {
  engine::Log::SetMainThread();
  Collector rx;
  auto dir = WriteConfig(rx.Port());
  LogstashUdpLoggerWriter::Options o;
  o.report = nullptr;
  o.threads = static_cast<std::size_t>(state.range(0));
  LogstashUdpLoggerWriter w(dir, o);
  std::vector<double> ns;
  ns.reserve(kSamples);
  for (auto _ : state) {
    for (int r = 0; r < kSamples / kRound; ++r) {
      for (int i = 0; i < kRound; ++i) {
        auto t0 = Clock::now();
        engine::Log::Info(kMessage);
        auto t1 = Clock::now();
        ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
      }
      w.WaitIdle(std::chrono::seconds(10));
    }
  }
  w.Destroy();
  state.counters["lost"] = static_cast<double>(w.GetStats().Lost());
  Report(state, "(a) writer, " + std::to_string(state.range(0)) + " workers", ns);
}

// The engine log call with nobody subscribed: the floor under (a).
void BM_MainThread_EngineLogOnly(benchmark::State& state) {
  engine::Log::SetMainThread();
  std::vector<double> ns;
  ns.reserve(kSamples);
  for (auto _ : state) {
    for (int i = 0; i < kSamples; ++i) {
      auto t0 = Clock::now();
      engine::Log::Info(kMessage);
      auto t1 = Clock::now();
      ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
  }
  Report(state, "(a) engine log, no subscriber", ns);
}

// (c) The same message through spdlog's UDP sink, sent on the calling thread.
void BM_MainThread_SpdlogUdpSink(benchmark::State& state) {
  Collector rx;
  spdlog::logger logger("bench_udp", SpdlogUdpSink(rx));
  logger.set_pattern(kSpdlogPattern);
  std::vector<double> ns;
  ns.reserve(kSamples);
  for (auto _ : state) {
    for (int i = 0; i < kSamples; ++i) {
      auto t0 = Clock::now();
      logger.info(kMessage);
      auto t1 = Clock::now();
      ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
  }
  Report(state, "(c) spdlog udp sink", ns);
}

// (c) The same through spdlog's asynchronous logger, drained between rounds
// as in (a).
void BM_MainThread_SpdlogAsync(benchmark::State& state) {
  Collector rx;
  SpdlogAsync s(rx);
  std::vector<double> ns;
  ns.reserve(kSamples);
  std::uint64_t expected = 0;
  for (auto _ : state) {
    for (int r = 0; r < kSamples / kRound; ++r) {
      for (int i = 0; i < kRound; ++i) {
        auto t0 = Clock::now();
        s.logger->info(kMessage);
        auto t1 = Clock::now();
        ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
      }
      expected += kRound;
      rx.WaitFor(expected);
    }
  }
  Report(state, "(c) spdlog async", ns);
}

// (d) Sparse calls: one log call after the workers have gone idle, as most
// calls of an application are. What the caller pays includes waking a
// sleeping worker.
constexpr int kSparseCalls = 2000;
constexpr auto kIdle = std::chrono::milliseconds(1);

template <class Call, class Drained>
void SparseCalls(benchmark::State& state, const std::string& name, Call call, Drained drained) {
  std::vector<double> ns;
  ns.reserve(kSparseCalls);
  for (auto _ : state) {
    for (int i = 0; i < kSparseCalls; ++i) {
      drained(i);
      std::this_thread::sleep_for(kIdle);
      auto t0 = Clock::now();
      call();
      auto t1 = Clock::now();
      ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
  }
  Report(state, "(d) sparse, " + name, ns);
}

void BM_Sparse_Writer(benchmark::State& state) {
  engine::Log::SetMainThread();
  Collector rx;
  auto dir = WriteConfig(rx.Port());
  LogstashUdpLoggerWriter::Options o;
  o.report = nullptr;
  LogstashUdpLoggerWriter w(dir, o);
  SparseCalls(
      state, "writer", [] { engine::Log::Info(kMessage); }, [&](int) { w.WaitIdle(std::chrono::seconds(10)); });
  w.Destroy();
}

void BM_Sparse_SpdlogAsync(benchmark::State& state) {
  Collector rx;
  SpdlogAsync s(rx);
  SparseCalls(
      state, "spdlog async", [&] { s.logger->info(kMessage); },
      [&](int i) { rx.WaitFor(static_cast<std::uint64_t>(i)); });
}

void BM_Sparse_SpdlogUdpSink(benchmark::State& state) {
  Collector rx;
  spdlog::logger logger("bench_udp", SpdlogUdpSink(rx));
  logger.set_pattern(kSpdlogPattern);
  SparseCalls(
      state, "spdlog udp sink", [&] { logger.info(kMessage); }, [](int) {});
}

constexpr int kThroughputMessages = 200000;

// Runs `send` (which hands kThroughputMessages messages over), waits until
// the collector has had them, and reports datagrams per second from the
// first call to the last datagram received, and the CPU time of the whole
// process (less the collector's thread) per delivered datagram.
template <class Send>
void Delivered(benchmark::State& state, const Collector& rx, const std::string& name, Send send) {
  double rate = 0, cpuNs = 0;
  std::uint64_t got = 0;
  for (auto _ : state) {
    const auto before = rx.Count();
    SenderCpu cpu(rx);
    const auto t0 = Clock::now();
    send();
    rx.WaitFor(before + kThroughputMessages, std::chrono::seconds(60));
    const double cpuSecs = cpu.Seconds();
    rx.Settle();
    const double secs = std::chrono::duration<double>(rx.Last() - t0).count();
    got = rx.Count() - before;
    rate = static_cast<double>(got) / secs;
    cpuNs = got ? cpuSecs * 1e9 / static_cast<double>(got) : 0;
    state.SetIterationTime(secs);
  }
  state.counters["delivered"] = static_cast<double>(got);
  state.counters["datagrams_per_s"] = rate;
  state.counters["cpu_ns_per_datagram"] = cpuNs;
  Summary()["(b) " + name + ", datagrams/s"] = rate;
  Summary()["(e) " + name + ", process CPU ns/datagram"] = cpuNs;
}

// (b) Datagrams per second delivered to the collector: the main thread logs
// as fast as the queue bound allows (waiting rather than dropping), timed
// from the first call to the last datagram received.
void BM_Delivered_Writer(benchmark::State& state) {
  engine::Log::SetMainThread();
  Collector rx;
  auto dir = WriteConfig(rx.Port());
  LogstashUdpLoggerWriter::Options o;
  o.report = nullptr;
  o.threads = static_cast<std::size_t>(state.range(0));
  LogstashUdpLoggerWriter w(dir, o);
  Delivered(state, rx, "writer, " + std::to_string(state.range(0)) + " workers", [&] {
    for (int i = 0; i < kThroughputMessages; ++i) {
      while (w.Pending() >= o.maxQueued - 1) std::this_thread::yield();
      engine::Log::Info(kMessage);
    }
    w.WaitIdle(std::chrono::seconds(60));
  });
  w.Destroy();
  state.counters["lost"] = static_cast<double>(w.GetStats().Lost());
}

// (b) spdlog's asynchronous logger over the same sink, one and two workers.
void BM_Delivered_SpdlogAsync(benchmark::State& state) {
  Collector rx;
  SpdlogAsync s(rx, static_cast<std::size_t>(state.range(0)));
  Delivered(state, rx, "spdlog async, " + std::to_string(state.range(0)) + " workers", [&] {
    for (int i = 0; i < kThroughputMessages; ++i) s.logger->info(kMessage);
  });
}

// (b) spdlog's UDP sink on the calling thread.
void BM_Delivered_SpdlogUdpSink(benchmark::State& state) {
  Collector rx;
  spdlog::logger logger("bench_udp", SpdlogUdpSink(rx));
  logger.set_pattern(kSpdlogPattern);
  Delivered(state, rx, "spdlog udp sink", [&] {
    for (int i = 0; i < kThroughputMessages; ++i) logger.info(kMessage);
  });
}

// (b) The reference: one connected UDP socket, send() in a loop, the same
// bytes a datagram of the writer carries.
void BM_Delivered_PlainSend(benchmark::State& state) {
  Collector rx;
  const std::string payload = Brintel::Logger::BuildDatagram(
      nlohmann::ordered_json::object(), {"NorvaneAR", "Linux", "bench", "1.0.0"}, kMessage, "",
      Brintel::Logger::FormatLocalDate(std::chrono::system_clock::now()), "Log");
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(rx.Port()));
  ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  Delivered(state, rx, "plain send() loop", [&] {
    for (int i = 0; i < kThroughputMessages; ++i)
      benchmark::DoNotOptimize(::send(fd, payload.data(), payload.size(), 0));
  });
  ::close(fd);
  state.counters["bytes"] = static_cast<double>(payload.size());
}

// The worker's JSON step alone: our writer, with the static part written
// once ...
void BM_Json_OwnWriter(benchmark::State& state) {
  const Brintel::Logger::DatagramWriter writer(nlohmann::ordered_json::object(),
                                               {"NorvaneAR", "Linux", "bench", "1.0.0"});
  const std::string date = "2024-03-01T12:00:00.1234567+03:00";
  for (auto _ : state) benchmark::DoNotOptimize(writer.Build(kMessage, "", date, "Log"));
}

// ... against building the ordered map and serialising it with the JSON
// library, as the worker first did (about ten times slower, which made it
// the bottleneck of the delivery rate).
void BM_Json_Library(benchmark::State& state) {
  const Brintel::Logger::DatagramIdentity id{"NorvaneAR", "Linux", "bench", "1.0.0"};
  const auto fields = nlohmann::ordered_json::object();
  const std::string date = "2024-03-01T12:00:00.1234567+03:00";
  for (auto _ : state) {
    nlohmann::ordered_json j = fields;
    j["project"] = id.project;
    j["platform"] = id.platform;
    j["buildName"] = id.buildName;
    j["version"] = id.version;
    j["message"] = kMessage;
    j["stack"] = "";
    j["localDate"] = date;
    j["level"] = "Log";
    benchmark::DoNotOptimize(j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  }
}

BENCHMARK(BM_MainThread_EngineLogOnly)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainThread_Writer)->Arg(2)->Arg(3)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainThread_SpdlogUdpSink)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainThread_SpdlogAsync)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sparse_Writer)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sparse_SpdlogAsync)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sparse_SpdlogUdpSink)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Delivered_PlainSend)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Delivered_SpdlogUdpSink)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Delivered_SpdlogAsync)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Delivered_Writer)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Json_OwnWriter);
BENCHMARK(BM_Json_Library);

// The local date: worked out in full each time, and with the per-second
// cache the workers use.
void BM_LocalDate_Full(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Brintel::Logger::FormatLocalDate(std::chrono::system_clock::now()));
}
void BM_LocalDate_Cached(benchmark::State& state) {
  Brintel::Logger::LocalDateFormatter f;
  for (auto _ : state) benchmark::DoNotOptimize(f.Format(std::chrono::system_clock::now()));
}
BENCHMARK(BM_LocalDate_Full);
BENCHMARK(BM_LocalDate_Cached);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nside by side:\n");
  for (const auto& [k, v] : Summary()) std::printf("  %-48s %14.0f\n", k.c_str(), v);
  auto& s = Summary();
  auto ratio = [&](const char* label, const std::string& num, const std::string& den) {
    auto n = s.find(num), d = s.find(den);
    if (n != s.end() && d != s.end() && d->second != 0) std::printf("  %-48s %14.2f\n", label, n->second / d->second);
  };
  ratio("spdlog sink / writer, median main-thread cost", "(c) spdlog udp sink median ns",
        "(a) writer, 2 workers median ns");
  ratio("spdlog async / writer, median main-thread cost", "(c) spdlog async median ns",
        "(a) writer, 2 workers median ns");
  ratio("writer / spdlog async, sparse call median", "(d) sparse, writer median ns",
        "(d) sparse, spdlog async median ns");
  ratio("writer (2 workers) / spdlog async (1), CPU/datagram", "(e) writer, 2 workers, process CPU ns/datagram",
        "(e) spdlog async, 1 workers, process CPU ns/datagram");
  auto plain = s.find("(b) plain send() loop, datagrams/s");
  auto two = s.find("(b) writer, 2 workers, datagrams/s");
  if (plain != s.end() && two != s.end())
    std::printf("  %-48s %14.2f\n", "writer (2 workers) / plain send()", two->second / plain->second);
  return 0;
}
