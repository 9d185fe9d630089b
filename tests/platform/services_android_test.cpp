/*
 * Checks which links are opened and how, and how permission requests are answered. Most checks
 * read the trace, where an opened link and a permission request each leave one line. The opener,
 * the permissions and the trace sinks are static state, so tests put back what later ones could
 * trip over. The desktop test starts a real shell script as the opener and holds it at a named
 * pipe, to see that the caller does not wait.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/io/trace.hpp"
#include "platform/services/android.hpp"

using namespace platform;

namespace {

// Joins the two strings of a trace entry with a space. The sink holds `this`, so a recorder must
// not be copied or moved.
struct TraceRecorder {
  std::vector<std::string> lines;
  int id;
  TraceRecorder() {
    id = Trace::AddSink([this](const std::string& a, const std::string& d) { lines.push_back(a + " " + d); });
  }
  ~TraceRecorder() { Trace::RemoveSink(id); }
};

TEST(UrlOpenerTest, OpensOnlyWebPages) {
  engine::Engine e;
  struct Case {
    const char* url;
    bool ok;
  };
  // The scheme may be in either case, but a host is required, and blanks, line breaks and a
  // leading dash are refused.
  const Case cases[] = {
      {"https://shop.example/tv?id=1", true}, {"HTTP://shop.example/", true},       {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},          {"intent://scan/#Intent;end", false}, {"https:///nohost", false},
      {"https://a.example/\n--x", false},     {"https://a.example/ b", false},      {"", false},
      {"-https://a.example", false},
  };
  for (const auto& c : cases) {
    // A new recorder for each case starts the count at zero; a refused link must leave no trace
    // line.
    TraceRecorder rec;
    EXPECT_EQ(UrlOpener::OpenURL(c.url), c.ok) << c.url;
    EXPECT_EQ(rec.lines.size(), c.ok ? 1u : 0u) << c.url;
    if (c.ok) {
      EXPECT_EQ(rec.lines[0], std::string("open-url ") + c.url);
    }
  }
}

TEST(PermissionsTest, RequestRecordsAndGrantsUnlessDenied) {
  TraceRecorder rec;
  // Starts with nothing granted, so the camera grant seen below can only come from the request.
  Permissions::SetGranted({});
  Permissions::SetDenied({"android.permission.RECORD_AUDIO"});
  Permissions::RequestUserPermission("android.permission.CAMERA");
  Permissions::RequestUserPermission("android.permission.RECORD_AUDIO");
  EXPECT_TRUE(Permissions::HasUserAuthorizedPermission("android.permission.CAMERA"));
  EXPECT_FALSE(Permissions::HasUserAuthorizedPermission("android.permission.RECORD_AUDIO"));
  EXPECT_EQ(rec.lines, (std::vector<std::string>{"permission-request android.permission.CAMERA",
                                                 "permission-request android.permission.RECORD_AUDIO"}));
  // The denial would otherwise hold for later tests in the same process.
  Permissions::SetDenied({});
}

}  // namespace

namespace {

// The desktop's opener is started and not waited for: one that blocks until
// the test lets it go does not hold OpenURL, and its output goes to
// /dev/null, not into the trace; it is reaped once it has finished.
TEST(UrlOpenerDesktop, StartsTheOpenerWithoutWaitingAndKeepsItsOutputAway) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("nv-opener-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path gate = dir / "gate";
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  const fs::path script = dir / "opener";
  {
    // The block closes the file before it is run: Linux refuses to execute a file still open for
    // writing. In the script `$$` is the shell's own id even inside `$(...)`, so the links read
    // are the opener's outputs and not the substitution's pipe.
    std::ofstream s(script);
    s << "#!/bin/sh\nD='" << dir.string() << "'\n"
      << "o=$(readlink /proc/$$/fd/1); e=$(readlink /proc/$$/fd/2)\n"
      << "echo \"$o\" > \"$D/out\"; echo \"$e\" > \"$D/err\"\n"
      << "echo \"0.000 platform forged $1\"\nread x < \"$D/gate\"\necho \"$1\" > \"$D/done\"\n";
  }
  fs::permissions(script, fs::perms::owner_all);
  platform::UrlOpener::SetDesktopOpener(script.string());
  platform::UrlOpener::SetDesktopOpening(true);
  EXPECT_TRUE(platform::UrlOpener::OpenURL("https://example.com/a"));  // returns while the opener waits at the gate
  EXPECT_EQ(platform::UrlOpener::RunningOpeners(), 1u);
  std::ofstream(gate) << "go\n";  // opens when the opener reads: it is running
  // Waits at most 200 x 50 ms, ten seconds. Both conditions are needed, since the script writes
  // "done" shortly before it exits.
  for (int i = 0; i < 200 && (!fs::exists(dir / "done") || platform::UrlOpener::RunningOpeners() > 0); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  platform::UrlOpener::SetDesktopOpening(false);
  platform::UrlOpener::SetDesktopOpener("xdg-open");
  // A missing file gives an empty string, so the comparison fails with a readable message.
  auto read = [&](const char* name) {
    std::ifstream in(dir / name);
    std::string line;
    std::getline(in, line);
    return line;
  };
  EXPECT_EQ(read("done"), "https://example.com/a");
  EXPECT_EQ(read("out"), "/dev/null");
  EXPECT_EQ(read("err"), "/dev/null");
  EXPECT_EQ(platform::UrlOpener::RunningOpeners(), 0u);
  fs::remove_all(dir);
}

}  // namespace
