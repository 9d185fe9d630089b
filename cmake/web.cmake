# The web build (Emscripten): the same layers, with the C libraries built
# for WebAssembly from Debian's sources (scripts/web/libs, NV_WASM_LIBS) and
# the header-only libraries taken from the host's Debian packages. The
# targets carry the names the desktop build's find_package calls give, so
# the layers below link them alike.
if(NOT NV_WASM_LIBS OR NOT EXISTS "${NV_WASM_LIBS}/lib/libz.a")
  message(FATAL_ERROR "NV_WASM_LIBS must name the folder scripts/web/libs prints (got '${NV_WASM_LIBS}')")
endif()

# Only the header-only libraries of /usr/include, not the host's C headers.
set(NV_WEB_HOST_INCLUDE ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${NV_WEB_HOST_INCLUDE})
foreach(h glm nlohmann fmt CLI asio asio.hpp)
  if(NOT EXISTS /usr/include/${h})
    message(FATAL_ERROR "/usr/include/${h} is missing (scripts/deps installs it)")
  endif()
  file(CREATE_LINK /usr/include/${h} ${NV_WEB_HOST_INCLUDE}/${h} SYMBOLIC)
endforeach()

# Threads everywhere: the analytics writer and the gallery's encoder run off
# the main thread; every object is built for shared memory.
add_compile_options(-pthread -fexceptions)
# EM_ASM blocks name their arguments $0, $1...
add_compile_options(-Wno-dollar-in-identifier-extension -Wno-gnu-zero-variadic-macro-arguments)
add_link_options(-pthread -fexceptions)
# The C++20 coroutine names, which this toolchain's libc++ lacks.
include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/platform/web/compat)

function(nv_web_lib name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set(libs)
  foreach(l ${ARGN})
    list(APPEND libs ${NV_WASM_LIBS}/lib/lib${l}.a)
  endforeach()
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${NV_WASM_LIBS}/include"
                                           INTERFACE_LINK_LIBRARIES "${libs}")
endfunction()
nv_web_lib(SQLite::SQLite3 sqlite3)
nv_web_lib(PkgConfig::APRILTAG apriltag)
nv_web_lib(PkgConfig::UTF8PROC utf8proc)
nv_web_lib(PkgConfig::TURBOJPEG turbojpeg)
nv_web_lib(PkgConfig::NV_DRAWING freetype png z)
set_property(TARGET PkgConfig::NV_DRAWING APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
                                                          "${NV_WASM_LIBS}/include/freetype2")
set_property(TARGET PkgConfig::UTF8PROC APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS UTF8PROC_STATIC)

foreach(t glm::glm nlohmann_json::nlohmann_json CLI11::CLI11 fmt::fmt Threads::Threads)
  add_library(${t} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${t} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${NV_WEB_HOST_INCLUDE}")
endforeach()
set_property(TARGET fmt::fmt PROPERTY INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
# Standalone asio, without Boost.
set_property(TARGET glm::glm PROPERTY INTERFACE_COMPILE_DEFINITIONS ASIO_STANDALONE)
