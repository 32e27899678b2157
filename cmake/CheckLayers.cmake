# Fails when a file or a library breaks the dependency rule:
#   cmake -DSOURCE_DIR=<repo> -DLIBRARIES=<build>/qx_libraries.txt -P CheckLayers.cmake
#
# The libraries file is written by the configure step (qx_add_layer_check), one line a
# target:  kind|target|module|roots|sources|links
# kind L (library) or E (program); module is the folder of the CMakeLists.txt that makes
# it; roots its own public include folders; sources and links ","-separated (links name
# the system's own targets only); every path relative to SOURCE_DIR.
#
# Production code is every file outside tests/, testing/, testsupport/, bench/ and
# fuzz/ folders; a target is a test target when all its sources lie in such folders.
# The rules:
#  - A relative include ("../x.h") stays inside the including file's module (any file).
#  - Production code includes no file of a test folder, production targets have no
#    source in one and link no test target.
#  - A production file includes a header of another target only when its own target
#    links that one (directly or through others): a header goes with its library.
#  - Links follow the tiers below: a target links only targets of a lower tier or of its
#    own module.  Modules of one tier stay apart.  mfsketch/ links only the metafile
#    reader.  Links form no loop.
#  - No two header/source pairs (x.h with x.cpp) include each other.
#  - Each library has an include root of its own, and no header path is in two roots.

cmake_minimum_required(VERSION 3.25)

# Tiers from the bottom: modules of one tier may not use each other.
set(tiers
  "platform/base platform/metafile platform/imaging/raster"
  "platform/paradox platform/report"
  "platform/paradox/dataset platform/richtext"
  "platform/imaging"
  "db"
  "estimate"
  "print"
  "sketch forms"
  "reports/estimate reports/claim"
  "app"
  "tools/qxdatafolder"
  "tools/qxsample tools/qxprint tools/bench")
# mfsketch/ is a library of its own beside the program: it links the metafile reader
# and nothing else of the system, and nothing links it.
set(mfsketch_may_link "platform/metafile")

set(level 0)
foreach(tier IN LISTS tiers)
  string(REPLACE " " ";" tier "${tier}")
  foreach(module IN LISTS tier)
    set("tier_${module}" ${level})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()

set(test_folders "(^|/)(tests|testing|testsupport|bench|fuzz)/")
set(failures "")
macro(fail text)
  list(APPEND failures "${text}")
endmacro()

if(NOT EXISTS "${LIBRARIES}")
  message(FATAL_ERROR "no libraries file at ${LIBRARIES}")
endif()

# The module of a path: the nearest folder above it with a CMakeLists.txt.
function(qx_module_of path out)
  get_filename_component(dir "${path}" DIRECTORY)
  while(NOT dir STREQUAL "" AND NOT EXISTS "${SOURCE_DIR}/${dir}/CMakeLists.txt")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

# --- Targets ------------------------------------------------------------------------
file(STRINGS "${LIBRARIES}" lines)
set(targets "")
foreach(line IN LISTS lines)
  string(REPLACE "|" ";" fields "${line}")
  list(APPEND fields "" "" "" "" "" "")
  list(GET fields 0 kind)
  list(GET fields 1 target)
  list(GET fields 2 module)
  list(GET fields 3 roots)
  list(GET fields 4 sources)
  list(GET fields 5 links)
  string(REPLACE "," ";" roots "${roots}")
  string(REPLACE "," ";" sources "${sources}")
  string(REPLACE "," ";" links "${links}")
  list(APPEND targets ${target})
  set("module_${target}" "${module}")
  set("roots_${target}" ${roots})
  set("links_${target}" ${links})
  set("kind_${target}" ${kind})
  set(is_test ON)
  set(has_test_source OFF)
  foreach(src IN LISTS sources)
    if(src MATCHES "${test_folders}")
      set(has_test_source ON)
    else()
      set(is_test OFF)
    endif()
    set("owner_${src}" ${target})
  endforeach()
  if(sources STREQUAL "")
    set(is_test OFF)
  endif()
  set("test_${target}" ${is_test})
  if(NOT is_test AND has_test_source)
    foreach(src IN LISTS sources)
      if(src MATCHES "${test_folders}")
        fail("${src}: production code in a test folder (a source of ${target})")
      endif()
    endforeach()
  endif()
  # Folders of the target's sources: a file there that no target lists belongs to the
  # targets whose sources share its folder.
  foreach(src IN LISTS sources)
    get_filename_component(dir "${src}" DIRECTORY)
    list(APPEND "dirowners_${dir}" ${target})
    list(REMOVE_DUPLICATES "dirowners_${dir}")
  endforeach()
