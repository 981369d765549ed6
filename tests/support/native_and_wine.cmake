# What a script that runs a program natively and under Wine does first: it needs the
# native build beside the cross one, the emulator's words (-DEMULATOR, joined by |) in
# `emulator`, and an empty output folder.
function(start_native_and_wine native_file out)
  if(NOT EXISTS "${native_file}")
    message(FATAL_ERROR "${native_file} is missing: build the native-release preset first "
                        "(or set NATIVE_BIN_DIR to the bin folder of a native build)")
  endif()
  string(REPLACE "|" ";" words "${EMULATOR}")
  set(emulator "${words}" PARENT_SCOPE)
  file(REMOVE_RECURSE "${out}")
  file(MAKE_DIRECTORY "${out}")
endfunction()
