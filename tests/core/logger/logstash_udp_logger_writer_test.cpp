/*
 * Runs the UDP log writer against a real socket on loopback: a test writes a config file naming
 * the receiver's port, makes the writer, logs through the engine log, waits until the writer is
 * idle and drains the receiver. In between, the writer queues each message and a worker stamps it
 * with the clock, builds a JSON datagram and sends it. Fixed clocks and a fixed time zone make the
 * dates exact, and a blocking clock holds the worker so the queue fills. Losses are checked
 * through the writer's counters, sorted by cause.
 */
#include "core/logger/logstash_udp_logger_writer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "core/logger/datagram.hpp"
#include "platform/engine/log.hpp"
#include "platform/services/app_paths.hpp"
#include "tests/core/logger/udp_receiver.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Brintel::Logger::LoggerConfigError;
using Brintel::Logger::LogstashUdpLoggerWriter;
using engine::Log;
using engine::LogType;
using Json = nlohmann::ordered_json;

// 2024-03-01 09:00:00 UTC: noon in the test's fixed zone (UTC+3).
std::chrono::system_clock::time_point Noon() {
  using namespace std::chrono;
  return sys_days{year{2024} / March / 1} + 9h;
}

// Local time depends on TZ; the tests pin it to a fixed offset (POSIX form,
// so no zone database is needed) and put it back afterwards.
class ScopedTz {
 public:
  explicit ScopedTz(const char* tz) {
    // The old value is copied into a string, since the pointer from getenv may stop being valid
    // once setenv changes the variable. tzset makes the C library pick up the new zone, on the way
    // in and on the way out.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ScopedTz() {
    if (saved_.empty()) {
      ::unsetenv("TZ");
    } else {
      ::setenv("TZ", saved_.c_str(), 1);
    }
    ::tzset();
  }

 private:
  std::string saved_;
};

// Member order matters: the writer is declared last and so dies first, while the receiver it sends
// to and the stream it reports into still exist. The zone is set before anything else and put back
// last.
class RemoteLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The writer forwards just what the main thread logs, so the thread running the test has to be
    // registered as such or nothing would arrive.
    Log::SetMainThread();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("nv-remote-log-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    writer_.reset();
    fs::remove_all(dir_);
  }

  Json BaseConfig() const {
    return Json{{"logstashHost", "127.0.0.1"}, {"logstashPort", rx_.Port()}, {"project", "NorvaneAR"},
                {"platform", "Linux"},         {"buildName", "b-7"},         {"version", "1.2.3"}};
  }
  fs::path ConfigPath() const { return dir_ / "loggerConfig.json"; }
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete before a writer reads it. Binary mode keeps the bytes as given.
  void WriteConfig(const std::string& text) { std::ofstream(ConfigPath(), std::ios::binary) << text; }
  void WriteConfig(const Json& j) { WriteConfig(j.dump(2)); }

  LogstashUdpLoggerWriter::Options Quiet(LogstashUdpLoggerWriter::Options o = {}) {
    o.report = &report_;
    return o;
  }
  LogstashUdpLoggerWriter& Make(LogstashUdpLoggerWriter::Options o = {}) {
    // The new writer is built before the assignment destroys the old one. Tests that make several
    // therefore reset writer_ first, so that two are not subscribed to the log at once.
    writer_ = std::make_unique<LogstashUdpLoggerWriter>(dir_, Quiet(std::move(o)));
    return *writer_;
  }
  // One worker sends in logging order, which lets a test match datagrams to
  // messages by position.
  LogstashUdpLoggerWriter& MakeOrdered(std::function<std::chrono::system_clock::time_point()> clock = Noon) {
    LogstashUdpLoggerWriter::Options o;
    o.threads = 1;
    o.clock = std::move(clock);
    return Make(std::move(o));
  }

  std::vector<std::string> SettleAndDrain() {
    // Waiting first means the worker has finished sending, so Drain finds the datagrams already at
    // the socket. A timeout fails the test but the drain still runs, showing what did arrive.
    EXPECT_TRUE(writer_->WaitIdle(5s));
    return rx_.Drain();
  }

  // POSIX counts the offset westwards, so "UTC-3" is three hours ahead of UTC and 09:00 UTC reads
  // as 12:00+03:00.
  ScopedTz tz_{"UTC-3"};
  nvtest::UdpReceiver rx_;
  fs::path dir_;
  std::ostringstream report_;
  std::unique_ptr<LogstashUdpLoggerWriter> writer_;
};

