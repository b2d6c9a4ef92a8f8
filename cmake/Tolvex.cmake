# Shared settings and helpers for the module folders.
#
#   TOLVEX_TOOLS    native build-time helpers only
#   TOLVEX_WINDOWS  the cross-built Windows tree
#   TOLVEX_HOST     the native tree (also the sanitizer tree)

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 11)

set(TOLVEX_TOOLS OFF)
set(TOLVEX_WINDOWS OFF)
set(TOLVEX_HOST OFF)
if(TOLVEX_PART STREQUAL "tools")
  set(TOLVEX_TOOLS ON)
elseif(TOLVEX_PART STREQUAL "win")
  set(TOLVEX_WINDOWS ON)
elseif(TOLVEX_PART STREQUAL "host")
  set(TOLVEX_HOST ON)
else()
  message(FATAL_ERROR "unknown TOLVEX_PART '${TOLVEX_PART}'")
endif()

add_compile_options(-Wall -Wextra)
if(TOLVEX_WINDOWS)
  enable_language(RC)
  add_compile_definitions(WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0501 WINVER=0x0501)
endif()

# The packer made by the tools tree (the Windows tree packs the extractor).
set(TOLVEX_PACK ${TOLVEX_TOOLS_DIR}/tools/tolvex-pack)

set(TOLVEX_TEST_PREFIX "")
if(TOLVEX_FUZZ)
  # fuzzer-no-link instruments the libraries too, so that libFuzzer sees
  # the coverage of the code under test and not only of the target's file.
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  set(TOLVEX_TEST_PREFIX "fuzz.")
elseif(TOLVEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  set(TOLVEX_TEST_PREFIX "asan.")
elseif(TOLVEX_WINDOWS)
  set(TOLVEX_TEST_PREFIX "win.")
endif()

# Without tests (make cli) neither GoogleTest nor zlib is needed: the test
# programs are still declared, so that the modules can refer to them, but
# left out of the build, and the test-only libraries stand in as empty targets.
option(TOLVEX_TESTS "Build and register the tests" ON)
if((TOLVEX_HOST OR TOLVEX_WINDOWS) AND NOT TOLVEX_TESTS)
  foreach(stand_in GTest::gtest GTest::gtest_main ZLIB::ZLIB)
    add_library(${stand_in} INTERFACE IMPORTED)
  endforeach()
elseif(TOLVEX_HOST OR TOLVEX_WINDOWS)
  enable_testing()
  if(TOLVEX_WINDOWS)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
endif()

# tolvex_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS l] [TIMEOUT s] [WORKING_DIRECTORY d])
# A GoogleTest program whose cases CTest lists one by one (prefixed "asan."
# in the sanitizer tree and "win." in the Windows tree, where they run under
# Wine through the cross-compiling emulator).
function(tolvex_test name)
  if(TOLVEX_FUZZ)
    return()  # the fuzz tree builds fuzz targets only
  endif()
  cmake_parse_arguments(T "" "TIMEOUT;WORKING_DIRECTORY" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  if(NOT TOLVEX_TESTS)
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS})
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(labels ${T_LABELS})
  if(TOLVEX_WINDOWS)
    list(APPEND labels wine)
  elseif(TOLVEX_SANITIZE)
    list(APPEND labels asan)
  else()
    list(APPEND labels native)
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${TOLVEX_TEST_PREFIX}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${T_WORKING_DIRECTORY}
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${labels}" ${T_PROPERTIES})
endfunction()

# The packed extractor ("BIN" 110: image padded to 43,008 bytes, scrambled,
# seed appended), made by extractor/ in the Windows tree.
set(TOLVEX_EXTRACTOR_BIN ${CMAKE_BINARY_DIR}/res/extractor.bin)
if(TOLVEX_HOST AND TOLVEX_WIN_DIR)
  set(TOLVEX_EXTRACTOR_BIN ${TOLVEX_WIN_DIR}/res/extractor.bin)
endif()

# tolvex_embed_extractor(target): a Windows program carrying the extractor
# as its resource "BIN" 110.
function(tolvex_embed_extractor target)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_bin110.rc)
  file(CONFIGURE OUTPUT ${rc} CONTENT "110 BIN \"${TOLVEX_EXTRACTOR_BIN}\"\n")
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${TOLVEX_EXTRACTOR_BIN})
  add_dependencies(${target} extractor_bin)
endfunction()

# tolvex_fuzz_target(NAME SOURCES a.cpp LIBS lib1 CORPUS dir [SECONDS n])
# A libFuzzer target, built only in the fuzz tree, and a test that runs it
# for a few seconds (TOLVEX_FUZZ_SECONDS overrides the default of 20),
# starting from its seed corpus (tests/fuzz_seeds.cpp writes the seeds).
function(tolvex_fuzz_target name)
  if(NOT TOLVEX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_CORPUS OR NOT IS_DIRECTORY ${F_CORPUS})
    message(FATAL_ERROR "fuzz target ${name}: give it a seed corpus (CORPUS dir)")
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(DEFINED ENV{TOLVEX_FUZZ_SECONDS})
    set(F_SECONDS $ENV{TOLVEX_FUZZ_SECONDS})
  elseif(NOT F_SECONDS)
    set(F_SECONDS 20)
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  file(MAKE_DIRECTORY ${work})
  set(dirs ${work} ${F_CORPUS})
  add_test(NAME fuzz.${name}
    COMMAND ${name} -max_total_time=${F_SECONDS} -rss_limit_mb=2048 -print_final_stats=1 ${dirs})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT ${F_SECONDS}0)
endfunction()
