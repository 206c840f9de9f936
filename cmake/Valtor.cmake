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
