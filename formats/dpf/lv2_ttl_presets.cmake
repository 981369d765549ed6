# cmake -DBUNDLE=<bundle folder> -P lv2_ttl_presets.cmake
# DPF 1.6's TTL generator picks each preset state's key prefix by the preset's number in
# place of the state's, so the presets past the first few file their texts under
# "urn:distrho:<key>", a property the plug-in never declares, and a host that reads the
# preset file finds no state in them. Every state of this glue is host-readable, so every
# key belongs under the plug-in's own URI, as the first presets already have it.
file(READ ${BUNDLE}/manifest.ttl manifest)
string(REGEX MATCH "<([^>#]+)>[ \n]+a lv2:Plugin" found "${manifest}")
if(NOT found)
  message(FATAL_ERROR "${BUNDLE}/manifest.ttl names no plug-in")
endif()
set(uri "${CMAKE_MATCH_1}")
if(NOT EXISTS ${BUNDLE}/presets.ttl)
  return()
endif()
file(READ ${BUNDLE}/presets.ttl text)
string(REPLACE "<urn:distrho:" "<${uri}#" text "${text}")
file(WRITE ${BUNDLE}/presets.ttl.tmp "${text}")
file(RENAME ${BUNDLE}/presets.ttl.tmp ${BUNDLE}/presets.ttl)
