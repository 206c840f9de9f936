# Sanitizer builds (the `sanitize` preset). CTest reads the script written
# here before it starts any test, so every test, and every program a test
# starts in turn, inherits the project's sanitizer settings: the leak
# suppressions kept in tools/sanitize, and undefined behaviour that ends the
# process (by default it is only printed, and the test would still pass).
# Options the caller already set come last and so win.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  set(VALTOR_SANITIZE ON)
  # The Debug build with both sanitizers runs the code under test a dozen
  # times slower: the longest generated-program test takes 18 s in the
  # default tree and 240 s here beside other work, past the 120 s a test
  # gets by default. valtor_add_test scales each of its tests' limits by this.
  set(VALTOR_SANITIZE_TIMEOUT_FACTOR 5)
  set(script ${CMAKE_BINARY_DIR}/SanitizerEnvironment.cmake)
  # The leak checker's record of dynamic thread-local blocks goes wrong in
  # processes whose libraries use them (the OpenCL platform, the web engine):
  # it reads a made-up block and its thread tracer dies, failing a test that
  # passed. Without that record it still scans every thread's stack and
  # static thread-local storage.
  set(lsan "suppressions=${CMAKE_SOURCE_DIR}/tools/sanitize/lsan.supp:intercept_tls_get_addr=0")
  set(ubsan "print_stacktrace=1:halt_on_error=1")
  file(WRITE ${script} "")
  foreach(var IN ITEMS LSAN UBSAN)
    string(TOLOWER ${var} value)
    file(APPEND ${script}
      "if(DEFINED ENV{${var}_OPTIONS})\n"
      "  set(ENV{${var}_OPTIONS} \"${${value}}:\$ENV{${var}_OPTIONS}\")\n"
      "else()\n"
      "  set(ENV{${var}_OPTIONS} \"${${value}}\")\n"
      "endif()\n")
  endforeach()
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  # Programs the build itself runs (generators of resources) are sanitized
  # too but are no tests: they get the same settings from this prefix.
  set(VALTOR_SANITIZE_TOOL_ENV ${CMAKE_COMMAND} -E env LSAN_OPTIONS=${lsan} UBSAN_OPTIONS=${ubsan})
endif()
