# Permission tables: the application's capability resolved against the permission catalogue at
# build time by gen_permissions, compiled into the library `permission_tables`.
file(GLOB permission_families CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/shell/permissions/*.json)
file(GLOB capabilities CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/capabilities/*.json)
list(LENGTH capabilities capability_count)
if(NOT capability_count EQUAL 1)
  message(FATAL_ERROR "host/capabilities/ must hold exactly one capability file")
endif()
set(permission_tables_source ${CMAKE_CURRENT_BINARY_DIR}/generated/permission_tables.cpp)
add_custom_command(
  OUTPUT ${permission_tables_source}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND gen_permissions ${permission_tables_source} ${capabilities} ${permission_families}
  DEPENDS gen_permissions ${capabilities} ${permission_families}
  COMMENT "Resolving the capability into permission tables")
add_library(permission_tables STATIC ${permission_tables_source})
target_link_libraries(permission_tables PUBLIC shell_core)
set_target_properties(permission_tables PROPERTIES POSITION_INDEPENDENT_CODE ON)

# The unit tests compare the generated tables with the expected grants; the test target is
# created after this fragment, so the link is added once the directory is processed.
function(zav_link_permission_tables_into_tests)
  if(TARGET shell_core_tests)
    target_link_libraries(shell_core_tests PRIVATE permission_tables host_greet)
  endif()
endfunction()
cmake_language(DEFER CALL zav_link_permission_tables_into_tests)

# The application's command handler is pure as well; it is built here so that the unit tests,
# which also run under sanitizers without the host, dispatch calls to the real handler.
add_library(host_greet STATIC ${CMAKE_SOURCE_DIR}/host/src/greet.cpp)
target_link_libraries(host_greet PUBLIC shell_core)
set_target_properties(host_greet PROPERTIES POSITION_INDEPENDENT_CODE ON)

function(zav_link_permission_tables_into_fuzzers)
  foreach(fuzzer dispatch_fuzz url_scope_fuzz)
    if(TARGET ${fuzzer})
      target_link_libraries(${fuzzer} PRIVATE permission_tables host_greet)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL zav_link_permission_tables_into_fuzzers)
