# DPF's own format sources, from Debian's dpf-source, built for one plug-in:
#
#   daw_plugin(<Name> INFO_DIR <dir> DSP_SOURCES ... DSP_LIBS ...
#              [UI_SOURCES ... UI_LIBS ...] [JACK_PROGRAM <name>])
#
# gives <build>/formats/bundles/<Name>.lv2/ (<Name>_dsp.so, <Name>_ui.so with a UI, the
# TTL written by DPF's generator), <Name>.vst3/Contents/<arch>-linux/<Name>.so,
# <Name>.clap and <build>/bin/<JACK_PROGRAM>. INFO_DIR holds DistrhoPluginInfo.h.
# Each binary exports only its format's entry (DPF's version scripts), holds the
# project's code statically with hidden symbols and carries no run path; only the UI
# binaries link the drawing libraries. On Windows only the VST3 and the CLAP are made,
# without a UI.
set(DPF_ROOT /usr/share/dpf CACHE PATH "DPF's sources (Debian's dpf-source)")
if(NOT EXISTS ${DPF_ROOT}/distrho/DistrhoPluginMain.cpp)
  message(FATAL_ERROR "${DPF_ROOT} holds no DPF: run scripts/install-deps.sh")
endif()
set(DAW_BUNDLE_DIR ${CMAKE_BINARY_DIR}/formats/bundles)
find_package(Threads REQUIRED)
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
endif()

if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
  set(daw_vst3_arch x86_64)
else()
  set(daw_vst3_arch x86)
endif()
if(WIN32)
  set(DAW_VST3_BINARY_DIR "Contents/${daw_vst3_arch}-win")
else()
  set(DAW_VST3_BINARY_DIR "Contents/${daw_vst3_arch}-linux")
endif()

