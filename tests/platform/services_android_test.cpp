#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/io/trace.hpp"
#include "platform/services/android.hpp"

using namespace platform;

namespace {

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
  const Case cases[] = {
      {"https://shop.example/tv?id=1", true}, {"HTTP://shop.example/", true},       {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},          {"intent://scan/#Intent;end", false}, {"https:///nohost", false},
      {"https://a.example/\n--x", false},     {"https://a.example/ b", false},      {"", false},
      {"-https://a.example", false},
  };
  for (const auto& c : cases) {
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
  Permissions::SetGranted({});
  Permissions::SetDenied({"android.permission.RECORD_AUDIO"});
  Permissions::RequestUserPermission("android.permission.CAMERA");
  Permissions::RequestUserPermission("android.permission.RECORD_AUDIO");
  EXPECT_TRUE(Permissions::HasUserAuthorizedPermission("android.permission.CAMERA"));
  EXPECT_FALSE(Permissions::HasUserAuthorizedPermission("android.permission.RECORD_AUDIO"));
  EXPECT_EQ(rec.lines, (std::vector<std::string>{"permission-request android.permission.CAMERA",
                                                 "permission-request android.permission.RECORD_AUDIO"}));
  Permissions::SetDenied({});
}

}  // namespace
