# The synthetic views of a printed tag that the vision tests also use, and
# the assets folder for the room frames.
target_sources(bench_${n} PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform/vision_synthetic.cpp)
target_compile_definitions(bench_${n} PRIVATE NV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
