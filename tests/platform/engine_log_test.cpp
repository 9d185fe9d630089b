// The engine log's sinks: a sink may log, other threads may log at the same
// time, and a removed sink is not called once RemoveSink has returned.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/log.hpp"

using namespace engine;

namespace {

// Registers lambdas as log sinks, logs from inside them or from several threads, and checks what
// they received. Sinks belong to the global Log, so each test removes those it added before the
// locals they capture by reference go away. The last test covers the main-thread mark, also global
// state.
TEST(LogSinkTest, SinkThatLogsGetsItsMessageAfterTheCurrentOne) {
  std::vector<std::string> seen;
  // Registered ahead of the recorder: if nested messages were delivered immediately, the recorder
  // would see "echo of first" before "first".
  int echo = Log::AddSink([](LogType, const std::string& m) {
    if (m == "first") Log::Warning("echo of first");
  });
  int record = Log::AddSink([&](LogType, const std::string& m) { seen.push_back(m); });
  Log::Info("first");
  Log::RemoveSink(echo);
  Log::RemoveSink(record);
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "echo of first"}));
}

TEST(LogSinkTest, SinkThatLogsForEveryMessageIsCutOff) {
  int calls = 0;
  int chatty = Log::AddSink([&](LogType, const std::string&) {
    ++calls;
    Log::Info("again");
  });
  Log::Info("start");
  Log::RemoveSink(chatty);
  // More than one call shows nested messages do get delivered; the upper bound shows the chain
  // ends without pinning the exact limit.
  EXPECT_GT(calls, 1);
  EXPECT_LT(calls, 1000);
}

TEST(LogSinkTest, RemovedSinkIsNotCalledOnceRemoveReturns) {
  std::atomic<bool> removed{false}, stop{false};
  std::atomic<int> lateCalls{0}, calls{0};
  int sink = Log::AddSink([&](LogType, const std::string&) {
    ++calls;
    if (removed.load()) ++lateCalls;
  });
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i)
    workers.emplace_back([&] {
      while (!stop.load()) Log::Info("worker");
    });
  while (calls.load() < 100) std::this_thread::yield();
  Log::RemoveSink(sink);
  // Set after RemoveSink returns, so a sink call still running or starting later can be counted as
  // late.
  removed = true;
  for (int i = 0; i < 200; ++i) Log::Info("main");
  stop = true;
  for (auto& w : workers) w.join();
  EXPECT_EQ(lateCalls.load(), 0);
}

TEST(LogSinkTest, MainThreadIsTheOneThatSetIt) {
  std::thread([] { Log::SetMainThread(); }).join();
  EXPECT_FALSE(Log::OnMainThread());
  Log::SetMainThread();
  EXPECT_TRUE(Log::OnMainThread());
}

}  // namespace
