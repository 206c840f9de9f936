# What keeps a cold build (a fresh clone, no compiler cache, two cores: what
# CI pays for every change) fast as the code grows. The figures and how to
# measure them are in docs/architecture.md.

# Linking ~60 programs and libraries with their debug info took most of the
# time the system's default linker spends; mold (or lld) links the same
# objects several times faster. A distribution without either keeps its own.
find_program(VALTOR_MOLD mold)
find_program(VALTOR_LLD ld.lld)
if(VALTOR_MOLD)
  add_link_options(-fuse-ld=mold)
elseif(VALTOR_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Line tables, not full debug information, for the product code of the
# default tree: backtraces, sanitizer reports and profilers need no more, and
# the types and locals of full debug information cost a quarter of each
# product source's compile time (16 sources measured side by side: 29.6 s of
# processor time with -g, 22.8 s with -g1). Configure with
# -DVALTOR_FULL_DEBUG_INFO=ON to step through the product code with its
# locals; the sanitize tree (a Debug build) always has them.
option(VALTOR_FULL_DEBUG_INFO "Full debug information for the product code" OFF)
if(NOT VALTOR_FULL_DEBUG_INFO)
  foreach(lang C CXX)
    string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_RELWITHDEBINFO
                         "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
  endforeach()
endif()

# Precompiled headers: a precompiled header is only reused from the compiler
# cache when the cache is told that a header's time stamps and the macros it
# defines may be taken as they are.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  find_program(VALTOR_ENV env REQUIRED)
  set(launcher ${VALTOR_ENV} CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
               ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# The header that costs most to parse: the test framework, three seconds of
# every test source. Qt's headers are left out: forced into every source of a
# module they bring their keywords (signals, slots, emit) as macros into code
# that never asked for Qt. The layer's windows.h parses in a tenth of the time
# and is left out too.
#
# Every test program takes the one precompiled header of the first: a header
# of each program's own took as long as a test source (the settings shell's
# twenty programs spent a fifth of the whole tree's build on theirs). A
# precompiled header is taken only by a compile with the same code-generation
# flags, so test programs are all position-independent (those that link Qt
# are anyway); one that still differs reads the header instead, which costs
# time, never a wrong build (-Winvalid-pch says so in the build's output).
function(valtor_precompile_test_framework target)
  target_compile_options(${target} PRIVATE -fPIC)
  get_property(owner GLOBAL PROPERTY VALTOR_TEST_PCH_OWNER)
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h>)
    set_property(GLOBAL PROPERTY VALTOR_TEST_PCH_OWNER ${target})
  endif()
endfunction()
