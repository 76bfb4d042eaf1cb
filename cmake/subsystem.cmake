# pellam_subsystem(<name> [DEPENDS <sub> ...])
#
# Builds every *.cpp below the calling folder (recursively, tests excepted) into
# the static library pellam_<name>, linked to the libraries of the subsystems it
# names. Every *_test.cpp below the folder goes into the test program
# test_<name>, whose tests CTest runs from the folder's own directory in the
# build tree; each test process works in a fresh folder below it, and each
# test in a fresh folder below that (see test_main.cpp), so tests never share
# a file. CTest runs each test as a process of its own, or, with
# PELLAM_WHOLE_TEST_PROGRAMS, each test program as one process (the same
# tests, without a process start for every test, which costs most under the
# sanitizers).
function(pellam_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(NOT sources)
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/empty_${name}.cpp)
    file(WRITE ${empty} "// subsystem ${name} has no sources yet\n")
    set(sources ${empty})
  endif()
  add_library(pellam_${name} STATIC ${sources})
  pellam_unity_groups(pellam_${name})
  set(scope PUBLIC)
  target_include_directories(pellam_${name} ${scope} ${CMAKE_SOURCE_DIR}/src)
  foreach(dep IN LISTS ARG_DEPENDS)
    target_link_libraries(pellam_${name} ${scope} pellam_${dep})
  endforeach()
  # static libraries of mutually dependent subsystems are searched repeatedly
  set_property(TARGET pellam_${name} PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
  if(PELLAM_TESTS AND tests)
    add_executable(test_${name} ${tests})
    pellam_unity_groups(test_${name})
    target_link_libraries(test_${name} PRIVATE pellam_${name} pellam_testmain)
    target_compile_definitions(test_${name} PRIVATE
      PELLAM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    set(workdir ${CMAKE_CURRENT_BINARY_DIR}/testrun)
    file(MAKE_DIRECTORY ${workdir})
    pellam_unit_tests(test_${name} ${workdir})
  endif()
endfunction()

# pellam_unit_tests(<program> <workdir>): the CTest tests of a unit-test
# program, run from WORKDIR: one a test case, or the whole program as one
# test with PELLAM_WHOLE_TEST_PROGRAMS. In a Release build the program's own
# sources (the tests, not the libraries they test, which keep the Release
# level) are optimised at -O1: at -O3 the test programs took two thirds of
# the build's compile time, twice what they take at -O1.
function(pellam_unit_tests program workdir)
  target_compile_options(${program} PRIVATE $<$<CONFIG:Release>:-O1>)
  if(PELLAM_WHOLE_TEST_PROGRAMS)
    add_test(NAME ${program} COMMAND ${program} WORKING_DIRECTORY ${workdir})
  else()
    gtest_discover_tests(${program} WORKING_DIRECTORY ${workdir} DISCOVERY_TIMEOUT 300)
  endif()
endfunction()
