# plugin_library(<target> EXPORTS <name>[=<internal>]...) makes a host-loadable library
# whose only visible symbols are the named exports: a version script natively, a
# module-definition file written from the same list on Windows. "main=se_legacy_main"
# exports the function se_legacy_main as main.
function(plugin_library target)
  cmake_parse_arguments(ARG "" "" "EXPORTS" ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${target})
  if(WIN32)
    set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
    list(JOIN ARG_EXPORTS "\n    " entries)
    file(WRITE ${def} "LIBRARY ${target}\nEXPORTS\n    ${entries}\n")
    target_sources(${target} PRIVATE ${def})
    target_link_options(${target} PRIVATE -Wl,--enable-stdcall-fixup)
  else()
    set(names)
    foreach(entry ${ARG_EXPORTS})
      string(REGEX REPLACE "=.*" "" name "${entry}")
      list(APPEND names ${name})
    endforeach()
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
    list(JOIN names "; " symbols)
    file(WRITE ${script} "{ global: ${symbols}; local: *; };\n")
    target_link_options(${target} PRIVATE -Wl,--version-script=${script} -Wl,--no-undefined)
    # The plug-in finds the platform library beside itself, wherever it is installed.
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${script} BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
  endif()
endfunction()
