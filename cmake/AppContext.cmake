# Build steps that turn a project configuration and a front-end folder into the generated
# application context: the asset bundle (gen_bundle) and the configuration record (gen_config).
#
#   zav_add_app_context(<target> CONFIG <json file> FRONTEND <folder> [SERVICE_ORIGIN <origin>])
#     A static library defining `host_asset_bundle()` and `make_app_context(assets)`, declared in
#     "generated_app_context.h" on the target's include path.
#   zav_add_asset_bundle(<target> FRONTEND <folder> FUNCTION <name> [SERVICE_ORIGIN <origin>])
#     A static library defining `const shell::AssetBundle& <name>()` only.
#
# SERVICE_ORIGIN defaults to ZAV_NOTES_SERVICE_ORIGIN. When it differs from the local
# development service, the bundle's app.js gets its API_URL line pointed at it; otherwise every
# entry is byte for byte its source file.
include_guard(GLOBAL)

# A cache entry rather than a plain variable: the module is included once for the whole build
# (include_guard), and plain variables would stay in the folder that included it first.
set(ZAV_DEFAULT_NOTES_SERVICE_ORIGIN "http://127.0.0.1:8765" CACHE INTERNAL
    "The local development notes service; bundles made for it keep app.js as it is")
set(ZAV_NOTES_SERVICE_ORIGIN "${ZAV_DEFAULT_NOTES_SERVICE_ORIGIN}" CACHE STRING
    "Origin of the notes service that the bundled page talks to")

# Adds the command generating <function>.cpp from the folder; sets <out_var> to its path.
function(_zav_bundle_source out_var target frontend function service_origin)
  get_filename_component(frontend "${frontend}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_generated")
  set(output "${dir}/${function}.cpp")
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${frontend}/*")
  # A list of the files, rewritten only when it changes, so that removing a file also
  # regenerates the bundle (a dependency that disappears does not make Ninja rebuild).
  list(JOIN files "\n" file_list)
  file(WRITE "${dir}/${function}.files.new" "${file_list}\n")
  configure_file("${dir}/${function}.files.new" "${dir}/${function}.files" COPYONLY)
  set(origin_args)
  if(service_origin AND NOT service_origin STREQUAL ZAV_DEFAULT_NOTES_SERVICE_ORIGIN)
    set(origin_args --service-origin "${service_origin}")
  endif()
  add_custom_command(
    OUTPUT "${output}"
    COMMAND gen_bundle --frontend "${frontend}" --function "${function}" --output "${output}"
            ${origin_args}
    DEPENDS gen_bundle "${dir}/${function}.files" ${files}
    COMMENT "Bundling ${frontend} as ${function}()"
    VERBATIM)
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

# Adds the command generating the context constructor <function>.cpp from a configuration file.
function(_zav_config_source out_var target config function)
  get_filename_component(config "${config}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_generated/${function}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND gen_config --config "${config}" --output "${output}" --function "${function}"
    DEPENDS gen_config "${config}"
    COMMENT "Generating ${function}() from ${config}"
    VERBATIM)
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

function(zav_add_asset_bundle target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FRONTEND;FUNCTION;SERVICE_ORIGIN" "")
  if(NOT arg_FRONTEND OR NOT arg_FUNCTION)
    message(FATAL_ERROR "zav_add_asset_bundle(${target}) needs FRONTEND and FUNCTION")
  endif()
  _zav_bundle_source(bundle ${target} "${arg_FRONTEND}" ${arg_FUNCTION} "${arg_SERVICE_ORIGIN}")
  add_library(${target} STATIC "${bundle}")
  target_link_libraries(${target} PUBLIC shell_core)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

function(zav_add_app_context target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "CONFIG;FRONTEND;SERVICE_ORIGIN" "")
  if(NOT arg_CONFIG OR NOT arg_FRONTEND)
    message(FATAL_ERROR "zav_add_app_context(${target}) needs CONFIG and FRONTEND")
  endif()
  if(NOT DEFINED arg_SERVICE_ORIGIN)
    set(arg_SERVICE_ORIGIN "${ZAV_NOTES_SERVICE_ORIGIN}")
  endif()
  _zav_bundle_source(bundle ${target} "${arg_FRONTEND}" host_asset_bundle "${arg_SERVICE_ORIGIN}")
  _zav_config_source(context ${target} "${arg_CONFIG}" make_app_context)
  set(include_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_generated/include")
  file(CONFIGURE OUTPUT "${include_dir}/generated_app_context.h" CONTENT [[
#pragma once
// The application context generated at build time from the project configuration.

#include "shell/core/app_context.h"

// The page's files, compiled in.
const shell::AssetBundle& host_asset_bundle();

// Builds the configuration record; throws std::runtime_error when the package version text is
// not a valid semantic version.
shell::AppContext make_app_context(const shell::AssetBundle& assets);
]])
  add_library(${target} STATIC "${bundle}" "${context}")
  target_include_directories(${target} PUBLIC "${include_dir}")
  # The permission tables come from the one capability (shell/core/permissions.cmake).
  target_link_libraries(${target} PUBLIC shell_core permission_tables)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()
