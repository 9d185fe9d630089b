#include "core/logger/logstash_udp_logger_writer.hpp"

#include <sys/socket.h>

#include <asio.hpp>
#include <atomic>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/logger/datagram.hpp"
#include "platform/services/app_paths.hpp"
#ifdef __EMSCRIPTEN__
#include "platform/web/browser.hpp"
#endif

namespace Brintel::Logger {

struct LogstashUdpLoggerWriter::State {
  explicit State(Options o) : opt(std::move(o)) {
    if (opt.threads == 0) opt.threads = 1;
  }

  Options opt;

  // Written once in Init, before the subscription and before any work item
  // exists; read-only afterwards.
  std::string LogstashUrl;
  std::int32_t LogstashPort = 0;
  std::string portText;
  std::string httpUrl;  // the page's collector (it has no UDP)
  DatagramIdentity identity;

  std::optional<asio::thread_pool> pool;
  // Home of the resolver and socket services. It is never run: the workers
  // use only blocking operations, and keeping the sockets off the pool's own
  // context keeps a reactor out of the pool's scheduler, which would
  // otherwise make every queued item wake a thread out of epoll.
  asio::io_context io;

  // Main thread adds, workers subtract when an item is finished.
  std::atomic<std::size_t> pending{0};
  std::atomic<std::size_t> pendingBytes{0};
  std::atomic<bool> stopping{false};

  std::atomic<std::uint64_t> accepted{0}, sent{0}, lostQueueFull{0}, lostTooLarge{0}, lostUnresolved{0},
      lostSendFailed{0}, lostAtShutdown{0};

  // Static fields are replaced as a whole, together with the datagram
  // writer that holds their text, so a worker takes a consistent snapshot
  // while the owner adds entries.
  mutable std::mutex staticMu;
  std::shared_ptr<const nlohmann::ordered_json> staticFields =
      std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::object());
  std::shared_ptr<const DatagramWriter> datagram;

  // The last lookup of the collector's address, good or failed, reused
  // until `addrExpiry`.
  std::mutex addrMu;
  bool haveAddr = false;
  bool addrOk = false;
  asio::ip::udp::endpoint addr;
  std::chrono::steady_clock::time_point addrExpiry;

  std::shared_ptr<const DatagramWriter> DatagramSnapshot() const {
    std::lock_guard lock(staticMu);
    return datagram;
  }

  bool Resolve(asio::ip::udp::endpoint& out) {
    const auto now = std::chrono::steady_clock::now();
    const bool cache = opt.addressCacheTtl.count() > 0;
    if (cache) {
      std::lock_guard lock(addrMu);
      if (haveAddr && now < addrExpiry) {
        out = addr;
        return addrOk;
      }
    }
    asio::ip::udp::resolver resolver(io);
    asio::error_code ec;
    auto results = resolver.resolve(LogstashUrl, portText, ec);
    const bool ok = !ec && !results.empty();
    if (ok) out = results.begin()->endpoint();
    if (cache) {
      std::lock_guard lock(addrMu);
      haveAddr = true;
      addrOk = ok;
      if (ok) addr = out;
      addrExpiry = now + opt.addressCacheTtl;
    }
    return ok;
  }

  // One message: resolve, build, send. Every outcome is counted once.
  void Work(const std::string& message, const std::string& stack, engine::LogType type, std::size_t bytes) {
    Finish(Deliver(message, stack, type), bytes);
  }

  // One connected socket per worker thread, kept from message to message.
  // It is opened anew when the collector's address changes and after any
  // error, so a stale error or a dead socket costs at most the one message
  // that found it.
  struct WorkerSocket {
    std::optional<asio::ip::udp::socket> socket;
    asio::ip::udp::endpoint peer;
  };
  std::vector<WorkerSocket> workerSockets;  // sized in Init, one per pool thread
  std::atomic<std::size_t> nextWorkerSocket{0};
  const std::uint64_t id = NextWriterId();

