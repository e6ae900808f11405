# Generated inputs of the asset and configuration tests: small bundles made by gen_bundle from
# the fixture folders, an instance of the real host context (host/app.json and src/), and a
# context from a configuration whose version text does not parse, and one that sets a value of
# every kind.
include(AppContext)
set(core_fixtures ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures)

zav_add_asset_bundle(shell_core_fixture_site
  FRONTEND ${core_fixtures}/site FUNCTION fixture_site_bundle)
zav_add_asset_bundle(shell_core_fixture_no_index
  FRONTEND ${core_fixtures}/no_index FUNCTION fixture_no_index_bundle)

if(NOT ZAV_FUZZ)
  zav_add_asset_bundle(shell_core_fixture_rewritten
    FRONTEND ${core_fixtures}/site FUNCTION fixture_rewritten_bundle
    SERVICE_ORIGIN https://notes.example.test)
  # The default service origin, so that every entry must equal its source file.
  zav_add_app_context(shell_core_host_context
    CONFIG ${CMAKE_SOURCE_DIR}/host/app.json FRONTEND ${CMAKE_SOURCE_DIR}/src
    SERVICE_ORIGIN ${ZAV_DEFAULT_NOTES_SERVICE_ORIGIN})
  _zav_config_source(bad_version_source shell_core_fixture_contexts
    ${core_fixtures}/bad_version.json make_bad_version_context)
  _zav_config_source(every_kind_source shell_core_fixture_contexts
    ${core_fixtures}/every_kind.json make_every_kind_context)
  add_library(shell_core_fixture_contexts STATIC ${bad_version_source} ${every_kind_source})
  target_link_libraries(shell_core_fixture_contexts PUBLIC shell_core)

  # The generators refuse input they cannot represent faithfully.
  add_test(NAME gen_config_rejects_unknown_window_key
    COMMAND gen_config --config ${core_fixtures}/unknown_window_key.json
            --output ${CMAKE_CURRENT_BINARY_DIR}/rejected_context.cpp)
  set_tests_properties(gen_config_rejects_unknown_window_key PROPERTIES LABELS unit
    PASS_REGULAR_EXPRESSION "windows\\[0\\]: unknown window key \"colour\"")
  add_test(NAME gen_bundle_rejects_missing_api_url_line
    COMMAND gen_bundle --frontend ${core_fixtures}/no_index --function unused
            --output ${CMAKE_CURRENT_BINARY_DIR}/rejected_bundle.cpp
            --service-origin https://notes.example.test)
  set_tests_properties(gen_bundle_rejects_missing_api_url_line PROPERTIES LABELS unit
    PASS_REGULAR_EXPRESSION "exactly one API_URL line, found 0")
endif()

function(zav_link_asset_fixtures_into_tests)
  if(TARGET shell_core_tests)
    target_link_libraries(shell_core_tests PRIVATE shell_core_fixture_site
      shell_core_fixture_no_index shell_core_fixture_rewritten shell_core_host_context
      shell_core_fixture_contexts)
  endif()
  if(TARGET asset_response_fuzz)
    target_link_libraries(asset_response_fuzz PRIVATE shell_core_fixture_site
      shell_core_fixture_no_index)
  endif()
endfunction()
cmake_language(DEFER CALL zav_link_asset_fixtures_into_tests)