TEST_F(RemoteLogTest, DatagramHoldsStaticFieldsThenTheEightMembersCompactly) {
  WriteConfig(BaseConfig());
  auto& w = MakeOrdered([] { return Noon() + 500ms; });
  // The key goes out with its first letter lowered, "AppId" as "appId", and static fields come
  // before the fixed members in the order they were added.
  w.AddStaticField("AppId", "nv");
  w.AddStaticField("session", 3);
  Log::Info("hello");
  Log::Write(LogType::Error, "failed", "at Foo()\nat Bar()");

  auto got = SettleAndDrain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], R"({"appId":"nv","session":3,"project":"NorvaneAR","platform":"Linux","buildName":"b-7",)"
                    R"("version":"1.2.3","message":"hello","stack":"","localDate":"2024-03-01T12:00:00.5+03:00",)"
                    R"("level":"Log"})");
  // The stack text contains a parenthesis followed by a quote, which would end a plain raw string,
  // hence the j delimiter. Inside it \n is a backslash and an n, the escaped form expected in the
  // datagram.
  EXPECT_EQ(got[1], R"({"appId":"nv","session":3,"project":"NorvaneAR","platform":"Linux","buildName":"b-7",)"
                    R"j("version":"1.2.3","message":"failed","stack":"at Foo()\nat Bar()",)j"
                    R"("localDate":"2024-03-01T12:00:00.5+03:00","level":"Error"})");
}

TEST_F(RemoteLogTest, LevelIsTheEngineTypeNameAndZeroFractionHasNoPoint) {
  WriteConfig(BaseConfig());
  MakeOrdered();
  const std::vector<std::pair<LogType, std::string>> cases = {{LogType::Error, "Error"},
                                                              {LogType::Assert, "Assert"},
                                                              {LogType::Warning, "Warning"},
                                                              {LogType::Log, "Log"},
                                                              {LogType::Exception, "Exception"}};
  for (const auto& [type, name] : cases) Log::Write(type, name);
  auto got = SettleAndDrain();
  ASSERT_EQ(got.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Json j = Json::parse(got[i]);
    EXPECT_EQ(j["message"], cases[i].second);
    EXPECT_EQ(j["level"], cases[i].second);
    EXPECT_EQ(j["localDate"], "2024-03-01T12:00:00+03:00");
  }
}

TEST_F(RemoteLogTest, StringsAreEscapedAsJsonAndInvalidUtf8IsReplaced) {
  WriteConfig(BaseConfig());
  MakeOrdered();
  struct Case {
    std::string text;
    std::string escaped;  // as it must appear between the quotes
  };
  // The row "a\nb\rc\td\be\ff" alternates letters with the five controls that have short JSON
  // escapes. The row with a NUL passes its length, 4, because a string built from the bare literal
  // would stop at the NUL.
  const std::vector<Case> cases = {
      {"say \"hi\"", R"(say \"hi\")"},
      {R"(C:\path\file)", R"(C:\\path\\file)"},
      {"a\nb\rc\td\be\ff", R"(a\nb\rc\td\be\ff)"},
      {std::string("\x01\x1f\0z", 4), R"(\u0001\u001f\u0000z)"},
      {"Статус: подключено / ok", "Статус: подключено / ok"},
      {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
      {"cut \xD0", "cut \xEF\xBF\xBD"},
  };
  for (const auto& c : cases) Log::Write(LogType::Warning, c.text, c.text);
  auto got = SettleAndDrain();
  ASSERT_EQ(got.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].escaped);
    EXPECT_NE(got[i].find("\"message\":\"" + cases[i].escaped + "\",\"stack\":\"" + cases[i].escaped + "\","),
              std::string::npos)
        << got[i];
    EXPECT_FALSE(Json::parse(got[i], nullptr, false).is_discarded());
  }
  EXPECT_EQ(got[0].rfind("\xEF\xBB\xBF", 0), std::string::npos) << "no byte-order mark";
}