# DGL over Cairo and X11, once for every plug-in UI: position-independent, hidden.
function(daw_add_dgl_cairo)
  if(TARGET dgl_cairo)
    return()
  endif()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
  find_package(X11 REQUIRED)
  set(src ${DPF_ROOT}/dgl/src)
  add_library(dgl_cairo STATIC
    ${src}/Application.cpp ${src}/ApplicationPrivateData.cpp ${src}/Color.cpp ${src}/EventHandlers.cpp
    ${src}/Geometry.cpp ${src}/ImageBase.cpp ${src}/ImageBaseWidgets.cpp ${src}/Resources.cpp
    ${src}/SubWidget.cpp ${src}/SubWidgetPrivateData.cpp ${src}/TopLevelWidget.cpp
    ${src}/TopLevelWidgetPrivateData.cpp ${src}/Widget.cpp ${src}/WidgetPrivateData.cpp ${src}/Window.cpp
    ${src}/WindowPrivateData.cpp ${src}/Cairo.cpp ${src}/pugl.cpp)
  set_target_properties(dgl_cairo PROPERTIES POSITION_INDEPENDENT_CODE ON C_VISIBILITY_PRESET hidden
                                             CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(dgl_cairo SYSTEM PUBLIC ${DPF_ROOT}/dgl ${DPF_ROOT}/distrho
                                                    ${DPF_ROOT}/dgl/src/pugl-upstream/include)
  target_compile_definitions(dgl_cairo PUBLIC DGL_CAIRO HAVE_CAIRO HAVE_DGL HAVE_X11)
  target_link_libraries(dgl_cairo PUBLIC PkgConfig::CAIRO X11::X11)
  foreach(extension Xcursor Xext Xrandr)
    if(TARGET X11::${extension})
      string(TOUPPER ${extension} upper)
      target_compile_definitions(dgl_cairo PUBLIC HAVE_${upper})
      target_link_libraries(dgl_cairo PUBLIC X11::${extension})
    endif()
  endforeach()
  # DPF's own code is not ours to warn about.
  target_compile_options(dgl_cairo PRIVATE -w)
endfunction()

# DPF's TTL generator, built from its source, run in each LV2 bundle after the build.
function(daw_add_ttl_generator)
  if(TARGET lv2_ttl_generator)
    return()
  endif()
  add_executable(lv2_ttl_generator ${DPF_ROOT}/utils/lv2-ttl-generator/lv2_ttl_generator.c)
  target_link_libraries(lv2_ttl_generator PRIVATE ${CMAKE_DL_LIBS})
  set_target_properties(lv2_ttl_generator PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/formats)
endfunction()

# One format binary: DPF's main sources for the format, the plug-in's libraries, the
# format's export list.
function(daw_format_binary target kind format exports)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  if(kind STREQUAL "PROGRAM")
    add_executable(${target} ${ARG_SOURCES})
  else()
    add_library(${target} MODULE ${ARG_SOURCES})
    set_target_properties(${target} PROPERTIES PREFIX "")
  endif()
  string(TOUPPER ${format} upper)
  target_compile_definitions(${target} PRIVATE DISTRHO_PLUGIN_TARGET_${upper})
  target_compile_options(${target} PRIVATE -w)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  if(exports)
    if(WIN32)
      target_sources(${target} PRIVATE ${DPF_ROOT}/utils/symbols/${exports}.def)
    else()
      target_link_options(${target} PRIVATE -Wl,--version-script=${DPF_ROOT}/utils/symbols/${exports}.version
                                            -Wl,--no-undefined -Wl,--exclude-libs,ALL)
    endif()
  endif()
  if(WIN32)
    target_link_options(${target} PRIVATE -static)
  endif()
  # Self-contained: no run path into the build tree, none installed.
  set_target_properties(${target} PROPERTIES SKIP_BUILD_RPATH ON INSTALL_RPATH "" POSITION_INDEPENDENT_CODE ON
                                             CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

function(daw_plugin name)
  cmake_parse_arguments(ARG "" "INFO_DIR;JACK_PROGRAM" "DSP_SOURCES;DSP_LIBS;UI_SOURCES;UI_LIBS" ${ARGN})
  set(has_ui 0)
  if(ARG_UI_SOURCES AND NOT WIN32)
    set(has_ui 1)
  endif()
  set(dpf ${DPF_ROOT}/distrho)

  # What every part of the plug-in compiles with: its info header, DPF, the adapter and
  # the plug-ins' folders. Each plug-in has its own DPF namespace, so that one test
  # program can hold both.
  add_library(${name}_dpf_settings INTERFACE)
  # DPF finds the info header by its bare name; everything else is included by its path.
  target_include_directories(${name}_dpf_settings INTERFACE ${ARG_INFO_DIR} ${PROJECT_SOURCE_DIR}
                                                            ${PROJECT_SOURCE_DIR}/plugins)
  target_include_directories(${name}_dpf_settings SYSTEM INTERFACE ${dpf})
  target_compile_definitions(${name}_dpf_settings INTERFACE DISTRHO_NAMESPACE=${name}Dpf DAW_PLUGIN_HAS_UI=${has_ui})
  if(has_ui)
    # DPF's DSP side learns from these that the UI is Cairo's (the LV2 TTL names it).
    target_compile_definitions(${name}_dpf_settings INTERFACE DGL_CAIRO HAVE_CAIRO HAVE_DGL)
  endif()

  # The plug-in class and the module, compiled once for every format.
  add_library(${name}_daw_dsp STATIC ${ARG_DSP_SOURCES})
  target_link_libraries(${name}_daw_dsp PUBLIC ${name}_dpf_settings daw_adapter ${ARG_DSP_LIBS})

  # The plug-in as DPF's formats see it, with no format: for tests.
  add_library(${name}_daw_static STATIC ${dpf}/DistrhoPluginMain.cpp)
  target_compile_definitions(${name}_daw_static PRIVATE DISTRHO_PLUGIN_TARGET_STATIC)
  target_compile_options(${name}_daw_static PRIVATE -w)
  target_link_libraries(${name}_daw_static PUBLIC ${name}_daw_dsp)

  set(ui_libs)
  if(has_ui)
    daw_add_dgl_cairo()
    add_library(${name}_daw_ui STATIC ${ARG_UI_SOURCES})
    target_link_libraries(${name}_daw_ui PUBLIC ${name}_dpf_settings dgl_cairo ${ARG_UI_LIBS})
    set(ui_libs ${name}_daw_ui)
  endif()

  set(vst3_dir ${DAW_BUNDLE_DIR}/${name}.vst3/${DAW_VST3_BINARY_DIR})
  if(WIN32)
    set(suffix .dll)
  else()
    set(suffix .so)
  endif()

  if(NOT WIN32)
    # LV2: the DSP and the UI in two binaries of one bundle, the TTL written beside them.
    set(lv2_dir ${DAW_BUNDLE_DIR}/${name}.lv2)
    # DPF's entry under another name, behind the project's own (lv2_entry.cpp).
    add_library(${name}_lv2_main OBJECT ${dpf}/DistrhoPluginMain.cpp)
    target_compile_definitions(${name}_lv2_main PRIVATE DISTRHO_PLUGIN_TARGET_LV2 lv2_descriptor=daw_dpf_lv2_descriptor)
    target_compile_options(${name}_lv2_main PRIVATE -w)
    target_link_libraries(${name}_lv2_main PRIVATE ${name}_daw_dsp)
    daw_format_binary(${name}_lv2 MODULE lv2 lv2-dsp SOURCES ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/lv2_entry.cpp
                      $<TARGET_OBJECTS:${name}_lv2_main> LIBS ${name}_daw_dsp)
    set_target_properties(${name}_lv2 PROPERTIES OUTPUT_NAME ${name}_dsp LIBRARY_OUTPUT_DIRECTORY ${lv2_dir})
    if(has_ui)
      daw_format_binary(${name}_lv2_ui MODULE lv2 lv2-ui SOURCES ${dpf}/DistrhoUIMain.cpp LIBS ${ui_libs})
      set_target_properties(${name}_lv2_ui PROPERTIES OUTPUT_NAME ${name}_ui LIBRARY_OUTPUT_DIRECTORY ${lv2_dir})
      add_dependencies(${name}_lv2 ${name}_lv2_ui)
    endif()
    daw_add_ttl_generator()
    add_dependencies(${name}_lv2 lv2_ttl_generator)
    add_custom_command(TARGET ${name}_lv2 POST_BUILD
                       COMMAND $<TARGET_FILE:lv2_ttl_generator> $<TARGET_FILE:${name}_lv2> > /dev/null
                       COMMAND ${CMAKE_COMMAND} -DTTL=${lv2_dir}/${name}_dsp.ttl
                               -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/lv2_ttl_worker.cmake
                       COMMAND ${CMAKE_COMMAND} -DBUNDLE=${lv2_dir}
                               -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/lv2_ttl_presets.cmake
                       WORKING_DIRECTORY ${lv2_dir} VERBATIM)
  endif()

  # VST3 (DPF's own interface, no SDK): DSP and UI in one binary of a bundle.
  daw_format_binary(${name}_vst3 MODULE vst3 vst3 SOURCES ${dpf}/DistrhoPluginMain.cpp
                    LIBS ${name}_daw_dsp ${ui_libs})
  set_target_properties(${name}_vst3 PROPERTIES OUTPUT_NAME ${name} LIBRARY_OUTPUT_DIRECTORY ${vst3_dir})
  if(WIN32)
    set_target_properties(${name}_vst3 PROPERTIES SUFFIX .vst3)
  endif()

  # CLAP: one file.
  daw_format_binary(${name}_clap MODULE clap clap SOURCES ${dpf}/DistrhoPluginMain.cpp LIBS ${name}_daw_dsp ${ui_libs})
  set_target_properties(${name}_clap PROPERTIES OUTPUT_NAME ${name} SUFFIX .clap LIBRARY_OUTPUT_DIRECTORY ${DAW_BUNDLE_DIR})

  if(has_ui)
    target_sources(${name}_vst3 PRIVATE ${dpf}/DistrhoUIMain.cpp)
    target_sources(${name}_clap PRIVATE ${dpf}/DistrhoUIMain.cpp)
  endif()

  # JACK: a program that opens the server through libjack at run time, and ALSA through
  # DPF's RtAudio when no server runs.
  if(ARG_JACK_PROGRAM AND NOT WIN32)
    set(jack ${ARG_JACK_PROGRAM})
    daw_format_binary(${jack} PROGRAM jack "" SOURCES ${dpf}/DistrhoPluginMain.cpp LIBS ${name}_daw_dsp ${ui_libs}
                      ${CMAKE_DL_LIBS} Threads::Threads)
    target_compile_definitions(${jack} PRIVATE HAVE_JACK HAVE_RTAUDIO HAVE_ALSA)
    target_link_libraries(${jack} PRIVATE PkgConfig::ALSA)
    if(has_ui)
      target_sources(${jack} PRIVATE ${dpf}/DistrhoUIMain.cpp)
    endif()
  endif()
endfunction()
