# The walls of the tree, checked over the sources (cmake -DSOURCE_DIR=... -P layout_test.cmake):
# - the product code (plugins/, formats/, tools/) includes every header of the project by its
#   path from an include root, never by a name that only its own folder resolves (DPF's
#   DistrhoPluginInfo.h alone goes by name, as DPF finds it);
# - nothing under plugins/ includes a header of tools/ or formats/;
# - tools/ and formats/ include nothing of each other: what both hosts need of the module
#   protocol is the framework's (framework/host/);
# - tools/modhost/{lib,io,patch,validate,cli} include no plug-in header but the framework's ABI
#   header and its host-side helpers (plugin_aware/ is the one place that may);
# - formats/ outside velmora/ and biquad/ includes no header of a particular plug-in: neither
#   plugins/velmora, plugins/biquad nor formats/velmora, formats/biquad;
# - no one source folder holds a third or more of the lines of the wings and the platform (the
#   code outside tests/, bench/ and fuzz/).
cmake_minimum_required(VERSION 3.20)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "layout_test: pass -DSOURCE_DIR=<the repository>")
endif()

set(patterns *.h *.hpp *.c *.cpp)
function(sources_under folder out)
  set(globs)
  foreach(p ${patterns})
    list(APPEND globs ${SOURCE_DIR}/${folder}/${p})
  endforeach()
  file(GLOB_RECURSE found ${globs})
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The quoted includes of a file, as written.
function(includes_of file out)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(names)
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" name "${line}")
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# The include roots of the build, in the order a compiler searches them after the
# includer's own folder.
set(roots ${SOURCE_DIR}/plugins ${SOURCE_DIR} ${SOURCE_DIR}/platform/include ${SOURCE_DIR}/tools/modhost/lib
          ${SOURCE_DIR}/tools/modhost/io ${SOURCE_DIR}/tools/modhost/patch ${SOURCE_DIR}/tools/modhost)

# The file an include names through a root, or nothing (a system or DPF header).
function(through_root name out)
  set(${out} "" PARENT_SCOPE)
  foreach(root ${roots})
    if(EXISTS ${root}/${name} AND NOT IS_DIRECTORY ${root}/${name})
      get_filename_component(resolved ${root}/${name} ABSOLUTE)
      set(${out} ${resolved} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

set(faults)
sources_under(plugins plugin_files)
sources_under(tools tool_files)
sources_under(formats format_files)
sources_under(platform platform_files)

# Every include of the product code, resolved: a list of "file|name|resolved".
set(edges)
foreach(file ${plugin_files} ${tool_files} ${format_files})
  get_filename_component(here ${file} DIRECTORY)
  file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
  includes_of(${file} names)
  foreach(name ${names})
    through_root(${name} resolved)
    if(NOT resolved AND EXISTS ${here}/${name} AND NOT name STREQUAL "DistrhoPluginInfo.h")
      list(APPEND faults "${rel} includes \"${name}\" by a name only its own folder resolves: include it by its path")
      get_filename_component(resolved ${here}/${name} ABSOLUTE)
    endif()
    if(resolved)
      file(RELATIVE_PATH target ${SOURCE_DIR} ${resolved})
      list(APPEND edges "${rel}|${name}|${target}")
    endif()
  endforeach()
endforeach()

foreach(edge ${edges})
  string(REPLACE "|" ";" parts "${edge}")
  list(GET parts 0 from)
  list(GET parts 1 name)
  list(GET parts 2 to)
  # The plug-ins reach the platform and each other, never the tools or the formats.
  if(from MATCHES "^plugins/" AND to MATCHES "^(tools|formats)/")
    list(APPEND faults "${from} includes \"${name}\", a header of the tools or formats")
  endif()
  # The two hosts share the framework's protocol helpers, not each other's code.
  if(from MATCHES "^tools/" AND to MATCHES "^formats/")
    list(APPEND faults "${from} includes \"${name}\", a header of the formats")
  endif()
  if(from MATCHES "^formats/" AND to MATCHES "^tools/")
    list(APPEND faults "${from} includes \"${name}\", a header of the tools")
  endif()
  # The host's own folders meet a plug-in at the ABI header and the host-side helpers alone.
  if(from MATCHES "^tools/modhost/(lib|io|patch|validate|cli)/" AND to MATCHES "^plugins/"
     AND NOT to STREQUAL "plugins/framework/se_abi.h" AND NOT to MATCHES "^plugins/framework/host/")
    list(APPEND faults "${from} includes \"${name}\", a plug-in header other than the framework's ABI and host headers")
  endif()
  # The formats' shared folders serve any plug-in and know none.
  if(from MATCHES "^formats/" AND NOT from MATCHES "^formats/(velmora|biquad)/"
     AND to MATCHES "^(plugins|formats)/(velmora|biquad)/")
    list(APPEND faults "${from} includes \"${name}\", a header of one plug-in, outside that plug-in's folder")
  endif()
endforeach()

# No one folder is the house: lines per folder (its own files, not its subfolders), over
# the wings and the platform.
set(total 0)
set(folders)
foreach(file ${plugin_files} ${platform_files} ${tool_files} ${format_files})
  file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
  file(STRINGS ${file} lines)
  list(LENGTH lines n)
  get_filename_component(folder ${rel} DIRECTORY)
  string(MAKE_C_IDENTIFIER "lines_${folder}" key)
  if(NOT DEFINED ${key})
    set(${key} 0)
    list(APPEND folders ${folder})
  endif()
  math(EXPR ${key} "${${key}} + ${n}")
  math(EXPR total "${total} + ${n}")
endforeach()
set(biggest "")
set(most 0)
foreach(folder ${folders})
  string(MAKE_C_IDENTIFIER "lines_${folder}" key)
  if(${key} GREATER most)
    set(most ${${key}})
    set(biggest ${folder})
  endif()
endforeach()
if(total EQUAL 0)
  list(APPEND faults "no source lines found under ${SOURCE_DIR}")
else()
  math(EXPR percent "100 * ${most} / ${total}")
  message(STATUS "biggest folder: ${biggest}, ${most} of ${total} lines (${percent} %)")
  math(EXPR thrice "3 * ${most}")
  if(thrice GREATER_EQUAL total)
    list(APPEND faults "${biggest} holds ${most} of ${total} non-test lines, a third or more")
  endif()
endif()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "layout: the walls of the tree do not hold:\n  ${text}")
endif()
message(STATUS "layout: the walls hold")
