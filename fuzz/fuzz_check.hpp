#pragma once
// What every fuzz target may assume and must check.
#include <cstdio>
#include <cstdlib>
#include <string_view>

// A broken invariant is a crash for the fuzzer: report and abort.
#define NV_FUZZ_CHECK(cond)                                                         \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

// Error messages quote short excerpts, never the input whole.
inline constexpr std::size_t kMaxErrorLength = 2000;
