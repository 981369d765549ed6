# cmake -DTTL=<plugin>_dsp.ttl -P lv2_ttl_worker.cmake
# Drops the host's worker from the features DPF's TTL says the plug-in requires: the
# plug-in's own entry does the work itself when a host has none (lv2_entry.cpp), and a
# host that sees the feature asked for may pass one it never filled in (lv2file 0.95
# does), which no plug-in can tell from a real one.
set(worker "<http://lv2plug.in/ns/ext/worker#schedule>")
file(READ ${TTL} text)
# Last in the list: the item before it ends the statement; else the item and its comma go.
string(REGEX REPLACE " ,[ \n]*${worker} ;" " ;" text "${text}")
string(REGEX REPLACE "${worker} ,[ \n]*" "" text "${text}")
string(FIND "${text}" "${worker}" left)
if(NOT left EQUAL -1)
  message(FATAL_ERROR "${TTL} still names the worker feature")
endif()
file(WRITE ${TTL}.tmp "${text}")
file(RENAME ${TTL}.tmp ${TTL})
