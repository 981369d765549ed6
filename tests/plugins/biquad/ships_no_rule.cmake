# The plug-in carries the fast form of Fast Modulation and not its plain rule, which
# only the tests and benchmarks link. The fast form's own symbol must be listed, so
# that an unreadable or stripped symbol table cannot pass.
# cmake -DLIB=... -DTOOL=nm -P ships_no_rule.cmake
execute_process(COMMAND ${TOOL} -C ${LIB} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed on ${LIB}")
endif()
string(FIND "${dump}" "biquad::Module::fastModulation(" fast)
if(fast EQUAL -1)
  message(FATAL_ERROR "no symbol of the fast form in ${LIB}: the check cannot see")
endif()
string(FIND "${dump}" "fastModulationRule" rule)
if(NOT rule EQUAL -1)
  message(FATAL_ERROR "${LIB} carries the plain rule of Fast Modulation")
endif()