TEST(RemoteLogDate, FractionTrimmedAndLocalOffsetWritten) {
  using namespace std::chrono;
  struct Case {
    const char* tz;
    system_clock::time_point t;
    const char* expected;
  };
  const auto noon = Noon();
  // Fractions are cut to seven digits, units of 100 ns, and trailing zeros dropped: 120 ms gives
  // .12, 100 ns gives .0000001, while 99 ns is below one unit and leaves no point. The late
  // December row crosses into the next year, 22:30 plus 3 h being 01:30, and the XST row lies west
  // of UTC: 09:00 less 5:30 is 03:30.
  const std::vector<Case> cases = {
      {"UTC-3", noon, "2024-03-01T12:00:00+03:00"},
      {"UTC-3", noon + 500ms, "2024-03-01T12:00:00.5+03:00"},
      {"UTC-3", noon + 120ms, "2024-03-01T12:00:00.12+03:00"},
      {"UTC-3", noon + 123456700ns, "2024-03-01T12:00:00.1234567+03:00"},
      {"UTC-3", noon + 100ns, "2024-03-01T12:00:00.0000001+03:00"},
      {"UTC-3", noon + 99ns, "2024-03-01T12:00:00+03:00"},
      {"UTC-3", sys_days{year{2023} / December / 31} + 22h + 30min, "2024-01-01T01:30:00+03:00"},
      {"XST+5:30", noon, "2024-03-01T03:30:00-05:30"},
      {"UTC0", noon, "2024-03-01T09:00:00+00:00"},
  };
  for (const auto& c : cases) {
    ScopedTz tz(c.tz);
    EXPECT_EQ(Brintel::Logger::FormatLocalDate(c.t), c.expected) << c.tz;
  }
}

TEST_F(RemoteLogTest, PortAsStringOrNumberReachesTheSamePort) {
  for (Json port : {Json(std::to_string(rx_.Port())), Json(rx_.Port())}) {
    SCOPED_TRACE(port.dump());
    Json c = BaseConfig();
    c["logstashPort"] = port;
    WriteConfig(c);
    MakeOrdered();
    Log::Info("port " + port.dump());
    auto got = SettleAndDrain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Json::parse(got[0])["message"], "port " + port.dump());
    writer_.reset();
  }
}

// The page's collector address is optional; where given, it is an http(s)
// address or a path on the page's server, and the desktop build still sends
// datagrams.
TEST_F(RemoteLogTest, HttpAddressIsReadWhereGivenAndDatagramsStillGo) {
  for (const char* address : {"http://127.0.0.1:8080/log", "https://logs.example.com", "/remote-log", "/"}) {
    SCOPED_TRACE(address);
    Json c = BaseConfig();
    c["logstashHttpUrl"] = address;
    EXPECT_EQ(Brintel::Logger::ParseLoggerConfig(c.dump(), "loggerConfig.json").logstashHttpUrl, address);
    WriteConfig(c);
    MakeOrdered();
    Log::Info("with an http address");
    EXPECT_EQ(SettleAndDrain().size(), 1u);
    writer_.reset();
  }
  EXPECT_EQ(Brintel::Logger::ParseLoggerConfig(BaseConfig().dump(), "loggerConfig.json").logstashHttpUrl, "");
}

