# An envelope file is the same bytes on both targets: one edit saves the same file
# natively and in the DLL under Wine, and a file saved by either loads in the other and
# saves again unchanged.
# -DEMULATOR (words joined by |), -DWINE_MODHOST, -DWINE_PLUGIN, -DNATIVE_MODHOST,
# -DNATIVE_PLUGIN, -DOUT.
include(${CMAKE_CURRENT_LIST_DIR}/../../../support/native_and_wine.cmake)
start_native_and_wine("${NATIVE_MODHOST}" "${OUT}")

set(edit -g "drag node 1 by 20,-50" -g "drag node 2 by 30,-20" -g "drag node 5 by 10,-70"
         -g "set Sustain Seg=1" -g "set End Seg=5" -g "set Invert=1")
set(press_save -g "set Save=1" -g "set Save=0")
set(press_load -g "set Load=1" -g "set Load=0")

# run(<native|wine> <output variable> args...): modhost edit on that target, in OUT.
function(run target result)
  if(target STREQUAL "native")
    set(command "${NATIVE_MODHOST}" edit "${NATIVE_PLUGIN}")
  else()
    set(command ${emulator} "${WINE_MODHOST}" edit "${WINE_PLUGIN}")
  endif()
  execute_process(COMMAND ${command} ${ARGN} WORKING_DIRECTORY "${OUT}" INPUT_FILE /dev/null TIMEOUT 120
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "modhost edit (${target}) ${ARGN} failed: ${status}\n${output}${errors}")
  endif()
  if(errors MATCHES "message \"")
    message(FATAL_ERROR "modhost edit (${target}) showed a message:\n${errors}")
  endif()
  string(REGEX MATCH "\nnodes=[^\n]*" nodes "\n${output}")
  set(${result} "${nodes}" PARENT_SCOPE)
endfunction()

function(same_bytes a b)
  file(READ "${OUT}/${a}" bytes_a HEX)
  file(READ "${OUT}/${b}" bytes_b HEX)
  string(LENGTH "${bytes_a}" length)
  if(NOT length EQUAL 296)
    message(FATAL_ERROR "${a} is not a 148-byte file (${length} hex digits)")
  endif()
  if(NOT bytes_a STREQUAL bytes_b)
    message(FATAL_ERROR "${a} and ${b} differ:\n${bytes_a}\n${bytes_b}")
  endif()
endfunction()

run(native native_nodes ${edit} --save-as native.tr8 ${press_save})
run(wine wine_nodes ${edit} --save-as wine.tr8 ${press_save})
same_bytes(native.tr8 wine.tr8)
if(NOT native_nodes STREQUAL wine_nodes OR native_nodes STREQUAL "")
  message(FATAL_ERROR "the edit gave other nodes:${native_nodes}${wine_nodes}")
endif()

# Each target loads the other's file and saves it again.
run(wine loaded_in_wine --open native.tr8 ${press_load} --save-as from_native.tr8 ${press_save})
run(native loaded_natively --open wine.tr8 ${press_load} --save-as from_wine.tr8 ${press_save})
same_bytes(native.tr8 from_native.tr8)
same_bytes(wine.tr8 from_wine.tr8)
if(NOT loaded_in_wine STREQUAL native_nodes OR NOT loaded_natively STREQUAL native_nodes)
  message(FATAL_ERROR "a loaded file gave other nodes:${loaded_in_wine}${loaded_natively}")
endif()
message(STATUS "the same 148 bytes on both targets, either way round")
