target_compile_definitions(bench_${n} PRIVATE NV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
