# modhost opens SDL2 for a window, libsndfile for an audio file other than WAV, libpng for
# a picture and the platform's text (FreeType, fontconfig) for text, each when first
# needed: nothing the loader brings in at start-up may be one of them, and the C library
# must be there, which shows the list was read at all.
# cmake -DLDD=... -DPROGRAM=... -P start_up_libraries.cmake
execute_process(COMMAND ${LDD} ${PROGRAM} OUTPUT_VARIABLE loaded RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "ldd ${PROGRAM} failed")
endif()
if(NOT loaded MATCHES "libc\\.so")
  message(FATAL_ERROR "no C library among the start-up libraries of ${PROGRAM}:\n${loaded}")
endif()
string(REGEX MATCHALL "lib(SDL2|sndfile|png|freetype|fontconfig|platform_text)[^\n]*" early "${loaded}")
if(early)
  message(FATAL_ERROR "${PROGRAM} loads at start-up what only some commands need:\n${early}")
endif()
