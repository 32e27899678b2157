# Fails when production code reaches a layer above its own:
#   cmake -DSOURCE_DIR=<repo> -DLINKS=<build>/qx_library_links.txt -P CheckLayers.cmake
# A header's layer is that of the folder whose include/qx/<lib>/ holds it; a library's
# layer that of the folder that defines it.  Tests, benchmarks, fuzz targets and test
# helpers are not production code and are not checked.

# Layers from the bottom: platform/ <- db/ <- estimate/ <- print/ <- sketch/, forms/
# <- reports/ <- app/ <- tools/.  mfsketch links nothing of the system above platform/.
function(qx_layer_of folder out)
  string(REGEX REPLACE "/.*" "" top "${folder}")
  set(layers platform:0 mfsketch:0 db:1 estimate:2 print:3 sketch:4 forms:4 reports:5 app:6 tools:7)
  set(${out} "" PARENT_SCOPE)
  foreach(pair IN LISTS layers)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 name)
    list(GET pair 1 level)
    if(top STREQUAL name)
      set(${out} ${level} PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

set(checked platform db estimate print sketch forms reports)
set(failures "")

# Include prefixes: qx/<lib>/ -> the folder that owns include/qx/<lib>/.
file(GLOB include_dirs LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*/include/qx/*"
     "${SOURCE_DIR}/*/*/include/qx/*" "${SOURCE_DIR}/*/*/*/include/qx/*" "${SOURCE_DIR}/*/*/*/*/include/qx/*")
foreach(dir IN LISTS include_dirs)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${dir}" OR dir MATCHES "^build")
    continue()
  endif()
  string(REGEX MATCH "^(.*)/include/qx/([^/]+)$" _ "${dir}")
  qx_layer_of("${CMAKE_MATCH_1}" level)
  if(NOT level STREQUAL "")
    set(prefix_${CMAKE_MATCH_2} ${level})
  endif()
endforeach()

foreach(top IN LISTS checked)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${top}")
    continue()
  endif()
  qx_layer_of("${top}" own)
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${top}/*.h" "${SOURCE_DIR}/${top}/*.hpp"
       "${SOURCE_DIR}/${top}/*.cpp" "${SOURCE_DIR}/${top}/*.c")
  foreach(file IN LISTS files)
    if(file MATCHES "/(tests|bench|fuzz|testing|testsupport)/")
      continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]qx/")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "qx/([A-Za-z0-9_]+)/" _ "${line}")
      set(lib "${CMAKE_MATCH_1}")
      if(DEFINED prefix_${lib} AND prefix_${lib} GREATER own)
        string(STRIP "${line}" line)
        list(APPEND failures "${file}: ${line} reaches up to qx/${lib}/")
      endif()
    endforeach()
  endforeach()
endforeach()

# Library links, as the configure step wrote them: "target|folder|dependency|folder".
if(EXISTS "${LINKS}")
  file(STRINGS "${LINKS}" links)
  foreach(link IN LISTS links)
    string(REPLACE "|" ";" link "${link}")
    list(GET link 0 target)
    list(GET link 1 folder)
    list(GET link 2 dep)
    list(GET link 3 depFolder)
    qx_layer_of("${folder}" own)
    qx_layer_of("${depFolder}" level)
    if(own STREQUAL "" OR level STREQUAL "" OR folder MATCHES "^(app|tools)")
      continue()
    endif()
    if(level GREATER own)
      list(APPEND failures "${target} (${folder}) links ${dep} (${depFolder}), a layer above it")
    endif()
  endforeach()
else()
  list(APPEND failures "no library links file at ${LINKS}")
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Upward dependencies:\n  ${text}")
endif()
message(STATUS "No production code reaches a layer above its own.")
