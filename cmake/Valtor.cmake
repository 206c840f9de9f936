# Helpers shared by every module's CMakeLists.txt.

# Adds each listed sub-folder that has a CMakeLists.txt, so a module appears in
# the build as soon as its folder does.
function(valtor_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Warnings for our own code only; third-party headers come in as system headers.
function(valtor_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# A module: one static library named after its folder (settings_core,
# driver_compiler, ...). Sources are listed by the module.
function(valtor_add_module name)
  cmake_parse_arguments(M "" "" "SOURCES;PUBLIC_INCLUDE;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  valtor_target_warnings(${name})
  if(M_PUBLIC_INCLUDE)
    target_include_directories(${name} PUBLIC ${M_PUBLIC_INCLUDE})
  endif()
  target_link_libraries(${name} PRIVATE ${M_LIBS} PUBLIC ${M_PUBLIC_LIBS})
endfunction()

# A user who exported VALTOR_ROOT for `make run` keeps it in the shell that
# runs the tests; a test on that root would share (and change) the user's
# machine, and parallel tests would share it with each other. Unset, each test
# program makes a root of its own and hands it to the processes it starts.
set(VALTOR_TEST_ENVIRONMENT "VALTOR_ROOT=unset:")

# valtor_add_test gives it to each test it declares; a folder that declares
# tests with add_test calls this at the end of its list.
function(valtor_isolate_tests_from_user_root)
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(tests)
    set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT_MODIFICATION "${VALTOR_TEST_ENVIRONMENT}")
  endif()
endfunction()