  static std::uint64_t NextWriterId() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
  }

  // The calling pool thread's socket, or none when more threads run work
  // than were counted (then the message goes on a socket of its own).
  WorkerSocket* ThisWorkersSocket() {
    thread_local std::uint64_t owner = 0;
    thread_local std::size_t index = 0;
    if (owner != id) {
      owner = id;
      index = nextWorkerSocket.fetch_add(1, std::memory_order_relaxed);
    }
    return index < workerSockets.size() ? &workerSockets[index] : nullptr;
  }

  static bool Connect(WorkerSocket& w, asio::io_context& io, const asio::ip::udp::endpoint& to) {
    asio::error_code ec;
    w.socket.emplace(io);
    w.socket->open(to.protocol(), ec);
    if (!ec) w.socket->connect(to, ec);
    if (ec) {
      w.socket.reset();
      return false;
    }
    w.peer = to;
    return true;
  }

  enum class SendResult { Sent, NotSent, ErrorAfterSend };

  // Sends one datagram on a connected socket. A refusal from a local
  // collector (ICMP port unreachable) is set on the socket by the time send
  // returns, and is read (and cleared) here.
  static SendResult SendOn(asio::ip::udp::socket& socket, const std::string& payload) {
    asio::error_code ec;
    socket.send(asio::buffer(payload), 0, ec);
    if (ec) return SendResult::NotSent;
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(socket.native_handle(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
      return SendResult::ErrorAfterSend;
    return SendResult::Sent;
  }

  bool SendOnWorkerSocket(const asio::ip::udp::endpoint& to, const std::string& payload) {
    WorkerSocket* w = ThisWorkersSocket();
    WorkerSocket own;
    if (!w) w = &own;
    if (w->socket && w->peer != to) w->socket.reset();  // the collector's address changed
    const bool fresh = !w->socket;
    if (fresh && !Connect(*w, io, to)) return false;
    SendResult r = SendOn(*w->socket, payload);
    if (r == SendResult::NotSent && !fresh) {
      // A kept socket can hold the error of an earlier datagram (a refusal
      // that came back after that datagram's check), which then fails this
      // send before anything leaves. Send once more on a fresh socket, as
      // the message would have gone on a socket of its own.
      w->socket.reset();
      if (!Connect(*w, io, to)) return false;
      r = SendOn(*w->socket, payload);
    }
    if (r != SendResult::Sent) w->socket.reset();
    return r == SendResult::Sent;
  }

  std::atomic<std::uint64_t>* Deliver(const std::string& message, const std::string& stack, engine::LogType type) {
    if (stopping.load(std::memory_order_relaxed)) return &lostAtShutdown;
    try {
#ifndef __EMSCRIPTEN__
      // The client for host and port: the name is resolved here, off the
      // main thread.
      asio::ip::udp::endpoint endpoint;
      if (!Resolve(endpoint)) return &lostUnresolved;
#endif

      // Pool threads belong to one writer, so the per-second cache of the
      // local date is theirs alone.
      thread_local LocalDateFormatter dates;
      const auto now = opt.clock ? opt.clock() : std::chrono::system_clock::now();
      const std::string payload =
          DatagramSnapshot()->Build(message, stack, dates.Format(now), engine::LogTypeName(type));
      // The same bound in the page, so a collector gets the same messages
      // from every build.
      if (payload.size() > kMaxDatagramBytes) return &lostTooLarge;

#ifdef __EMSCRIPTEN__
      // One POST a message; anything but a 2xx answer loses it.
      const int status = platform::web::PostJson(httpUrl, payload, opt.httpTimeout);
      return status >= 200 && status < 300 ? &sent : &lostSendFailed;
#else
      return SendOnWorkerSocket(endpoint, payload) ? &sent : &lostSendFailed;
#endif
    } catch (...) {
      // Out of memory or a library failure: this message is lost, the
      // worker goes on.
      return &lostSendFailed;
    }
  }

  void Finish(std::atomic<std::uint64_t>* outcome, std::size_t bytes) {
    outcome->fetch_add(1, std::memory_order_relaxed);
    pendingBytes.fetch_sub(bytes, std::memory_order_relaxed);
    pending.fetch_sub(1, std::memory_order_release);
  }
};

LogstashUdpLoggerWriter::LogstashUdpLoggerWriter() : LogstashUdpLoggerWriter(platform::AppPaths::AssetsDir()) {}

LogstashUdpLoggerWriter::LogstashUdpLoggerWriter(const std::filesystem::path& dataFolder, Options options)
    : state_(std::make_shared<State>(std::move(options))) {
  const std::filesystem::path file = dataFolder / kLoggerConfigFileName;
  Init(ReadLoggerConfigText(file), file.string());
}

LogstashUdpLoggerWriter::~LogstashUdpLoggerWriter() {
  Destroy();
}

void LogstashUdpLoggerWriter::Init(const std::string& jsonString, const std::string& file) {
  const LoggerConfig c = ParseLoggerConfig(jsonString, file);
  State& s = *state_;
  s.LogstashUrl = c.logstashHost;
  s.LogstashPort = c.logstashPort;
  s.portText = std::to_string(c.logstashPort);
#ifdef __EMSCRIPTEN__
  if (c.logstashHttpUrl.empty())
    throw LoggerConfigError(file, kLoggerHttpUrlKey,
                            "is missing: the page has no UDP and posts the log to this HTTP address");
#endif
  s.httpUrl = c.logstashHttpUrl;
  s.identity = DatagramIdentity{c.project, c.platform, c.buildName, c.version};
  s.datagram = std::make_shared<const DatagramWriter>(*s.staticFields, s.identity);
  s.workerSockets.resize(s.opt.threads);
  s.pool.emplace(s.opt.threads);
  subscription_ = engine::Log::MessageReceived().Connect(
      [this](const std::string& m, const std::string& st, engine::LogType t) { HandleLog(m, st, t); });
}

void LogstashUdpLoggerWriter::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  subscription_.Disconnect();
  State& s = *state_;
  if (s.pool) {
    WaitIdle(s.opt.drainTimeout);
    // Whatever is still queued is counted lost as it comes up; join waits
    // for the items in flight, so nothing is sent after this returns.
    s.stopping.store(true);
    s.pool->join();
  }
  if (s.opt.report) *s.opt.report << FormatReport(GetStats()) << '\n' << std::flush;
}