TEST_F(RemoteLogTest, UnusableConfigurationFailsNamingFileAndKey) {
  struct Case {
    std::string name;
    std::function<std::string(Json)> text;  // the file's text from the base configuration
    std::string key;
  };
  // This helper and the next return a function that edits a copy of the base configuration, so
  // each row breaks one thing and the rest stays valid.
  auto without = [](const char* k) {
    return [k](Json c) {
      c.erase(k);
      return c.dump();
    };
  };
  auto with = [](const char* k, Json v) {
    return [k, v](Json c) {
      c[k] = v;
      return c.dump();
    };
  };
  // An empty key marks failures of the file as a whole, with no single key to name. The port rows
  // include values that loose parsing would accept: 4294972296 is 2^32 + 5000 and would wrap to
  // 5000 in 32 bits, and 0x1388 is 5000 in hex. The host with a NUL passes its length, 14, since
  // the literal alone would stop at the NUL and be a valid address.
  std::vector<Case> cases = {
      {"broken json", [](Json) { return std::string("{\"logstashHost\": \"127.0.0.1\","); }, ""},
      {"not an object", [](Json) { return std::string("[1, 2]"); }, ""},
      {"port not decimal", with("logstashPort", "50x0"), "logstashPort"},
      {"port empty", with("logstashPort", ""), "logstashPort"},
      {"port hex", with("logstashPort", "0x1388"), "logstashPort"},
      {"port padded", with("logstashPort", " 5000"), "logstashPort"},
      {"port fraction", with("logstashPort", 5000.5), "logstashPort"},
      {"port beyond 32 bits", with("logstashPort", "4294972296"), "logstashPort"},
      {"port not a UDP port", with("logstashPort", 70000), "logstashPort"},
      {"port zero", with("logstashPort", 0), "logstashPort"},
      {"port boolean", with("logstashPort", true), "logstashPort"},
      {"host an object", with("logstashHost", Json::object()), "logstashHost"},
      {"host with NUL", with("logstashHost", std::string("127.0.0.1\0evil", 14)), "logstashHost"},
      {"host empty: nothing could be sent", with("logstashHost", ""), "logstashHost"},
      {"host a number", with("logstashHost", 127), "logstashHost"},
      {"project a boolean", with("project", true), "project"},
      {"http address a number", with("logstashHttpUrl", 8080), "logstashHttpUrl"},
      {"http address null", with("logstashHttpUrl", nullptr), "logstashHttpUrl"},
      {"http address empty", with("logstashHttpUrl", ""), "logstashHttpUrl"},
      {"http address of another scheme", with("logstashHttpUrl", "ftp://logs.example.com/"), "logstashHttpUrl"},
      {"http address without a host", with("logstashHttpUrl", "http:///log"), "logstashHttpUrl"},
      {"http address of another server, scheme left out", with("logstashHttpUrl", "//logs.example.com/"),
       "logstashHttpUrl"},
      {"http address relative", with("logstashHttpUrl", "remote-log"), "logstashHttpUrl"},
      {"http address with a space", with("logstashHttpUrl", "/remote log"), "logstashHttpUrl"},
      {"http address with a newline", with("logstashHttpUrl", "http://a/\nb"), "logstashHttpUrl"},
      {"port out of range",
       [](Json c) {
         // 1e400 is beyond the range of a double, so a Json value cannot hold it. 12345 is written
         // as a marker and replaced in the text.
         c["logstashPort"] = 12345;
         std::string t = c.dump();
         return t.replace(t.find("12345"), 5, "1e400");
       },
       ""},
      {"repeated key",
       [](Json c) {
         std::string t = c.dump();
         // Position 1 is just after the opening brace. A Json object cannot hold the same key
         // twice, so the second "project" has to be put into the text.
         return t.insert(1, "\"project\":\"x\",");
       },
       ""},
  };
  for (const char* k : {"logstashHost", "logstashPort", "project", "platform", "buildName", "version"}) {
    cases.push_back({std::string("missing ") + k, without(k), k});
    cases.push_back({std::string("null ") + k, with(k, nullptr), k});
  }

  const std::size_t handlers = Log::MessageReceived().HandlerCount();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteConfig(c.text(BaseConfig()));
    try {
      LogstashUdpLoggerWriter w(dir_, Quiet());
      ADD_FAILURE() << "constructed";
    } catch (const LoggerConfigError& e) {
      EXPECT_EQ(e.File(), ConfigPath().string());
      EXPECT_EQ(e.Key(), c.key);
      EXPECT_NE(std::string(e.what()).find(ConfigPath().string()), std::string::npos) << e.what();
      if (!c.key.empty()) {
        EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos) << e.what();
      }
    }
    // A constructor that throws must not leave its handler on the log, since the object behind it
    // is gone and the next message would call into it.
    EXPECT_EQ(Log::MessageReceived().HandlerCount(), handlers);
  }
  Log::Info("after failures");
  EXPECT_TRUE(rx_.Drain().empty());

  fs::remove(ConfigPath());
  try {
    LogstashUdpLoggerWriter w(dir_, Quiet());
    ADD_FAILURE() << "constructed without a file";
  } catch (const LoggerConfigError& e) {
    EXPECT_EQ(e.File(), ConfigPath().string());
    EXPECT_EQ(e.Key(), "");
    EXPECT_NE(std::string(e.what()).find("is missing"), std::string::npos) << e.what();
  }
  // A folder in the file's place is reported as what it is.
  fs::create_directories(ConfigPath());
  try {
    LogstashUdpLoggerWriter w(dir_, Quiet());
    ADD_FAILURE() << "constructed from a folder";
  } catch (const LoggerConfigError& e) {
    EXPECT_NE(std::string(e.what()).find("loggerConfig.json: is a directory"), std::string::npos) << e.what();
  }
  fs::remove(ConfigPath());
}

