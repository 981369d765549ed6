# modhost loads SDL2 only when a window opens: its dynamic section must name no SDL
# library, and must name the C library, which shows the section was read at all.
# cmake -DREADELF=... -DPROGRAM=... -P no_sdl_linked.cmake
execute_process(COMMAND ${READELF} -d ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "readelf -d ${PROGRAM} failed")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
if(NOT needed MATCHES "libc\\.so")
  message(FATAL_ERROR "no NEEDED entry for the C library in ${PROGRAM}:\n${dynamic}")
endif()
if(needed MATCHES "SDL")
  message(FATAL_ERROR "${PROGRAM} links SDL at start-up:\n${needed}")
endif()
