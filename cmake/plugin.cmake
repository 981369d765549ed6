# plugin_library(<target> EXPORTS <name>...) makes a host-loadable library whose only
# visible symbols are the named exports: a version script natively, a
# module-definition file on Windows.
function(plugin_library target)
  cmake_parse_arguments(ARG "" "DEF" "EXPORTS" ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${target})
  if(WIN32)
    target_sources(${target} PRIVATE ${ARG_DEF})
    target_link_options(${target} PRIVATE -Wl,--enable-stdcall-fixup)
  else()
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
    list(JOIN ARG_EXPORTS "; " symbols)
    file(WRITE ${script} "{ global: ${symbols}; local: *; };\n")
    target_link_options(${target} PRIVATE -Wl,--version-script=${script} -Wl,--no-undefined)
    # The plug-in finds the platform library beside itself, wherever it is installed.
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${script} BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
  endif()
endfunction()
