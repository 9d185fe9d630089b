// The matcher behind the trace expectations finds exactly what searching
// each line for each needle finds, overlapping and nested needles included.
#include "app/needle_matcher.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace norvane::app {
namespace {

TEST(NeedleMatcher, FindsWhatPlainSearchFindsOncePerNeedle) {
  std::mt19937 rng(7);
  auto text = [&](std::size_t maxLen) {
    std::string s(rng() % (maxLen + 1), 'a');
    for (char& c : s) c = static_cast<char>('a' + rng() % 3);  // a small alphabet: many overlaps
    return s;
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> needles;
    for (int i = 0, n = 1 + static_cast<int>(rng() % 12); i < n; ++i) needles.push_back(text(5));
    NeedleMatcher m;
    const std::vector<std::size_t> ids = m.Build(needles);
    std::set<std::size_t> found;
    std::set<std::size_t> expected;
    for (int l = 0; l < 6; ++l) {
      const std::string line = text(30);
      std::set<std::size_t> now;
      m.Scan(line, [&](std::size_t i) {
        EXPECT_TRUE(found.insert(i).second) << "reported twice: " << i;
        now.insert(i);
      });
      for (std::size_t k = 0; k < needles.size(); ++k)
        if (line.find(needles[k]) != std::string::npos && expected.insert(ids[k]).second) {
          EXPECT_TRUE(now.count(ids[k])) << "missed \"" << needles[k] << "\" in \"" << line << "\"";
        }
    }
    EXPECT_EQ(found, expected);
    for (std::size_t k = 0; k < needles.size(); ++k) EXPECT_EQ(m.Find(needles[k]), ids[k]);
    EXPECT_EQ(m.Find("not a needle, too long to be one"), NeedleMatcher::npos);
    // Forgotten, every needle is found again.
    m.Forget();
    std::set<std::size_t> again;
    m.Scan("", [&](std::size_t i) { again.insert(i); });
    for (std::size_t k = 0; k < needles.size(); ++k) EXPECT_EQ(again.count(ids[k]) == 1, needles[k].empty());
  }
}

}  // namespace
}  // namespace norvane::app
