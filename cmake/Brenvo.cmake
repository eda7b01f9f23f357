# Small helpers shared by the folders' CMakeLists.

# brenvo_test(NAME SOURCES... LIBS libs...) — one GoogleTest binary, registered with ctest.
function(brenvo_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    BRENVO_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    BRENVO_SOURCE_ASSETS_DIR="${BRENVO_ASSETS_DIR}"
    BRENVO_BUILD_ASSETS_DIR="${BRENVO_BUILD_ASSETS_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# brenvo_bench(NAME SOURCES... LIBS libs...) — one Google Benchmark binary (not run by ctest).
function(brenvo_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE
    BRENVO_BUILD_ASSETS_DIR="${BRENVO_BUILD_ASSETS_DIR}")
endfunction()
