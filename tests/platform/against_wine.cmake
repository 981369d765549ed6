# Runs the probe under Wine and natively, then compares the two sets of pictures.
# -DEMULATOR (words joined by |), -DWINE_PROBE, -DCOMPARE, -DNATIVE_PROBE, -DOUT.
if(NOT EXISTS "${NATIVE_PROBE}")
  message(FATAL_ERROR "native probe ${NATIVE_PROBE} is missing: build the native-release preset first "
                      "(or set NATIVE_BIN_DIR to the bin folder of a native build)")
endif()
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/wine" "${OUT}/native")
# Relative folders: Wine resolves them in the working directory like any program.
execute_process(COMMAND ${emulator} "${WINE_PROBE}" wine WORKING_DIRECTORY "${OUT}" RESULT_VARIABLE wine_result)
if(NOT wine_result EQUAL 0)
  message(FATAL_ERROR "the probe under Wine failed: ${wine_result}")
endif()
execute_process(COMMAND "${NATIVE_PROBE}" native WORKING_DIRECTORY "${OUT}" RESULT_VARIABLE native_result)
if(NOT native_result EQUAL 0)
  message(FATAL_ERROR "the native probe failed: ${native_result}")
endif()
execute_process(COMMAND ${emulator} "${COMPARE}" wine native WORKING_DIRECTORY "${OUT}" RESULT_VARIABLE compare_result)
if(NOT compare_result EQUAL 0)
  message(FATAL_ERROR "the native rasterizer differs from Wine's drawing (pictures in ${OUT})")
endif()
