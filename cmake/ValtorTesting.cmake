# Test helpers. Every test process gets a machine root of its own (see
# compat/testsupport), so tests never share state and run in parallel.
include(GoogleTest)

if(VALTOR_32BIT)
  # Some kernels (this build machine's among them) cannot execute i386
  # programs; there the 32-bit tests run under qemu's user-mode emulator.
  file(WRITE ${CMAKE_BINARY_DIR}/probe32.c "int main(void){return 0;}\n")
  try_run(VALTOR_RUNS_I386 VALTOR_PROBE32_BUILDS ${CMAKE_BINARY_DIR}/probe32 ${CMAKE_BINARY_DIR}/probe32.c)
  if(NOT VALTOR_RUNS_I386 EQUAL 0)
    find_program(QEMU_I386 qemu-i386 REQUIRED)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_I386})
    message(STATUS "32-bit programs run under ${QEMU_I386}")
  endif()
  # Debian ships GoogleTest as sources too; the 32-bit tree builds them with -m32.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
endif()

# A test program's sources are compiled eight to a batch (one compile reads
# the headers they share once and makes the templates they share once): test
# sources were half the processor time of a cold build, and batched they take
# about two fifths of it. A source whose file-local names (helpers and
# constants in an unnamed namespace) are also another source's of the same
# program cannot share a batch with it: the compile says "redefinition of" or
# finds the wrong helper; rename the helper, or name the source under ALONE
# (it is then compiled on its own, as every source is with
# -DVALTOR_UNITY_TESTS=OFF, the quicker choice while editing one test file).
option(VALTOR_UNITY_TESTS "Compile the sources of a test program in batches" ON)

# valtor_add_test(<name> SOURCES ... [ALONE ...] [LIBS ...] [LABELS unit|e2e|ui] [TIMEOUT s] [SERIAL]
#                 [LOCK name])
# Builds one GoogleTest program and registers each of its tests with CTest.
# ALONE names sources (also under SOURCES) compiled each on its own.
# SERIAL runs each of its tests alone: for tests that measure something in
# real time, which tests beside them would starve. LOCK runs its tests one at
# a time among all tests holding the same lock, beside any others: for tests
# that each drive a whole pipeline on the processor (recordings encoded
# through the processor OpenCL), which starve one another but not the rest.
function(valtor_add_test name)
  cmake_parse_arguments(T "SERIAL" "TIMEOUT;LOCK" "SOURCES;ALONE;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(VALTOR_SANITIZE_TIMEOUT_FACTOR)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${VALTOR_SANITIZE_TIMEOUT_FACTOR}")
  endif()
  add_executable(${name} ${T_SOURCES})
  if(VALTOR_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    set(sources)
    foreach(source IN LISTS T_SOURCES)
      get_filename_component(source ${source} ABSOLUTE)
      list(APPEND sources ${source})
    endforeach()
    foreach(source IN LISTS T_ALONE)
      get_filename_component(path ${source} ABSOLUTE)
      if(NOT path IN_LIST sources)
        message(FATAL_ERROR "${name}: ALONE names ${source}, which is not one of its SOURCES")
      endif()
    endforeach()
    if(T_ALONE)
      set_source_files_properties(${T_ALONE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endif()
  valtor_target_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} valtor_test_main GTest::gtest GTest::gmock)
  # A test's own code runs once per test: what the optimiser would save there
  # is less than the time it spends. -Og does the cheap optimisations only (16
  # test sources measured side by side, each with a header precompiled at its
  # level: 29.8 s of processor time at -O1, 23.2 s at -Og, 23.1 s at -O0, whose
  # code runs slower for nothing). Line tables are
  # all a failing test needs (its assertions print file and line, backtraces
  # and sanitizer reports keep theirs); full debug information cost a third of
  # each test source's compile time. The code under test keeps its flags.
  target_compile_options(${name} PRIVATE -Og -g1)
  valtor_precompile_test_framework(${name})
  set(serial)
  if(T_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  if(T_LOCK)
    list(APPEND serial RESOURCE_LOCK ${T_LOCK})
  endif()
  # A case of a parameterised test is listed by its name (see
  # testsupport/CaseNames.h), not by its parameter's bytes.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
    # Listing the tests is quick, but a sanitizer build on a loaded machine can
    # take longer than CTest's default of five seconds to start and end.
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT_MODIFICATION "${VALTOR_TEST_ENVIRONMENT}" ${serial})
endfunction()

include(ValtorSanitize)
