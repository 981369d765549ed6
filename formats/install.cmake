# Where `cmake --install` puts the plug-ins, and the packages `cpack` makes of them.
#
# Linux, component "daw", under the install prefix (default /usr/local; the Debian package
# uses /usr), where hosts look for system-wide plug-ins:
#   <prefix>/lib/lv2/Velmora.lv2/, Module.lv2/       LV2 bundles
#   <prefix>/lib/vst3/Velmora.vst3/, Module.vst3/    VST3 bundles
#   <prefix>/lib/clap/Velmora.clap, Module.clap      CLAP plug-ins
#   <prefix>/bin/velmora-jack, module-jack           JACK programs
#   <prefix>/share/velmora-plugins/examples/         the presets' envelope files (.tr8)
#   <prefix>/share/velmora-plugins/presets/          their pictures
#
# For one user, with no root: configure with -DDAW_USER_INSTALL=ON and install the
# component, and the plug-ins land where every host looks in a home folder:
#   cmake --preset native-release -DDAW_USER_INSTALL=ON
#   cmake --build --preset native-release
#   cmake --install build/native-release --component daw
# gives ~/.lv2, ~/.vst3 and ~/.clap, the programs in ~/.local/bin and the rest in
# ~/.local/share/velmora-plugins (the home of whoever configures). Such a tree is for the
# user alone: cpack refuses it.
#
# Windows (the windows-i686 preset), component "modular_host": the stripped DLLs for the
# modular host's module folder, which cpack zips.
#
# Installed binaries lose any run path into the build or source tree (the plug-ins link
# the platform code statically and need none), and `cmake --install --strip` or cpack
# strips them.

set(daw_package velmora-plugins)
set(daw_plugins Velmora Module)
set(daw_bundles ${CMAKE_BINARY_DIR}/formats/bundles)

# Run at install time on every file installed so far: drops a run path that leads into
# the build or source tree and, when stripping, strips an ELF or PE binary.
set(daw_fixup_code [[
  # An install script runs under old policies: take this code's own.
  cmake_policy(PUSH)
  cmake_policy(VERSION 3.21)
  foreach(listed IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    set(installed "$ENV{DESTDIR}${listed}")  # the list leaves out a staging folder
    if(IS_SYMLINK "${installed}" OR IS_DIRECTORY "${installed}" OR NOT EXISTS "${installed}")
      continue()
    endif()
    file(READ "${installed}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      foreach(kind RPATH RUNPATH)
        unset(path)  # left unset when the file has none
        unset(error)
        file(READ_ELF "${installed}" ${kind} path ERROR error)
        if(error OR "${path}" STREQUAL "")
          continue()
        endif()
        string(REPLACE ":" ";" entries "${path}")
        set(kept)
        foreach(entry IN LISTS entries)
          if(NOT entry MATCHES "^(@DAW_BUILD_DIR@|@DAW_SOURCE_DIR@)(/|$)" AND NOT entry STREQUAL "")
            list(APPEND kept "${entry}")
          endif()
        endforeach()
        if(kept)
          list(JOIN kept ":" new_path)
          file(RPATH_SET FILE "${installed}" NEW_RPATH "${new_path}")
        else()
          file(RPATH_REMOVE FILE "${installed}")
        endif()
      endforeach()
    endif()
    # An ELF library keeps the dynamic symbols it exports; a DLL its export table.
    set(strip_option)
    if(magic STREQUAL "7f454c46")
      set(strip_option --strip-unneeded)
    elseif(magic MATCHES "^4d5a")
      set(strip_option --strip-all)
    endif()
    if(CMAKE_INSTALL_DO_STRIP AND strip_option)
      execute_process(COMMAND "@DAW_STRIP@" ${strip_option} "${installed}" RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "could not strip ${installed}")
      endif()
    endif()
  endforeach()
  cmake_policy(POP)
]])
string(REPLACE "@DAW_BUILD_DIR@" "${CMAKE_BINARY_DIR}" daw_fixup_code "${daw_fixup_code}")
string(REPLACE "@DAW_SOURCE_DIR@" "${PROJECT_SOURCE_DIR}" daw_fixup_code "${daw_fixup_code}")
string(REPLACE "@DAW_STRIP@" "${CMAKE_STRIP}" daw_fixup_code "${daw_fixup_code}")

if(NOT WIN32)
  option(DAW_USER_INSTALL "Install the DAW plug-ins into ~/.lv2, ~/.vst3, ~/.clap and ~/.local for one user" OFF)
  if(DAW_USER_INSTALL)
    set(home $ENV{HOME})
    if(NOT IS_ABSOLUTE "${home}")
      message(FATAL_ERROR "DAW_USER_INSTALL: HOME is not set to a folder")
    endif()
    set(lv2_dir ${home}/.lv2)
    set(vst3_dir ${home}/.vst3)
    set(clap_dir ${home}/.clap)
    set(program_dir ${home}/.local/bin)
    set(share_dir ${home}/.local/share/${daw_package})
  else()
    set(lv2_dir lib/lv2)
    set(vst3_dir lib/vst3)
    set(clap_dir lib/clap)
    set(program_dir bin)
    set(share_dir share/${daw_package})
  endif()

  foreach(plugin ${daw_plugins})
    string(TOLOWER ${plugin} program)
    install(DIRECTORY ${daw_bundles}/${plugin}.lv2 DESTINATION ${lv2_dir} COMPONENT daw USE_SOURCE_PERMISSIONS)
    install(DIRECTORY ${daw_bundles}/${plugin}.vst3 DESTINATION ${vst3_dir} COMPONENT daw USE_SOURCE_PERMISSIONS)
    install(PROGRAMS ${daw_bundles}/${plugin}.clap DESTINATION ${clap_dir} COMPONENT daw)
    install(PROGRAMS ${CMAKE_BINARY_DIR}/bin/${program}-jack DESTINATION ${program_dir} COMPONENT daw)
  endforeach()
  file(GLOB preset_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.tr8)
  file(GLOB preset_pictures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/presets/*.png)
  install(FILES ${preset_files} DESTINATION ${share_dir}/examples COMPONENT daw)
  install(FILES ${preset_pictures} DESTINATION ${share_dir}/presets COMPONENT daw)
  install(CODE "${daw_fixup_code}" COMPONENT daw)

  # The Debian package of the Linux formats; dpkg-shlibdeps computes its dependencies.
  set(CPACK_GENERATOR DEB)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};daw;/")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Velmora developers")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
      "Velmora, an eight-stage envelope generator with a node editor, and a biquad filter, as LV2, VST3, CLAP and JACK plug-ins")
else()
  # The modular host's two DLLs, zipped for its module folder.
  install(FILES $<TARGET_FILE:Velmora> $<TARGET_FILE:Module> DESTINATION . COMPONENT modular_host)
  # Beside them, the Windows VST3 and CLAP builds of both, for a DAW on Windows.
  foreach(plugin ${daw_plugins})
    install(DIRECTORY ${daw_bundles}/${plugin}.vst3 DESTINATION vst3 COMPONENT modular_host)
    install(FILES ${daw_bundles}/${plugin}.clap DESTINATION clap COMPONENT modular_host)
  endforeach()
  install(CODE "${daw_fixup_code}" COMPONENT modular_host)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};modular_host;/")
  set(CPACK_SYSTEM_NAME win32)
endif()

set(CPACK_PACKAGE_NAME ${daw_package})
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_STRIP_FILES ON)
# Absolute destinations in one home are no tree for a package: no cpack configuration.
if(NOT DAW_USER_INSTALL)
  include(CPack)
endif()
