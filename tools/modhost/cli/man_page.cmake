# Writes modhost's manual page from the tool's own help: help2man over `modhost --help`,
# with a COMMANDS section that holds each command's `--help`.
#   cmake -DMODHOST=... -DHELP2MAN=... -DOUTPUT=modhost.1 -DWORK_DIR=... -P man_page.cmake
set(commands info render response edit paint window validate)
get_filename_component(tool_dir "${MODHOST}" DIRECTORY)

function(escape_roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  # A line that starts with a dot or an apostrophe would be read as a request.
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(include "[COMMANDS]\nEach command prints its own help with \\fBmodhost\\fR \\fICOMMAND\\fR \\fB\\-\\-help\\fR;\n")
string(APPEND include "the substitute host's manual (docs/modhost.md) describes them at length.\n")
foreach(command IN LISTS commands)
  execute_process(COMMAND "${MODHOST}" ${command} --help
                  OUTPUT_VARIABLE help RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "modhost ${command} --help failed (${rc}): ${err}")
  endif()
  string(REPLACE "${MODHOST}" "modhost" help "${help}")
  escape_roff("${help}" help)
  string(APPEND include ".SS ${command}\n.nf\n${help}.fi\n")
endforeach()
file(WRITE "${WORK_DIR}/modhost.h2m" "${include}")

execute_process(COMMAND "${HELP2MAN}" --no-info --no-discard-stderr
                        --name "substitute host for the plug-ins of this module interface"
                        --version-string "1.0"
                        --include "${WORK_DIR}/modhost.h2m"
                        --output "${OUTPUT}.new" "${MODHOST}"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed (${rc}): ${err}")
endif()
file(READ "${OUTPUT}.new" page)
string(REPLACE "${MODHOST}" "modhost" page "${page}")
string(REPLACE "${tool_dir}/" "" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
file(REMOVE "${OUTPUT}.new")
