# Tests of the statistics library, included from src/statlib/CMakeLists.txt.
#
# Unit tests: every src/statlib/*_test.cpp into test_statlib, linked to the
# static build of the library (sanitized in a sanitizer build).
add_executable(test_statlib ${statlib_tests})
pellam_unity_groups(test_statlib)
target_link_libraries(test_statlib PRIVATE pellam_statlib pellam_testmain)
target_include_directories(test_statlib PRIVATE ${CMAKE_SOURCE_DIR}/tests/statlib)
target_compile_definitions(test_statlib PRIVATE PELLAM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
set(statlib_test_dir ${CMAKE_CURRENT_BINARY_DIR}/testrun)
file(MAKE_DIRECTORY ${statlib_test_dir})
pellam_unit_tests(test_statlib ${statlib_test_dir})

# The Java host: the host class and the driver compiled together, the ZUV
# fixtures written by a test-only builder, and one CTest test per scenario,
# each in a scratch folder of its own, with the JVM's JNI checks on.
add_executable(statlib_make_fixtures ${CMAKE_SOURCE_DIR}/tests/statlib/make_fixtures.cpp)
target_compile_definitions(statlib_make_fixtures PRIVATE PELLAM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# Every driver class under tests/statlib: StatisticsDriver for the shell's
# scenarios, one class per analysis for the scenarios under checks/.
file(GLOB statlib_driver_source CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/statlib/*.java)
set(statlib_classes ${CMAKE_CURRENT_BINARY_DIR}/host_classes)
add_custom_command(
  OUTPUT ${statlib_classes}/StatisticsDriver.class
  COMMAND ${Java_JAVAC_EXECUTABLE} -d ${statlib_classes} ${STATLIB_HOST_SOURCE}
          ${statlib_driver_source}
  DEPENDS ${STATLIB_HOST_SOURCE} ${statlib_driver_source}
  COMMENT "Compiling the Java host of the statistics library tests")
add_custom_target(statlib_java_host ALL DEPENDS ${statlib_classes}/StatisticsDriver.class)
add_dependencies(statlib_make_fixtures statlib_java_host)

# The shell's scenarios, checked in java_host.sh itself, and one scenario per
# script under checks/ (its first lines name the driver class; the script is
# sourced by java_host.sh after the common checks).
file(GLOB statlib_check_scripts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/statlib/checks/*.sh)
set(statlib_scenarios entries latin1 descriptive missing unwritable links badmarker truncated
    badargs badindex)
# A scenario too heavy for the sanitizer build says so in a "# release_only"
# line of its script (label release_only).
set(statlib_release_only)
foreach(script ${statlib_check_scripts})
  get_filename_component(scenario ${script} NAME_WE)
  list(APPEND statlib_scenarios ${scenario})
  file(STRINGS ${script} heavy REGEX "^# release_only$")
  if(heavy)
    list(APPEND statlib_release_only ${scenario})
  endif()
endforeach()
# In a sanitizer build the scenarios run against a sanitized copy of the
# library inside the JVM, the sanitizer's run-time preloaded (the JVM itself
# is not built with it), instead of against the unsanitized Tabulon: the
# same checks with the sanitizers on; the Release build runs them against
# the library as shipped. The JVM takes SIGSEGV for its own use and keeps
# memory to its end, so the sanitizer leaves both alone.
if(NOT PELLAM_SANITIZE)
  foreach(scenario ${statlib_scenarios})
    add_test(NAME statlib.java.${scenario}
             COMMAND bash ${CMAKE_SOURCE_DIR}/tests/statlib/java_host.sh ${Java_JAVA_EXECUTABLE}
                     ${statlib_classes} $<TARGET_FILE_DIR:Tabulon>
                     $<TARGET_FILE:statlib_make_fixtures>
                     ${CMAKE_CURRENT_BINARY_DIR}/java_run/${scenario} ${scenario})
    set_tests_properties(statlib.java.${scenario} PROPERTIES TIMEOUT 900)
    if(scenario IN_LIST statlib_release_only)
      set_tests_properties(statlib.java.${scenario} PROPERTIES LABELS release_only)
    endif()
  endforeach()
else()
  add_library(TabulonAsan SHARED $<TARGET_OBJECTS:statlib_objects> ${statlib_jni_sources}
                                 ${STATLIB_JNI_HEADER})
  target_include_directories(TabulonAsan PRIVATE ${CMAKE_SOURCE_DIR}/src/statlib ${STATLIB_JNI_DIR}
                                                 ${JNI_INCLUDE_DIRS})
  set_target_properties(TabulonAsan PROPERTIES OUTPUT_NAME Tabulon
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/sanitized
                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  add_dependencies(TabulonAsan statlib_jni_header)
  # The run-time of the compiler that built the library: clang's is not GCC's
  # libasan, which clang would find all the same.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(statlib_asan_name libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so)
  else()
    set(statlib_asan_name libasan.so)
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${statlib_asan_name}
                  OUTPUT_VARIABLE statlib_libasan OUTPUT_STRIP_TRAILING_WHITESPACE)
  foreach(scenario ${statlib_scenarios})
    add_test(NAME statlib.java_sanitized.${scenario}
             COMMAND bash ${CMAKE_SOURCE_DIR}/tests/statlib/java_host.sh
                     ${CMAKE_SOURCE_DIR}/tests/statlib/sanitized_java.sh ${statlib_classes}
                     $<TARGET_FILE_DIR:TabulonAsan> $<TARGET_FILE:statlib_make_fixtures>
                     ${CMAKE_CURRENT_BINARY_DIR}/java_sanitized_run/${scenario} ${scenario})
    set_tests_properties(statlib.java_sanitized.${scenario} PROPERTIES TIMEOUT 900
      ENVIRONMENT "STATLIB_JAVA=${Java_JAVA_EXECUTABLE};STATLIB_LIBASAN=${statlib_libasan}")
    if(scenario IN_LIST statlib_release_only)
      set_tests_properties(statlib.java_sanitized.${scenario} PROPERTIES LABELS release_only)
    endif()
  endforeach()
endif()

# The Java example of docs/library.md, compiled and run against the library.
add_test(NAME statlib.java.example
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/statlib/example_java.sh ${Java_JAVAC_EXECUTABLE}
                 ${Java_JAVA_EXECUTABLE} ${statlib_classes} $<TARGET_FILE_DIR:Tabulon>
                 ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/java_run/example)
set_tests_properties(statlib.java.example PROPERTIES TIMEOUT 600)
