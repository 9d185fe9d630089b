/*
 * Matches many needles in one pass with an Aho-Corasick automaton: a trie of the needles, plus a
 * link from each node to its longest proper suffix that is also a node. Build makes the trie first
 * and the links second; Scan then steps through a line's bytes with Next and reports the needles
 * ending at each state. Every Scan starts at the root, so no needle matches across two lines,
 * while done_ carries over between lines until Forget or Build.
 */
#include "app/needle_matcher.hpp"

#include <deque>

namespace norvane::app {

namespace {
// The byte fills the low 8 bits, so no two edges share a key: node 3 with 'a' (97) gives 3 * 256 +
// 97 = 865. Build masks the byte back out.
std::uint64_t Key(int node, unsigned char c) {
  return (static_cast<std::uint64_t>(node) << 8) | c;
}
}  // namespace

int NeedleMatcher::Child(int node, unsigned char c) const {
  const auto it = edges_.find(Key(node, c));
  return it == edges_.end() ? -1 : it->second;
}

// Falls back to ever shorter suffixes until one has an edge for c; the root absorbs bytes that fit
// nowhere, which ends the loop.
int NeedleMatcher::Next(int node, unsigned char c) const {
  for (;;) {
    const int child = Child(node, c);
    if (child >= 0) return child;
    if (node == 0) return 0;
    node = fail_[static_cast<std::size_t>(node)];
  }
}

std::vector<std::size_t> NeedleMatcher::Build(const std::vector<std::string>& needles) {
  index_.clear();
  edges_.clear();
  fail_.assign(1, 0);
  dict_.assign(1, -1);
  ends_.assign(1, -1);
  std::vector<std::vector<int>> children(1);
  std::vector<std::size_t> ids;
  ids.reserve(needles.size());
  for (const std::string& n : needles) {
    // The size is read before the insertion, so a repeat uses up no index: "a", "b", "a" give 0,
    // 1, 0.
    const auto [it, fresh] = index_.emplace(n, index_.size());
    ids.push_back(it->second);
    if (!fresh) continue;
    int node = 0;
    for (unsigned char c : n) {
      int child = Child(node, c);
      if (child < 0) {
        child = static_cast<int>(fail_.size());
        edges_.emplace(Key(node, c), child);
        children[static_cast<std::size_t>(node)].push_back(child);
        fail_.push_back(0);
        dict_.push_back(-1);
        ends_.push_back(-1);
        children.emplace_back();
      }
      node = child;
    }
    ends_[static_cast<std::size_t>(node)] = static_cast<long long>(it->second);
  }
  count_ = index_.size();
  // Suffix links, breadth first: a node's link is found from its parent's.
  std::vector<unsigned char> byteOf(fail_.size(), 0);
  for (const auto& [key, child] : edges_) byteOf[static_cast<std::size_t>(child)] = static_cast<unsigned char>(key & 0xff);
  std::deque<int> queue;
  for (int c : children[0]) queue.push_back(c);
  while (!queue.empty()) {
    const int u = queue.front();
    queue.pop_front();
    for (int v : children[static_cast<std::size_t>(u)]) {
      const unsigned char c = byteOf[static_cast<std::size_t>(v)];
      // The parent's link is shallower than v, so breadth-first order has already settled it. With
      // "he" and "she", the node for "she" links to "he", and reaching it reports both.
      const int f = Next(fail_[static_cast<std::size_t>(u)], c);
      fail_[static_cast<std::size_t>(v)] = f == v ? 0 : f;
      const auto fs = static_cast<std::size_t>(fail_[static_cast<std::size_t>(v)]);
      dict_[static_cast<std::size_t>(v)] = ends_[fs] >= 0 ? static_cast<int>(fs) : dict_[fs];
      queue.push_back(v);
    }
  }
  done_.assign(fail_.size(), 0);
  return ids;
}

std::size_t NeedleMatcher::Find(const std::string& needle) const {
  const auto it = index_.find(needle);
  return it == index_.end() ? npos : it->second;
}

void NeedleMatcher::Scan(std::string_view line, const std::function<void(std::size_t)>& found) {
  // Also covers a Scan before the first Build, when ends_ has no root entry to read.
  if (count_ == 0) return;
  // Each node is reported once: a node marked done had its whole suffix
  // chain reported with it, so a walk stops at the first done node and the
  // work stays linear however many needles a line holds.
  auto report = [&](int t) {
    for (; t >= 0 && !done_[static_cast<std::size_t>(t)]; t = dict_[static_cast<std::size_t>(t)]) {
      done_[static_cast<std::size_t>(t)] = 1;
      if (ends_[static_cast<std::size_t>(t)] >= 0) found(static_cast<std::size_t>(ends_[static_cast<std::size_t>(t)]));
    }
  };
  if (ends_[0] >= 0) report(0);  // the empty needle is in every line
  int state = 0;
  for (unsigned char c : line) {
    state = Next(state, c);
    report(ends_[static_cast<std::size_t>(state)] >= 0 ? state : dict_[static_cast<std::size_t>(state)]);
  }
}

void NeedleMatcher::Forget() {
  done_.assign(done_.size(), 0);
}

}  // namespace norvane::app