endforeach()


# Headers of the include roots: the path a file includes -> the file; the file -> its target.
set(all_roots "")
foreach(target IN LISTS targets)
  foreach(root IN LISTS "roots_${target}")
    file(GLOB_RECURSE headers RELATIVE "${SOURCE_DIR}/${root}" "${SOURCE_DIR}/${root}/*.h"
         "${SOURCE_DIR}/${root}/*.hpp")
    foreach(h IN LISTS headers)
      if(DEFINED "header_${h}" AND NOT header_${h} STREQUAL "${root}/${h}")
        fail("${root}/${h}: \"${h}\" is also ${header_${h}}; each include root holds its own headers")
      endif()
      set("header_${h}" "${root}/${h}")
      list(APPEND "owner_${root}/${h}" ${target})
    endforeach()
    list(APPEND "rootowners_${root}" ${target})
    list(APPEND all_roots ${root})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES all_roots)
foreach(root IN LISTS all_roots)
  list(LENGTH "rootowners_${root}" n)
  if(n GREATER 1)
    list(JOIN "rootowners_${root}" ", " text)
    fail("${root}: the include root of ${text}; each library has its own")
  endif()
endforeach()

# Everything a target reaches through its links.
function(qx_reach target out)
  set(seen "")
  set(todo ${links_${target}})
  while(todo)
    list(POP_FRONT todo t)
    if(NOT t IN_LIST seen)
      list(APPEND seen ${t})
      list(APPEND todo ${links_${t}})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# --- Links --------------------------------------------------------------------------
# A folder inside a module with a tier of its own belongs to that module (a library
# with its own CMakeLists.txt inside reports/claim/ is of reports/claim).
function(qx_tiered_module module out)
  set(m "${module}")
  while(NOT DEFINED "tier_${m}" AND m MATCHES "/")
    get_filename_component(m "${m}" DIRECTORY)
  endwhile()
  if(NOT DEFINED "tier_${m}")
    set(m "${module}")
  endif()
  set(${out} "${m}" PARENT_SCOPE)
endfunction()

foreach(target IN LISTS targets)
  qx_reach(${target} reach)
  set("reach_${target}" ${reach})
  set(module "${module_${target}}")
  if(target IN_LIST reach)
    fail("${target} (${module}): its links come back to it (a loop)")
  endif()
  if(test_${target})
    continue()
  endif()
  qx_tiered_module("${module}" module)
  foreach(dep IN LISTS "links_${target}")
    if(NOT DEFINED "module_${dep}")
      continue()
    endif()
    qx_tiered_module("${module_${dep}}" depModule)
    if(test_${dep})
      fail("${target} (${module}) links the test target ${dep} (${depModule})")
      continue()
    endif()
    if(depModule STREQUAL module)
      continue()
    endif()
    if(module MATCHES "^mfsketch" OR depModule MATCHES "^mfsketch")
      if(NOT module MATCHES "^mfsketch" OR NOT depModule IN_LIST mfsketch_may_link)
        fail("${target} (${module}) links ${dep} (${depModule}): mfsketch/ links only the metafile reader")
      endif()
      continue()
    endif()
    if(NOT DEFINED "tier_${module}" OR NOT DEFINED "tier_${depModule}")
      fail("${target} (${module}) links ${dep} (${depModule}): a module without a tier")
    elseif(NOT tier_${depModule} LESS tier_${module})
      fail("${target} (${module}) links ${dep} (${depModule}), which is not below it")
    endif()
  endforeach()
endforeach()

