# Fuzz targets. Every parser of outside input has one: a source defining
# LLVMFuzzerTestOneInput that feeds its bytes to the real entry point, and a
# committed seed corpus of real inputs.
#
# valtor_add_fuzz_target(<name> SOURCES ... [LIBS ...] [INCLUDES ...] CORPUS <dir>
#                        [KNOWN_FAULT <text>])
#
# In the ordinary tree the target links our own driver (compat/testsupport/
# FuzzDriver.cpp) and the libraries the tree has built anyway, and runs as the
# test fuzz.<name> (label fuzz-short): the corpus replayed, then a few seconds
# of random mutation from a fixed seed. In the fuzz tree (`make fuzz`,
# VALTOR_FUZZ, clang) everything is compiled for libFuzzer with the address
# and undefined-behaviour sanitizers, only the targets and what they link are
# built, and tools/run-fuzz runs each for FUZZ_SECONDS from the list this
# writes to fuzz-targets.txt. KNOWN_FAULT names a fault the target found that
# is still open (its input is in the corpus): the short run is registered but
# disabled until the fault is mended and the line goes.
option(VALTOR_FUZZ "Build the fuzz targets for libFuzzer (clang tree)" OFF)
set(VALTOR_FUZZ_SHORT_SECONDS 2 CACHE STRING "Mutation time of each fuzz target's run in the tests")

set(VALTOR_FUZZ_LIST ${CMAKE_BINARY_DIR}/fuzz-targets.txt)
file(WRITE ${VALTOR_FUZZ_LIST} "")
if(VALTOR_FUZZ)
  add_custom_target(fuzzers)
endif()

function(valtor_add_fuzz_target name)
  cmake_parse_arguments(F "" "CORPUS;KNOWN_FAULT" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(VALTOR_32BIT OR NOT (VALTOR_FUZZ OR VALTOR_BUILD_TESTS))
    return()
  endif()
  if(NOT F_CORPUS OR NOT IS_DIRECTORY ${F_CORPUS})
    message(FATAL_ERROR "fuzz target ${name}: CORPUS must name a folder of seed inputs")
  endif()
  set(target ${name}_fuzzer)
  add_executable(${target} ${F_SOURCES})
  valtor_target_warnings(${target})
  target_link_libraries(${target} PRIVATE ${F_LIBS})
  target_include_directories(${target} PRIVATE ${F_INCLUDES})
  if(VALTOR_FUZZ)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers ${target})
    file(APPEND ${VALTOR_FUZZ_LIST} "${name} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${target} ${F_CORPUS}\n")
  else()
    target_link_libraries(${target} PRIVATE valtor_fuzz_driver)
    add_test(NAME fuzz.${name}
      COMMAND ${target} -seconds=${VALTOR_FUZZ_SHORT_SECONDS} -seed=1 ${F_CORPUS}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz-short TIMEOUT 120)
    if(F_KNOWN_FAULT)
      set_tests_properties(fuzz.${name} PROPERTIES DISABLED TRUE)
      message(STATUS "fuzz.${name} is disabled until this is mended: ${F_KNOWN_FAULT}")
    endif()
  endif()
endfunction()
