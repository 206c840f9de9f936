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

# The product code's standard library headers, precompiled once per tree for
# every library and program that has no precompiled header of its own (the
# test programs take the test framework's, which brings these too). Parsing
# them was about a third of each product source's compile time (12 sources
# of every deliverable measured side by side: 18.1 s of processor time
# without, 12.4 s with). Only the standard library goes in: its headers
# define no macros a product source could trip over, and a source that must
# set a feature macro before its first system header (_FILE_OFFSET_BITS and
# the like) says SKIP_PRECOMPILE_HEADERS, since the header comes first.
#
# A precompiled header is taken only by a compile with the same code
# generation flags, so there is one for libraries (-fPIC) and one for programs
# (-fPIE); a target whose flags still differ reads the header as text instead
# (-Winvalid-pch says so in the build's output), which costs time, never a
# wrong build. Clang's header files refuse such differences outright, so only
# GCC's trees take part.
function(valtor_precompile_standard_library)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  set(header ${PROJECT_SOURCE_DIR}/cmake/pch/StandardLibrary.h)
  add_library(valtor_std_pch_pic OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/Empty.cpp)
  set_target_properties(valtor_std_pch_pic PROPERTIES POSITION_INDEPENDENT_CODE ON)
  add_library(valtor_std_pch_pie OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/Empty.cpp)
  set_target_properties(valtor_std_pch_pie PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(valtor_std_pch_pie PRIVATE -fPIE)
  foreach(owner valtor_std_pch_pic valtor_std_pch_pie)
    target_precompile_headers(${owner} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  endforeach()

  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
         OR target MATCHES "^valtor_std_pch_")
        continue()
      endif()
      get_target_property(own ${target} PRECOMPILE_HEADERS)
      get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
      get_target_property(sources ${target} SOURCES)
      if(own OR reused OR NOT sources MATCHES "\\.(cpp|cc)(;|$)")
        continue()
      endif()
      if(type STREQUAL "EXECUTABLE")
        target_precompile_headers(${target} REUSE_FROM valtor_std_pch_pie)
      else()
        target_precompile_headers(${target} REUSE_FROM valtor_std_pch_pic)
      endif()
    endforeach()
  endwhile()
endfunction()
