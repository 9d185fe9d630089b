#pragma once
// Finds which of many substrings ("needles", the texts an expect looks for
// in the trace) occur in each line, in time linear in the needles' length
// plus the lines' (one automaton over all needles), so that an expect with
// tens of thousands of needles costs no more than reading them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace norvane::app {

class NeedleMatcher {
 public:
  // Replaces the needles; repeated needles share one index. Returns each
  // needle's index, in the order given.
  std::vector<std::size_t> Build(const std::vector<std::string>& needles);
  // The index of `needle`, or npos when it is not one of them.
  std::size_t Find(const std::string& needle) const;
  std::size_t Size() const { return count_; }
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // Calls `found` with the index of each needle that occurs in `line` and
  // was not found before (since Build or Forget).
  void Scan(std::string_view line, const std::function<void(std::size_t)>& found);
  // Every needle counts as not found again.
  void Forget();

 private:
  int Child(int node, unsigned char c) const;
  int Next(int node, unsigned char c) const;

  std::unordered_map<std::string, std::size_t> index_;
  std::size_t count_ = 0;
  // The automaton: node 0 is the root (the empty text).
  std::unordered_map<std::uint64_t, int> edges_;  // (node << 8 | byte) -> child
  std::vector<int> fail_;       // longest proper suffix that is a node
  std::vector<int> dict_;       // nearest node on the suffix chain that ends a needle, or -1
  std::vector<long long> ends_;  // the needle a node ends, or -1
  std::vector<char> done_;      // the node's needle has been reported
};

}  // namespace norvane::app
