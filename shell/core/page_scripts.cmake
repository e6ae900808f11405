# The shell's page scripts (shell/scripts/*.js) compiled into shell_core as string constants.
# Configure re-runs when a script changes; the source is rewritten only when its content does.
set(page_script_dir ${CMAKE_SOURCE_DIR}/shell/scripts)
set(page_script_names bridge page_api opener_api link_interception)
set(page_scripts_code "// Generated from shell/scripts/*.js.\n#include <string_view>\n\nnamespace shell::scripts {\n")
foreach(name ${page_script_names})
  set(script ${page_script_dir}/${name}.js)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  file(READ ${script} content)
  string(APPEND page_scripts_code
         "extern const std::string_view ${name};\nconst std::string_view ${name} = R\"zav_script(${content})zav_script\";\n")
endforeach()
string(APPEND page_scripts_code "}  // namespace shell::scripts\n")
# Written as is (no variable substitution: the scripts hold "${...}" and "@...@" of their own).
set(page_scripts_source ${CMAKE_CURRENT_BINARY_DIR}/generated/page_scripts_text.cpp)
file(WRITE ${page_scripts_source}.new "${page_scripts_code}")
configure_file(${page_scripts_source}.new ${page_scripts_source} COPYONLY)
target_sources(shell_core PRIVATE ${page_scripts_source})
