# debian_headers(<target> <name>...): header-only libraries from Debian's packages
# (CLI11's "CLI", "nlohmann", "stb") for the cross build as well. The mingw toolchain
# searches only its own root, so a folder of links to just those headers joins the
# include path, and nothing else of the system's headers.
function(debian_headers target)
  if(NOT CMAKE_CROSSCOMPILING)
    return()
  endif()
  set(dir ${CMAKE_BINARY_DIR}/debian-headers)
  file(MAKE_DIRECTORY ${dir})
  foreach(name ${ARGN})
    if(NOT EXISTS /usr/include/${name})
      message(FATAL_ERROR "/usr/include/${name} is missing: run scripts/install-deps.sh")
    endif()
    if(NOT EXISTS ${dir}/${name})
      file(CREATE_LINK /usr/include/${name} ${dir}/${name} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} SYSTEM PRIVATE ${dir})
endfunction()
