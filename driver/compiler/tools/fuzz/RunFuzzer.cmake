# Builds the IL reader fuzzer with clang's libFuzzer and runs it for a bounded
# time. Arguments: CLANGXX, SOURCE_ROOT (driver/compiler), SOURCES (list),
# WORK_DIR, CORPUS_DIR, SECONDS.
file(MAKE_DIRECTORY ${WORK_DIR})
set(binary ${WORK_DIR}/il_reader_fuzzer)
string(REPLACE "|" ";" source_list "${SOURCES}")
execute_process(
  COMMAND ${CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
          -I${SOURCE_ROOT} ${source_list} -o ${binary}
  RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "building the fuzzer failed")
endif()
file(REMOVE_RECURSE ${WORK_DIR}/corpus)
file(MAKE_DIRECTORY ${WORK_DIR}/corpus)
set(ENV{IL_CORPUS_DIR} ${CORPUS_DIR})
set(ENV{IL_FUZZ_SEED_DIR} ${WORK_DIR}/corpus)
execute_process(
  COMMAND ${binary} -max_total_time=${SECONDS} -max_len=4096 -rss_limit_mb=1024 ${WORK_DIR}/corpus
  RESULT_VARIABLE ran)
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "the fuzzer found a failing input (see its output)")
endif()
