# Small helpers shared by the folders' CMakeLists.

# brenvo_test(NAME [THREADED] SOURCES... LIBS libs...) — one GoogleTest binary, registered with ctest.
# THREADED marks a suite whose code runs on more than one thread: its tests get a label matching "threaded",
# which the tsan preset runs. A suite that links the servers gets the label "server".
function(brenvo_test name)
  cmake_parse_arguments(T "THREADED" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    BRENVO_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    BRENVO_SOURCE_ASSETS_DIR="${BRENVO_ASSETS_DIR}"
    BRENVO_BUILD_ASSETS_DIR="${BRENVO_BUILD_ASSETS_DIR}")
  set(props TIMEOUT 300)
  # Suites that host our servers run once more on PostgreSQL (test.sh's "postgres" step). A test gets one
  # label (a list would not survive test discovery), matched as a regular expression by ctest -L:
  # "threaded", "server" or "threaded_server".
  set(labels "")
  if(T_THREADED)
    set(labels threaded)
  endif()
  if("brenvo_server_lib" IN_LIST T_LIBS)
    if(labels)
      set(labels threaded_server)
    else()
      set(labels server)
    endif()
  endif()
  if(labels)
    list(APPEND props LABELS ${labels})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# brenvo_bench(NAME SOURCES... LIBS libs...) — one Google Benchmark binary (not run by ctest).
function(brenvo_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE
    BRENVO_BUILD_ASSETS_DIR="${BRENVO_BUILD_ASSETS_DIR}")
endfunction()

# BRENVO_ONLY limits a build to some source folders, what they build on (BRENVO_DEPS_<folder> in the top
# CMakeLists.txt) and the tests, benchmarks and fuzz targets of those folders, e.g. -DBRENVO_ONLY="core".
# The integration tests talk to our servers, so a build with tests always includes src/server.
# brenvo_resolve_only() turns the list into BRENVO_ONLY_RESOLVED.
function(brenvo_resolve_only)
  if(NOT BRENVO_ONLY)
    return()
  endif()
  set(pending ${BRENVO_ONLY})
  if(BRENVO_BUILD_TESTS)
    list(APPEND pending server)
  endif()
  set(resolved "")
  while(pending)
    list(POP_FRONT pending dir)
    if(dir IN_LIST resolved)
      continue()
    endif()
    if(NOT DEFINED BRENVO_DEPS_${dir})
      message(FATAL_ERROR "BRENVO_ONLY: no source folder src/${dir} (folders: ${BRENVO_SOURCE_DIRS})")
    endif()
    list(APPEND resolved ${dir})
    list(APPEND pending ${BRENVO_DEPS_${dir}})
  endwhile()
  message(STATUS "Building the folders ${resolved}")
  set(BRENVO_ONLY_RESOLVED ${resolved} PARENT_SCOPE)
endfunction()

# Whether DIR takes part: a source folder of the resolved list, or a test/benchmark/fuzz folder named
# after one ("core_duel" belongs to core).
function(brenvo_wanted dir out)
  if(NOT BRENVO_ONLY)
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  foreach(w IN LISTS BRENVO_ONLY_RESOLVED)
    if(dir STREQUAL w OR dir MATCHES "^${w}_")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# Adds every subfolder of DIR that has a CMakeLists.txt and is wanted (see brenvo_wanted); with ALL,
# every subfolder.
function(brenvo_add_subfolders dir)
  cmake_parse_arguments(A "ALL" "" "" ${ARGN})
  file(GLOB subdirs LIST_DIRECTORIES true "${dir}/*")
  foreach(sub IN LISTS subdirs)
    get_filename_component(name "${sub}" NAME)
    set(wanted TRUE)
    if(NOT A_ALL)
      brenvo_wanted("${name}" wanted)
    endif()
    if(wanted AND EXISTS "${sub}/CMakeLists.txt")
      add_subdirectory(${sub})
    endif()
  endforeach()
endfunction()