TEST_F(RemoteLogTest, DefaultConstructorReadsTheApplicationDataFolder) {
  WriteConfig(BaseConfig());
  const std::string saved = platform::AppPaths::AssetsDir();
  platform::AppPaths::SetAssetsDir(dir_.string());
  {
    LogstashUdpLoggerWriter w;
    Log::Info("from the default folder");
    ASSERT_TRUE(w.WaitIdle(5s));
    w.Destroy();
  }
  platform::AppPaths::SetAssetsDir(saved);
  auto got = rx_.Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(Json::parse(got[0])["message"], "from the default folder");
}

TEST_F(RemoteLogTest, DestroyStopsSendingAndReportsOnce) {
  WriteConfig(BaseConfig());
  const std::size_t handlers = Log::MessageReceived().HandlerCount();
  auto& w = MakeOrdered();
  Log::Info("before");
  // No wait comes before this: Destroy itself sends what is queued, so "before" still arrives. It
  // also unsubscribes, and the second call must neither send nor report again, which the exact
  // report text shows.
  w.Destroy();
  EXPECT_EQ(Log::MessageReceived().HandlerCount(), handlers);
  Log::Info("after");
  w.Destroy();
  auto got = rx_.Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(Json::parse(got[0])["message"], "before");
  EXPECT_EQ(report_.str(),
            "[LogstashUdpLoggerWriter] remote log: 1 sent, 0 lost (queue full 0, too large 0, unresolved 0, "
            "send failed 0, at shutdown 0)\n");
}

TEST_F(RemoteLogTest, MessagesFromOtherThreadsAreNotForwarded) {
  WriteConfig(BaseConfig());
  MakeOrdered();
  std::thread([] { Log::Warning("from another thread"); }).join();
  Log::Info("from the main thread");
  auto got = SettleAndDrain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(Json::parse(got[0])["message"], "from the main thread");
}

