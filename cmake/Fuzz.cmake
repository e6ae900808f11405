# zav_add_fuzzer(SOURCE LIBRARY...): a libFuzzer target named after SOURCE, registered as a test
# that runs for ZAV_FUZZ_SECONDS over the seed corpus in fuzz/corpus/<name>/ (if there is one).
function(zav_add_fuzzer source)
  get_filename_component(name ${source} NAME_WE)
  get_filename_component(dir ${source} DIRECTORY)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  set(seeds ${dir}/corpus/${name})
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -E env ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${name}> -DWORK=${work}
            -DSEEDS=${seeds} -DSECONDS=${ZAV_FUZZ_SECONDS} -P ${CMAKE_SOURCE_DIR}/cmake/RunFuzzer.cmake)
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 900)
endfunction()
