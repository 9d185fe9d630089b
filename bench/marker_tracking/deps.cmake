# The synthetic views of a printed tag that the vision tests also use.
target_sources(bench_${n} PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform/vision_synthetic.cpp)
