target_compile_definitions(bench_${n} PRIVATE NV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" NV_APP="$<TARGET_FILE:norvane-ar>")
add_dependencies(bench_${n} norvane-ar)
