# The comparison in the logger benchmark runs spdlog's UDP sink.
find_package(spdlog REQUIRED)
target_link_libraries(bench_${n} PRIVATE spdlog::spdlog)
