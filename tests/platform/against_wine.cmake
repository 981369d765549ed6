# Runs the probe under Wine and natively, then compares the two sets of pictures.
# -DEMULATOR (words joined by |), -DWINE_PROBE, -DCOMPARE, -DNATIVE_PROBE, -DOUT.
include(${CMAKE_CURRENT_LIST_DIR}/../support/native_and_wine.cmake)
start_native_and_wine("${NATIVE_PROBE}" "${OUT}")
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