TEST_F(RemoteLogTest, UnresolvableHostLosesMessagesAndCountsThem) {
  Json c = BaseConfig();
  // The .invalid top-level domain is reserved and does not resolve. The longer wait leaves time
  // for the resolver to give up.
  c["logstashHost"] = "collector.invalid";
  WriteConfig(c);
  auto& w = Make();
  for (int i = 0; i < 3; ++i) Log::Info("nowhere");
  ASSERT_TRUE(w.WaitIdle(10s));
  EXPECT_EQ(w.GetStats().lostUnresolved, 3u);
  EXPECT_EQ(w.GetStats().sent, 0u);
}

TEST_F(RemoteLogTest, RefusedPortIsCountedLost) {
  int closedPort = 0;
  {
    nvtest::UdpReceiver gone;
    closedPort = gone.Port();
  }
  Json c = BaseConfig();
  c["logstashPort"] = closedPort;
  WriteConfig(c);
  auto& w = Make();
  Log::Info("refused");
  ASSERT_TRUE(w.WaitIdle(5s));
  EXPECT_EQ(w.GetStats().lostSendFailed, 1u);
  EXPECT_EQ(w.GetStats().sent, 0u);
}

// A worker keeps one socket from message to message (one source port), and
// a collector that went away and came back on its port gets the messages
// after the refused one, on a fresh socket.
TEST_F(RemoteLogTest, WorkerKeepsItsSocketAndRenewsItAfterARefusal) {
  auto rx = std::make_optional<nvtest::UdpReceiver>();
  const int port = rx->Port();
  Json c = BaseConfig();
  c["logstashPort"] = port;
  WriteConfig(c);
  auto& w = MakeOrdered();
  // Receives one datagram, checks its text and returns the port it came from, which identifies the
  // worker's socket.
  auto next = [&](const std::string& text) {
    auto d = rx->Receive();
    EXPECT_TRUE(d && Json::parse(*d)["message"] == text) << text;
    return rx->SenderPort();
  };
  Log::Info("one");
  const int first = next("one");
  Log::Info("two");
  EXPECT_EQ(next("two"), first);

  rx.reset();  // the collector goes away
  Log::Info("refused");
  // The refusal has to be settled before the receiver returns, or "refused" could still be
  // delivered to it and the counts would be off.
  ASSERT_TRUE(w.WaitIdle(5s));
  EXPECT_EQ(w.GetStats().lostSendFailed, 1u);

  rx.emplace(port);  // and comes back
  Log::Info("three");
  EXPECT_NE(next("three"), first);
  ASSERT_TRUE(w.WaitIdle(5s));
  EXPECT_EQ(w.GetStats().sent, 3u);
  EXPECT_EQ(w.GetStats().Lost(), 1u);
}

TEST_F(RemoteLogTest, TextLargerThanOneDatagramIsLostAndLoggingGoesOn) {
  WriteConfig(BaseConfig());
  auto& w = MakeOrdered();
  // The datagram without its message, to aim at the exact size limit.
  const std::size_t frame = Brintel::Logger::BuildDatagram(Json::object(), {"NorvaneAR", "Linux", "b-7", "1.2.3"}, "",
                                                           "", "2024-03-01T12:00:00+03:00", "Log")
                                .size();
  const std::size_t room = Brintel::Logger::kMaxDatagramBytes - frame;
  Log::Info(std::string(room, 'x'));      // exactly fills a datagram
  Log::Info(std::string(room + 1, 'y'));  // one byte too many
  Log::Info(std::string(20000, '\x01'));  // fits raw, six times larger escaped
  Log::Info(std::string(70000, 'z'));     // too large before any escaping
  Log::Info("still here");
  auto got = SettleAndDrain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].size(), Brintel::Logger::kMaxDatagramBytes);
  EXPECT_EQ(Json::parse(got[1])["message"], "still here");
  EXPECT_EQ(w.GetStats().lostTooLarge, 3u);
}