# --- Includes -----------------------------------------------------------------------
file(GLOB tops LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(files "")
foreach(top IN LISTS tops)
  if(IS_DIRECTORY "${SOURCE_DIR}/${top}" AND NOT top MATCHES "^(build|\\.|cmake$|scripts$)")
    file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${top}/*.h" "${SOURCE_DIR}/${top}/*.hpp"
         "${SOURCE_DIR}/${top}/*.cpp" "${SOURCE_DIR}/${top}/*.cc" "${SOURCE_DIR}/${top}/*.c")
    list(APPEND files ${found})
  endif()
endforeach()

# A header and the source of the same name in one module make one pair; a source's
# private NAME_internal.h belongs to the pair NAME.
function(qx_pair_of file out)
  qx_module_of("${file}" module)
  get_filename_component(stem "${file}" NAME_WE)
  string(REGEX REPLACE "_internal$" "" stem "${stem}")
  set(${out} "${module}:${stem}" PARENT_SCOPE)
endfunction()

set(pair_edges "")
foreach(file IN LISTS files)
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  if(NOT includes)
    continue()
  endif()
  get_filename_component(dir "${file}" DIRECTORY)
  qx_module_of("${file}" module)
  set(production ON)
  if(file MATCHES "${test_folders}")
    set(production OFF)
  endif()
  # The file's target: the one that lists it or owns its include root, else the
  # targets whose sources share its folder.
  if(DEFINED "owner_${file}")
    set(owners ${owner_${file}})
  elseif(DEFINED "dirowners_${dir}")
    set(owners ${dirowners_${dir}})
  else()
    set(owners "")
  endif()
  if(production)
    qx_pair_of("${file}" pair)
  endif()
  foreach(line IN LISTS includes)
    string(STRIP "${line}" line)
    if(NOT line MATCHES "^#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
      continue()
    endif()
    set(quote "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    # The included file, as the compiler finds it: beside the file, then in the roots.
    set(target_file "")
    if(quote STREQUAL "\"")
      cmake_path(SET rel NORMALIZE "${dir}/${name}")
      if(name MATCHES "(^|/)\\.\\.(/|$)")
        cmake_path(IS_PREFIX module "${rel}" NORMALIZE inside)
        if(module STREQUAL "" OR NOT inside OR rel MATCHES "^\\.\\./")
          fail("${file}: ${line} leaves its module ${module}/")
          continue()
        endif()
      endif()
      if(EXISTS "${SOURCE_DIR}/${rel}" AND NOT IS_DIRECTORY "${SOURCE_DIR}/${rel}")
        set(target_file "${rel}")
      endif()
    endif()
    if(target_file STREQUAL "" AND DEFINED "header_${name}")
      set(target_file "${header_${name}}")
    endif()
    if(target_file STREQUAL "" OR NOT production)
      continue()
    endif()
    if(target_file MATCHES "${test_folders}")
      fail("${file}: ${line} is a test helper (${target_file})")
      continue()
    endif()
    # The pair graph: which pair uses which.
    qx_pair_of("${target_file}" other)
    if(NOT other STREQUAL pair)
      string(MD5 key "${pair}>${other}")
      if(NOT DEFINED "edge_${key}")
        set("edge_${key}" "${file}")
        list(APPEND pair_edges "${pair}>${other}")
      endif()
    endif()
    # The header's target must be the file's own or one its target links.
    get_filename_component(tdir "${target_file}" DIRECTORY)
    if(DEFINED "owner_${target_file}")
      set(theirs ${owner_${target_file}})
    elseif(DEFINED "dirowners_${tdir}")
      set(theirs ${dirowners_${tdir}})
    else()
      continue()
    endif()
    if(NOT owners)
      fail("${file}: no target builds or publishes it, yet it includes ${target_file}")
      break()
    endif()
    set(allowed OFF)
    foreach(mine IN LISTS owners)
      foreach(their IN LISTS theirs)
        if(mine STREQUAL their OR their IN_LIST "reach_${mine}")
          set(allowed ON)
        endif()
      endforeach()
    endforeach()
    if(NOT allowed)
      list(JOIN owners "/" mineText)
      list(JOIN theirs "/" theirText)
      fail("${file}: ${line} belongs to ${theirText}, which ${mineText} does not link")
    endif()
  endforeach()
endforeach()

# Pairs that use each other.
foreach(edge IN LISTS pair_edges)
  string(REPLACE ">" ";" ends "${edge}")
  list(GET ends 0 a)
  list(GET ends 1 b)
  string(MD5 back "${b}>${a}")
  if(DEFINED "edge_${back}" AND a STRLESS b)
    string(MD5 key "${a}>${b}")
    fail("${edge_${key}} and ${edge_${back}}: ${a} and ${b} include each other")
  endif()
endforeach()

if(failures)
  list(REMOVE_DUPLICATES failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Dependency rule broken:\n  ${text}")
endif()
message(STATUS "Every include and link follows the dependency rule.")
