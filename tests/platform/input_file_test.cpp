// Reading input files: only small regular files, strict JSON, short quotes.
#include "platform/io/input_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

namespace {

using nlohmann::json;
using platform::InputFileError;

// Runs f and hands back the message of the InputFileError it throws. When f returns normally the
// result is "(no error)", so the caller's search for the expected text fails and prints that
// instead. An exception of another type is not caught here and fails the test itself.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const InputFileError& e) {
    return e.what();
  }
  return "(no error)";
}

// Gives a test an empty directory named after it, so two tests of this fixture do not share files.
class InputFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("nv-input-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Leftovers of a run that was cut short would otherwise remain; an old "fifo", for one, would
    // make mkfifo fail.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path Write(const std::string& name, const std::string& text) {
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the path is returned.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }
  std::filesystem::path dir_;
};

TEST_F(InputFile, ReadsOnlySmallRegularFilesAndSaysWhatElseItFound) {
  const auto ok = Write("ok.json", "{\"a\": 1}");
  EXPECT_EQ(platform::ReadInputFile(ok, 100), "{\"a\": 1}");
  EXPECT_EQ(platform::ReadInputFile(Write("empty.json", ""), 100), "");
  const auto fifo = dir_ / "fifo";
  // A blocking open of a FIFO without a writer waits for one, so a reader that opened it before
  // looking at its type would hang here instead of failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directories(dir_ / "loggerConfig.json");
  const std::pair<std::filesystem::path, std::string> cases[] = {
      {dir_ / "absent.json", "absent.json: is missing"},
      {dir_ / "loggerConfig.json", "loggerConfig.json: is a directory, not a file"},
      {fifo, "fifo: is a FIFO, not a regular file"},
      {"/dev/zero", "/dev/zero: is a device, not a regular file"},
      {ok, "ok.json: is larger than 4 bytes, the limit for this file"},
      {"", "an empty file name"},
  };
  for (const auto& [path, expected] : cases) {
    // ok.json holds 8 bytes and gets a limit of 4. The other paths get 100, so their errors come
    // from what they are and not from a size.
    const std::string e = ErrorOf([&] { platform::ReadInputFile(path, path == ok ? 4 : 100); });
    EXPECT_NE(e.find(expected), std::string::npos) << e;
  }
}

TEST(JsonDocument, RefusesWhatThePlainParserLetsThroughNamingFileAndPath) {
  // A repeated key is reported at the object that holds it (steps[1], or no path at the root), a
  // number out of range at its own place. 1e400 is out of range because a double ends near
  // 1.8e308. The 65 brackets are one level more than the default limit.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"steps": [{"wait": 1}, {"wait": 1, "wait": 2}]})", "s.json: steps[1]: the key \"wait\" appears twice"},
      {R"({"a": 1, "a": 1})", "s.json: the key \"a\" appears twice"},
      {R"({"steps": [{"wait": 1e400}]})", "s.json: steps[0].wait: number out of range: 1e400"},
      {R"({"a": [1, 2, -1e999]})", "s.json: a[2]: number out of range"},
      {std::string(65, '[') + std::string(65, ']'), "s.json: " + std::string("[0]") + ""},
      {"{\"x\": [[[[1]]]]}", "nested deeper than 3 levels"},
      {R"({"a": })", "s.json: a: not valid JSON at byte"},
      {"", "s.json: not valid JSON at byte 1"},
  };
  for (const auto& [text, expected] : cases) {
    // The object and its four arrays are five levels, refused at a limit of 3; the other texts
    // keep the default limit.
    const std::size_t depth = text.starts_with("{\"x\"") ? 3 : platform::kJsonDepthLimit;
    const std::string e = ErrorOf([&] { platform::ParseJsonDocument(text, "s.json", depth); });
    EXPECT_NE(e.find(expected), std::string::npos) << text.substr(0, 80) << "\n -> " << e;
  }
  // The same key in different objects is fine, and the document is whole.
  const json j = platform::ParseJsonDocument(R"({"a": {"k": 1}, "b": [{"k": 2}, {"k": 3e2}], "c": "x"})", "s.json");
  EXPECT_EQ(j, json::parse(R"({"a": {"k": 1}, "b": [{"k": 2}, {"k": 300.0}], "c": "x"})"));
  // Forty-digit integers are read as (finite) floating point, for callers to refuse as not whole.
  EXPECT_TRUE(
      platform::ParseJsonDocument(R"({"f": 1234567890123456789012345678901234567890})", "s")["f"].is_number_float());
}

