#include "core/logger/datagram.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using Brintel::Logger::AppendJsonString;
using Json = nlohmann::ordered_json;

std::string Escaped(std::string_view s) {
  std::string out;
  AppendJsonString(out, s);
  return out;
}

// For well-formed text our writer must produce exactly what a full JSON
// library writes (compact, UTF-8 unescaped).
TEST(RemoteLogJson, ValidTextIsWrittenAsTheJsonLibraryWritesIt) {
  std::string allControls;
  for (int c = 0; c < 0x20; ++c) allControls += static_cast<char>(c);
  const std::vector<std::string> texts = {
      "",
      "plain",
      allControls,
      "quote \" backslash \\ slash / del \x7f",
      "Привет, мир: статус подключения",
      "emoji \xF0\x9F\x98\x80 and U+2028 \xE2\x80\xA8 and U+FFFF \xEF\xBF\xBF",
      "\xC2\x80 \xDF\xBF \xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80 \xF0\x90\x80\x80 \xF4\x8F\xBF\xBF",
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t);
    EXPECT_EQ(Escaped(t), Json(t).dump(-1, ' ', false));
  }
}

TEST(RemoteLogJson, IllFormedUtf8BecomesReplacementCharacters) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"a\x80z", "a" + R + "z"},            // stray continuation byte
      {"\xff", R},                          // never a UTF-8 byte
      {"\xC0\xAF", R + R},                  // overlong '/'
      {"\xE2\x82", R},                      // truncated at the end
      {"\xE2\x82z", R + "z"},               // truncated before ASCII
      {"\xED\xA0\x80", R + R + R},          // a surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},  // beyond U+10FFFF
      {"\xF0\x9F\x98", R},                  // truncated emoji
      {"\xD0\x9F\xD0", "\xD0\x9F" + R},     // valid Cyrillic letter, then a cut one
      {"\"\xff\\", "\\\"" + R + "\\\\"},    // escaping still applies around it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const std::string got = Escaped(c.in);
    EXPECT_EQ(got, "\"" + c.out + "\"");
    EXPECT_FALSE(Json::parse(got, nullptr, false).is_discarded());
  }
}

TEST(RemoteLogJson, StaticFieldValuesAndKeysAreWrittenOnce) {
  Json fields = Json::object();
  fields["Device"] = "Pixel \"7\"";
  fields["ids"] = Json::array({1, 2});
  fields["ok"] = true;
  Brintel::Logger::DatagramWriter w(fields, {"p", "q", "r", "s"});
  EXPECT_EQ(w.Build("m", "", "d", "Log"),
            R"({"device":"Pixel \"7\"","ids":[1,2],"ok":true,"project":"p","platform":"q","buildName":"r",)"
            R"("version":"s","message":"m","stack":"","localDate":"d","level":"Log"})");
}

}  // namespace