void LogstashUdpLoggerWriter::HandleLog(const std::string& logString, const std::string& stackTrace,
                                        engine::LogType type) {
  Send(logString, stackTrace, type);
}

void LogstashUdpLoggerWriter::Send(const std::string& message, const std::string& stack, engine::LogType type) {
  if (destroyed_ || state_->LogstashUrl.empty()) return;
  SendToLogstash(message, stack, type);
}

void LogstashUdpLoggerWriter::SendToLogstash(const std::string& message, const std::string& stack,
                                             engine::LogType type) {
  State& s = *state_;
  const std::size_t bytes = message.size() + stack.size();
  // Escaping only lengthens the text, so such a message can never fit.
  if (bytes > kMaxDatagramBytes) {
    s.lostTooLarge.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // Only this (main) thread adds to the counters, so the check holds until
  // the increment below.
  if (s.pending.load(std::memory_order_relaxed) >= s.opt.maxQueued ||
      s.pendingBytes.load(std::memory_order_relaxed) + bytes > s.opt.maxQueuedBytes) {
    s.lostQueueFull.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  s.pending.fetch_add(1, std::memory_order_relaxed);
  s.pendingBytes.fetch_add(bytes, std::memory_order_relaxed);
  try {
    State* sp = &s;
    asio::post(*s.pool, [sp, message, stack, type, bytes] { sp->Work(message, stack, type, bytes); });
    s.accepted.fetch_add(1, std::memory_order_relaxed);
  } catch (...) {
    s.pendingBytes.fetch_sub(bytes, std::memory_order_relaxed);
    s.pending.fetch_sub(1, std::memory_order_relaxed);
    s.lostQueueFull.fetch_add(1, std::memory_order_relaxed);
  }
}

const nlohmann::ordered_json& LogstashUdpLoggerWriter::StaticFields() const {
  std::lock_guard lock(state_->staticMu);
  return *state_->staticFields;
}

void LogstashUdpLoggerWriter::AddStaticField(const std::string& key, nlohmann::ordered_json value) {
  const std::string out = CamelCaseKey(key);
  if (out.empty()) throw std::invalid_argument("static field key is empty");
  if (IsMemberKey(out)) throw std::invalid_argument("static field \"" + key + "\" would repeat a datagram member");
  std::lock_guard lock(state_->staticMu);
  auto next = std::make_shared<nlohmann::ordered_json>(*state_->staticFields);
  for (const auto& [k, v] : next->items()) {
    if (k != key && CamelCaseKey(k) == out)
      throw std::invalid_argument("static field \"" + key + "\" would repeat static field \"" + k + "\"");
  }
  (*next)[key] = std::move(value);
  auto datagram = std::make_shared<const DatagramWriter>(*next, state_->identity);
  state_->staticFields = std::move(next);
  state_->datagram = std::move(datagram);
}

LogstashUdpLoggerWriter::Stats LogstashUdpLoggerWriter::GetStats() const {
  const State& s = *state_;
  Stats r;
  r.accepted = s.accepted.load();
  r.sent = s.sent.load();
  r.lostQueueFull = s.lostQueueFull.load();
  r.lostTooLarge = s.lostTooLarge.load();
  r.lostUnresolved = s.lostUnresolved.load();
  r.lostSendFailed = s.lostSendFailed.load();
  r.lostAtShutdown = s.lostAtShutdown.load();
  return r;
}

std::size_t LogstashUdpLoggerWriter::Pending() const {
  return state_->pending.load(std::memory_order_acquire);
}

bool LogstashUdpLoggerWriter::WaitIdle(std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Pending() != 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

std::string LogstashUdpLoggerWriter::FormatReport(const Stats& s) {
  std::ostringstream o;
  o << "[LogstashUdpLoggerWriter] remote log: " << s.sent << " sent, " << s.Lost() << " lost (queue full "
    << s.lostQueueFull << ", too large " << s.lostTooLarge << ", unresolved " << s.lostUnresolved << ", send failed "
    << s.lostSendFailed << ", at shutdown " << s.lostAtShutdown << ")";
  return o.str();
}

}  // namespace Brintel::Logger
