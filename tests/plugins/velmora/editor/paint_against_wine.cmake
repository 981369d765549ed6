# Paints every state of STATES twice, natively (the software rasterizer) and as
# modhost.exe under Wine (the DLL drawing with gdi32), and compares the two sets with
# draw_compare: every pixel equal outside the text boxes, the text ink within a pixel.
# -DEMULATOR (words joined by |), -DWINE_BIN, -DNATIVE_BIN, -DCOMPARE, -DSTATES, -DOUT.
include(${CMAKE_CURRENT_LIST_DIR}/../../../support/native_and_wine.cmake)
start_native_and_wine("${NATIVE_BIN}/modhost" "${OUT}")
file(MAKE_DIRECTORY "${OUT}/wine" "${OUT}/native")
# modhost.exe reads a leading "/" as an option, as Windows programs do: relative paths.
file(RELATIVE_PATH dll "${OUT}" "${WINE_BIN}/Velmora.dll")

file(STRINGS "${STATES}" lines)
set(names "")
foreach(line IN LISTS lines)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  list(GET line 0 name)
  list(GET line 1 size)
  list(GET line 2 background)
  list(GET line 3 readout)
  set(args "")
  list(LENGTH line fields)
  if(fields GREATER 4)
    list(SUBLIST line 4 -1 args)
  endif()
  if(NOT size MATCHES "^([0-9]+)x([0-9]+)$")
    message(FATAL_ERROR "${name}: bad size ${size}")
  endif()
  set(w ${CMAKE_MATCH_1})
  set(h ${CMAKE_MATCH_2})

  # The text boxes, generous by a pixel or two where the editor's own arithmetic places
  # them: level labels (from column 5, clear of the axis), the status line, the readout.
  set(info "background ${background}\n")
  if(h GREATER 30)
    foreach(k RANGE 5)
      math(EXPR y "${h} - 3 - (${k} * ${h} * 2) / 10")
      string(APPEND info "text 5 ${y} 10 11\n")
    endforeach()
  endif()
  math(EXPR y "${h} - 14")
  string(APPEND info "text 20 ${y} 100 8\n")
  if(readout)
    math(EXPR x "${w} / 2 - 95")
    if(x LESS 0)
      set(x 0)
    endif()
    string(APPEND info "text ${x} 2 190 9\n")
  endif()
  file(WRITE "${OUT}/native/${name}.txt" "${info}")
  file(WRITE "${OUT}/wine/${name}.txt" "${info}")

  execute_process(COMMAND "${NATIVE_BIN}/modhost" paint "${NATIVE_BIN}/Velmora.so" --size ${size} ${args}
                          -o "native/${name}.png"
                  WORKING_DIRECTORY "${OUT}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: native modhost paint failed (${result}): ${output}")
  endif()
  execute_process(COMMAND ${emulator} "${WINE_BIN}/modhost.exe" paint "${dll}" --size ${size} ${args}
                          -o "wine/${name}.png"
                  WORKING_DIRECTORY "${OUT}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: modhost.exe paint under Wine failed (${result}): ${output}")
  endif()
  string(APPEND names "${name}\n")
endforeach()
file(WRITE "${OUT}/native/scenes.txt" "${names}")
file(WRITE "${OUT}/wine/scenes.txt" "${names}")

execute_process(COMMAND ${emulator} "${COMPARE}" wine native WORKING_DIRECTORY "${OUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the native editor picture differs from the one painted under Wine (pictures in ${OUT})")
endif()