TEST(JsonDocument, StreamsTheElementsOfOneListOneByOne) {
  std::vector<std::pair<std::size_t, json>> got;
  const platform::JsonArrayStream stream{"steps", [&](std::size_t i, json&& e) {
                                           // Each arrives whole and the list holds none of them.
                                           got.emplace_back(i, std::move(e));
                                         }};
  const json doc = platform::ParseJsonDocument(
      R"({"fps": 30, "steps": [{"wait": 1}, 2, [3, {"a": [4]}], "x"], "other": [[1]]})", "s.json", stream);
  // The streamed list stays in the document as an empty array, while "other", which the stream
  // does not name, keeps its elements.
  EXPECT_EQ(doc, json::parse(R"({"fps": 30, "steps": [], "other": [[1]]})"));
  // got is checked before stream is used again below, since its callback appends to this same
  // vector.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].second, json::parse(R"({"wait": 1})"));
  EXPECT_EQ(got[1].second, 2);
  EXPECT_EQ(got[2].second, json::parse(R"([3, {"a": [4]}])"));
  EXPECT_EQ(got[3].first, 3u);
  // Errors inside a streamed element still name its place.
  const std::string e =
      ErrorOf([&] { platform::ParseJsonDocument(R"({"steps": [1, 2, {"wait": 1e999}]})", "s.json", stream); });
  EXPECT_NE(e.find("s.json: steps[2].wait: number out of range"), std::string::npos) << e;
}

TEST(JsonDocument, DeepNestingIsRefusedBeforeAnyTreeIsBuilt) {
  // 100,000 nested arrays: refused at the limit, without recursion.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string e = ErrorOf([&] { platform::ParseJsonDocument(deep, "dev.json"); });
  EXPECT_NE(e.find("dev.json: "), std::string::npos);
  EXPECT_NE(e.find("nested deeper than 64 levels"), std::string::npos) << e.substr(0, 300);
  // Sixty-four steps of "[0]" take 192 characters, so the bound leaves room for the path but not
  // for the 200,000 bytes of input.
  EXPECT_LT(e.size(), 600u);

  // Sixty levels of long keys: the path is cut in the middle, keeping where it starts and ends.
  std::string longKeys;
  // Each key is 54 characters, so the uncut path would be over 3,000. The space in a key is why
  // the path shows it quoted in brackets.
  for (int i = 0; i < 60; ++i) longKeys += "{\"" + std::string(50, static_cast<char>('a' + i % 26)) + " key\": ";
  longKeys += "1e400" + std::string(60, '}');
  const std::string p = ErrorOf([&] { platform::ParseJsonDocument(longKeys, "dev.json"); });
  EXPECT_LT(p.size(), 300u) << p;
  // rfind with position 0 can match at the very start and nowhere else, so this is a starts-with
  // check.
  EXPECT_EQ(p.rfind("dev.json: [\"aaaa", 0), 0u) << p;
  EXPECT_NE(p.find("...\"]: number out of range: 1e400"), std::string::npos) << p;
}

TEST(Excerpt, ShortFlatAndEscapedWhateverTheValue) {
  json deep = json::array();
  // Moving the value into its new parent keeps each wrap cheap; a copy would repeat the whole nest
  // every time. The result is far too deep to print by recursing through its levels.
  for (int i = 0; i < 100000; ++i) deep = json::array({std::move(deep)});
  const std::string d = platform::Excerpt(deep, 20);
  EXPECT_EQ(d, std::string(20, '[') + "...");

  EXPECT_EQ(platform::Excerpt(json("a\nb\x01\"")), R"("a\nb\u0001\"")");
  // U+202E reverses the direction of the text shown after it, so it has to appear as an escape and
  // not as itself.
  EXPECT_EQ(platform::ExcerptText("x\u202Ey"), R"("x\u202Ey")");
  EXPECT_EQ(platform::Excerpt(json::parse(R"({"k": [1, true, null]})")), R"({"k":[1,true,null]})");
  const std::string longText(1000, 'x');
  // The limit of 10 covers the opening quote and nine characters; the dots and the closing quote
  // come on top.
  EXPECT_EQ(platform::ExcerptText(longText, 10), R"("xxxxxxxxx...")");
  // Never cuts a character in two: "é" is two bytes.
  std::string accents;
  for (int i = 0; i < 30; ++i) accents += "\xC3\xA9";
  const std::string cut = platform::ExcerptText(accents, 10);
  // The quote and four two-byte characters make 9 bytes. A fifth would end at byte 11, past the
  // limit, so it is left out whole.
  EXPECT_EQ(cut, "\"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9...\"");
}

}  // namespace
