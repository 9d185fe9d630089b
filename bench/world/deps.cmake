target_compile_definitions(bench_world PRIVATE NV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