// A clock that holds the worker until released, so a test controls what is
// queued.
struct Gate {
  std::atomic<bool> open{false};
  std::function<std::chrono::system_clock::time_point()> Clock() {
    // The function holds a pointer to the gate, so the writer has to be finished before the gate
    // goes out of scope.
    return [this] {
      while (!open.load()) std::this_thread::sleep_for(1ms);
      return Noon();
    };
  }
};

TEST_F(RemoteLogTest, QueueIsBoundedByCountAndBytes) {
  WriteConfig(BaseConfig());
  {
    Gate gate;
    LogstashUdpLoggerWriter::Options o;
    o.threads = 1;
    o.maxQueued = 10;
    o.clock = gate.Clock();
    auto& w = Make(o);
    for (int i = 0; i < 15; ++i) Log::Info(std::string("m").append(std::to_string(i)));
    // Five are refused, not four, so the message the worker already holds at the gate still counts
    // towards the bound of 10.
    EXPECT_EQ(w.GetStats().lostQueueFull, 5u);
    EXPECT_EQ(w.Pending(), 10u);
    gate.open = true;
    EXPECT_EQ(SettleAndDrain().size(), 10u);
    writer_.reset();
  }
  {
    Gate gate;
    LogstashUdpLoggerWriter::Options o;
    o.threads = 1;
    o.maxQueuedBytes = 100;
    o.clock = gate.Clock();
    auto& w = Make(o);
    for (int i = 0; i < 5; ++i) Log::Info(std::string(30, 'a'));
    // Three texts of 30 bytes make 90; a fourth would make 120, past the limit of 100, so the last
    // two are dropped.
    EXPECT_EQ(w.GetStats().lostQueueFull, 2u);
    gate.open = true;
    EXPECT_EQ(SettleAndDrain().size(), 3u);
    writer_.reset();
  }
}

TEST_F(RemoteLogTest, DestroyWaitsBoundedThenCountsTheRestLost) {
  WriteConfig(BaseConfig());
  Gate gate;
  LogstashUdpLoggerWriter::Options o;
  o.threads = 1;
  o.drainTimeout = 50ms;
  o.clock = gate.Clock();
  auto& w = Make(o);
  for (int i = 0; i < 5; ++i) Log::Info("queued");
  // Destroy gives up on the queue after 50 ms but still waits for the worker, which is stuck at
  // the gate until 200 ms. The gate must be opened from another thread, as this one is blocked
  // inside Destroy.
  std::thread opener([&] {
    std::this_thread::sleep_for(200ms);
    gate.open = true;
  });
  w.Destroy();
  opener.join();
  const auto s = w.GetStats();
  EXPECT_EQ(s.sent, 1u);  // the one already being built when the wait ran out
  EXPECT_EQ(s.lostAtShutdown, 4u);
  EXPECT_EQ(rx_.Drain().size(), 1u);
  EXPECT_NE(report_.str().find("1 sent, 4 lost"), std::string::npos) << report_.str();
}

TEST_F(RemoteLogTest, StaticFieldKeysMustNotRepeatMembersOrEachOther) {
  WriteConfig(BaseConfig());
  auto& w = Make();
  EXPECT_THROW(w.AddStaticField("message", 1), std::invalid_argument);
  EXPECT_THROW(w.AddStaticField("Level", 1), std::invalid_argument);  // goes out as "level"
  w.AddStaticField("Device", "a");
  // "Device" and "device" go out under the same name, so the second would repeat a key in the
  // JSON. The comparison is on the name as sent, while StaticFields keeps the spelling given.
  EXPECT_THROW(w.AddStaticField("device", "b"), std::invalid_argument);
  w.AddStaticField("Device", "c");  // replacing its own value is fine
  EXPECT_EQ(w.StaticFields(), Json({{"Device", "c"}}));
}

