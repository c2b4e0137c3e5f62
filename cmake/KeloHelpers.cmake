# Helpers shared by every folder: warnings, libraries, tests and benchmarks.

function(kelo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(KELO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# kelo_add_library(<name> SOURCES ... [LIBS ...])
# One static library per folder. Headers keep their path from the repository root ("platform/base/Log.h"), but
# a library exports only its own folder: the build makes include/<name>/<folder> a link to the folder, and that
# include/<name> is the library's one public include directory. An include of a folder the library does not
# link therefore fails to build.
function(kelo_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  file(RELATIVE_PATH folder "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  set(root "${CMAKE_BINARY_DIR}/include/${name}")
  get_filename_component(parent "${root}/${folder}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${root}/${folder}" SYMBOLIC)
  target_include_directories(${name} PUBLIC "${root}")
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  kelo_warnings(${name})
endfunction()

# kelo_add_plugin(<name> SOURCES ... [LIBS ...])
# A module the client loads on first use (platform/base/Plugins.h), for code that needs a heavy library the
# first window does not. Built into one folder of the build tree; `<name>` is what kelo::loadPlugin takes.
# The plugin and the library that loads it share an interface header (Q_DECLARE_INTERFACE) and nothing else.
set(KELO_PLUGIN_OUTPUT_DIR "${CMAKE_BINARY_DIR}/lib/kelo")
function(kelo_add_plugin name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${KELO_PLUGIN_OUTPUT_DIR}")
  # Only the repository's headers and third-party libraries: a plugin linking one of our static libraries
  # would carry a second copy of its state (the log, the settings).
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  kelo_warnings(${name})
endfunction()

# kelo_add_test(<name> LABEL <label> SOURCES ... [LIBS ...] [ENV ...] [TIMEOUT s] [GTEST])
# A test executable registered with CTest. Widget tests run on the offscreen platform; every test gets a
# KELO_HOME of its own under the build folder so nothing touches the real home.
function(kelo_add_test name)
  cmake_parse_arguments(ARG "GTEST" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  if(ARG_GTEST)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test)
  endif()
  kelo_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(home "${CMAKE_BINARY_DIR}/test-home/${name}")
  set_tests_properties(${name} PROPERTIES
      LABELS "${ARG_LABEL}"
      TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KELO_UI_STRICT=1;KELO_HOME=${home};KELO_SOURCE_DIR=${CMAKE_SOURCE_DIR};KELO_BINARY_DIR=${CMAKE_BINARY_DIR};${ARG_ENV}")
endfunction()

# kelo_add_bench(<name> SOURCES ... [LIBS ...] [ARGS ...])
# A benchmark: built with everything else, run only by `make bench` (CTest label "bench").
# Benchmarks are left out of the default build (`make build`, `make test`); `make bench` builds them through
# the kelo_benches target.
function(kelo_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  add_dependencies(kelo_benches ${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  kelo_warnings(${name})
  add_test(NAME ${name} COMMAND ${name} ${ARG_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS bench TIMEOUT 1800 RUN_SERIAL TRUE
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KELO_UI_STRICT=1;KELO_HOME=${CMAKE_BINARY_DIR}/bench-home/${name};KELO_SOURCE_DIR=${CMAKE_SOURCE_DIR};KELO_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()
