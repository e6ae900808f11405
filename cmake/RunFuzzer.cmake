# Runs one fuzzer for a bounded time; fails when it finds a crash, a leak or a hang.
file(MAKE_DIRECTORY ${WORK})
set(corpora ${WORK})
if(EXISTS ${SEEDS})
  list(APPEND corpora ${SEEDS})
endif()
execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
                        -print_final_stats=1 -artifact_prefix=${WORK}/ ${corpora}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fuzzer ${FUZZER} failed with ${rc}; artifacts in ${WORK}")
endif()