// Every one of 100,000 messages logged in a burst is either received or
// counted: dropped at the queue bound, lost by the writer, or dropped by the
// receiving socket (reported by the kernel).
TEST_F(RemoteLogTest, HundredThousandMessagesAreAllAccountedFor) {
  WriteConfig(BaseConfig());
  constexpr int kCount = 100000;
  // Filled by the receiver thread without a lock, like bad, endSeq and kernelDrops; the main
  // thread reads them after the join. Only sawEnd is atomic, because the main thread polls it
  // while the receiver runs.
  std::vector<int> seen(kCount, 0);
  std::uint32_t kernelDrops = 0;
  std::size_t bad = 0;
  std::atomic<bool> sawEnd{false};
  long endSeq = -1;
  // An end marker is queued after every datagram of the writer, so the drop
  // count it carries covers them all. Markers are resent until one gets
  // through; the ones before it were dropped too, and its number says how
  // many.
  const std::string kEnd = "end of storm ";
  const std::string kKey = "\"message\":\"storm ";
  std::thread receiver([&] {
    while (auto d = rx_.Receive(10000)) {
      if (d->rfind(kEnd, 0) == 0) {
        endSeq = std::stol(d->substr(kEnd.size()));
        sawEnd = true;
        break;
      }
      // A plain search rather than a full parse keeps the receiver fast.
      const auto at = d->find(kKey);
      if (at != std::string::npos) {
        // strtol stops at the quote that closes the message, so the number is the storm index.
        // Anything without a valid index is counted as bad.
        const long i = std::strtol(d->c_str() + at + kKey.size(), nullptr, 10);
        if (i >= 0 && i < kCount) {
          ++seen[static_cast<std::size_t>(i)];
          continue;
        }
      }
      ++bad;
    }
    kernelDrops = rx_.KernelDrops();
  });

  auto& w = Make();
  for (int i = 0; i < kCount; ++i) Log::Info("storm " + std::to_string(i));
  // Kept in a variable and asserted after the join: an ASSERT that returned here would destroy a
  // running std::thread, which ends the program.
  const bool idle = w.WaitIdle(60s);
  for (int seq = 0; seq < 200 && !sawEnd; ++seq) {
    rx_.SendToSelf(kEnd + std::to_string(seq));
    std::this_thread::sleep_for(50ms);
  }
  receiver.join();
  ASSERT_TRUE(idle);
  ASSERT_TRUE(sawEnd);
  // If marker 2 is the first to get through, markers 0 and 1 are among the kernel's drops, so 2 is
  // taken off. Without a marker endSeq would be -1, hence the assert on sawEnd before.
  kernelDrops -= static_cast<std::uint32_t>(endSeq);

  const auto s = w.GetStats();
  std::uint64_t received = 0;
  for (int n : seen) {
    ASSERT_LE(n, 1) << "a message arrived twice";
    received += static_cast<std::uint64_t>(n);
  }
  EXPECT_EQ(bad, 0u);
  // Three balances: accepted plus refused is what was logged, sent plus all losses is again what
  // was logged, and received plus kernel drops is what was sent. Lost already includes the queue
  // drops, so they are not added twice.
  EXPECT_EQ(s.accepted + s.lostQueueFull, static_cast<std::uint64_t>(kCount));
  EXPECT_EQ(s.sent + s.Lost(), static_cast<std::uint64_t>(kCount));
  EXPECT_EQ(received + kernelDrops, s.sent);
  RecordProperty("received", std::to_string(received));
  RecordProperty("queue_full", std::to_string(s.lostQueueFull));
  RecordProperty("kernel_drops", std::to_string(kernelDrops));
  std::printf("storm: %llu received, %llu dropped at the queue bound, %llu other losses, %u kernel drops\n",
              static_cast<unsigned long long>(received), static_cast<unsigned long long>(s.lostQueueFull),
              static_cast<unsigned long long>(s.Lost() - s.lostQueueFull), kernelDrops);
}

}  // namespace
