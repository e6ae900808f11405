# Over-HTTP tests of the running notes-service binary, once per database engine. The PostgreSQL
# run gets a throwaway cluster from a fixture.
find_program(PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(service_tests_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests)
set(postgres_state ${CMAKE_CURRENT_BINARY_DIR}/postgres-test-cluster)

add_test(NAME notes_service_postgres_start
         COMMAND ${service_tests_dir}/postgres_cluster.sh start ${postgres_state})
add_test(NAME notes_service_postgres_stop
         COMMAND ${service_tests_dir}/postgres_cluster.sh stop ${postgres_state})
set_tests_properties(notes_service_postgres_start PROPERTIES FIXTURES_SETUP notes_postgres
                     LABELS service TIMEOUT 120)
set_tests_properties(notes_service_postgres_stop PROPERTIES FIXTURES_CLEANUP notes_postgres
                     LABELS service TIMEOUT 60)

foreach(engine sqlite postgres)
  add_test(NAME notes_service_http_${engine}
           COMMAND ${PYTHON3} -B ${service_tests_dir}/service_http_test.py)
  set_tests_properties(notes_service_http_${engine} PROPERTIES
    LABELS service TIMEOUT 300
    ENVIRONMENT "NOTES_SERVICE_BINARY=$<TARGET_FILE:notes-service>;NOTES_TEST_ENGINE=${engine};NOTES_TEST_POSTGRES_STATE=${postgres_state};PYTHONPATH=${service_tests_dir}")
endforeach()
set_tests_properties(notes_service_http_postgres PROPERTIES FIXTURES_REQUIRED notes_postgres)

# The engines' batching writers against real databases, through the storage interface.
add_executable(notes_service_engine_tests tests/engines/batched_writes_test.cpp)
target_link_libraries(notes_service_engine_tests PRIVATE notes_service GTest::gtest_main)
foreach(engine sqlite postgres)
  add_test(NAME notes_service_engine_${engine} COMMAND notes_service_engine_tests)
  set_tests_properties(notes_service_engine_${engine} PROPERTIES
    LABELS service TIMEOUT 120
    ENVIRONMENT "NOTES_TEST_ENGINE=${engine};NOTES_TEST_POSTGRES_STATE=${postgres_state}")
endforeach()
set_tests_properties(notes_service_engine_postgres PROPERTIES FIXTURES_REQUIRED notes_postgres)
