# The dependency check against a small tree laid out as the real one and built for it:
# it passes on the tree as written, and fails naming the culprit when one broken rule is
# planted (each planted alone, then taken out again): a file, a symbolic link, or a file
# changed after the build.
#   cmake -DCHECK=<qxlayers> -DWORK=<scratch folder> -DMODULES=<QxModule.cmake>
#         -DQT_DIR=<Qt6 package folder> [-DONLY=<regex of case names>] [-DKEEP=1] -P check_layers_test.cmake

cmake_minimum_required(VERSION 3.25)

set(tree "${WORK}/tree")
set(build "${WORK}/build")
set(failures "")

# lib(NAME [INCLUDE dir] SOURCES glob... [LINKS ...]) and exe(NAME SOURCES glob... [LINKS ...]):
# sources are globbed on every build, so a planted file joins its target by itself.
# (No semicolon in the text: it is an item of the list of files below.)
set(root_cmake [=[
cmake_minimum_required(VERSION 3.25)
project(planted CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(Qt6 REQUIRED COMPONENTS Gui Widgets PrintSupport)
include("${QX_MODULES}")
function(qx_planted_sources out)
  set(found "")
  foreach(pattern IN LISTS ARGN)
    file(GLOB files CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${pattern}")
    list(APPEND found ${files})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
function(lib name)
  set(lists SOURCES LINKS)
  cmake_parse_arguments(A "" "INCLUDE" "${lists}" ${ARGN})
  if(NOT A_INCLUDE)
    set(A_INCLUDE include)
  endif()
  qx_planted_sources(sources ${A_SOURCES})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/${A_INCLUDE}"
                                     PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${A_LINKS})
endfunction()
function(exe name)
  set(lists SOURCES LINKS)
  cmake_parse_arguments(A "" "" "${lists}" ${ARGN})
  qx_planted_sources(sources ${A_SOURCES})
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${A_LINKS})
endfunction()
set(dirs platform/base platform/metafile platform/paradox platform/report db print sketch forms
         sample/claim reports/claim reports/estimate app mfsketch tools/qxsample tools/qxprint)
foreach(dir IN LISTS dirs)
  add_subdirectory(${dir})
endforeach()
qx_write_target_listing("${CMAKE_BINARY_DIR}/qx_targets.txt" ${dirs})
]=])

# The forms library compiles a source made at configure time.
set(forms_cmake "lib(qx_forms SOURCES src/*.cpp LINKS qx_db)|configure_file(src/fields.cpp.in fields.cpp COPYONLY)|target_sources(qx_forms PRIVATE \${CMAKE_CURRENT_BINARY_DIR}/fields.cpp)")

# The clean tree: path, content pairs ("|" stands for a line break).  Its window
# libraries, program and printer output reach Qt Widgets through Qt's lightest header,
# to keep the builds of the cases short.
set(clean_files
  CMakeLists.txt "${root_cmake}"
  platform/base/CMakeLists.txt "lib(qx_base SOURCES src/*.cpp)|lib(qx_testsupport INCLUDE testsupport/include SOURCES testsupport/src/*.cpp LINKS qx_base)"
  platform/base/include/qx/base/paths.h "#pragma once"
  platform/base/src/paths.cpp "#include \"qx/base/paths.h\"|#include <string>"
  platform/base/testsupport/include/qx/testsupport/temp.h "#pragma once"
  platform/base/testsupport/src/temp.cpp "#include \"qx/testsupport/temp.h\"|#include \"qx/base/paths.h\""
  platform/metafile/CMakeLists.txt "lib(qx_metafile SOURCES src/*.cpp)"
  platform/metafile/include/qx/metafile/reader.h "#pragma once"
  platform/metafile/src/reader.cpp "#include \"qx/metafile/reader.h\""
  platform/paradox/CMakeLists.txt "lib(qx_paradox SOURCES src/*.cpp LINKS qx_base)|exe(paradox_tests SOURCES tests/*.cpp LINKS qx_paradox qx_testsupport)"
  platform/paradox/include/qx/paradox/table.h "#pragma once|#include \"qx/base/paths.h\""
  platform/paradox/src/table.cpp "#include \"qx/paradox/table.h\"|#include \"bytes.h\""
  platform/paradox/src/bytes.h "#pragma once"
  platform/paradox/include/qx/paradox/testing/rows.h "#pragma once|#include \"qx/paradox/table.h\"|#include \"qx/testsupport/temp.h\""
  platform/paradox/tests/table_test.cpp "#include \"../src/bytes.h\"|#include \"qx/paradox/table.h\"|#include \"qx/paradox/testing/rows.h\"|int main() {}"
  platform/report/CMakeLists.txt "add_subdirectory(printer)"
  platform/report/printer/CMakeLists.txt "lib(qx_report_printer SOURCES src/*.cpp)|target_link_libraries(qx_report_printer PRIVATE Qt6::PrintSupport)|set_target_properties(qx_report_printer PROPERTIES QX_PRINTER_OUTPUT ON)"
  platform/report/printer/include/qx/report/printer/output.h "#pragma once"
  platform/report/printer/src/output.cpp "#include \"qx/report/printer/output.h\"|#include <QtPrintSupport/qtprintsupportglobal.h>"
  db/CMakeLists.txt "lib(qx_db SOURCES src/*.cpp LINKS qx_paradox qx_base)|exe(db_tests SOURCES tests/*.cpp LINKS qx_db)"
  db/include/qx/db/common.h "#pragma once|#include \"qx/paradox/table.h\""
  db/include/qx/db/testing/def_tables.h "#pragma once|#include \"qx/db/common.h\""
  db/src/common.cpp "#include \"qx/db/common.h\"|#include \"qx/base/paths.h\""
  db/tests/common_test.cpp "#include \"qx/db/testing/def_tables.h\"|int main() {}"
  print/CMakeLists.txt "lib(qx_print SOURCES src/*.cpp LINKS qx_db Qt6::Gui)|add_library(qx::print ALIAS qx_print)"
  print/include/qx/print/report_system.h "#pragma once|#include \"qx/db/common.h\""
  print/include/qx/print/setup_model.h "#pragma once|#include \"qx/db/common.h\""
  print/src/report_system.cpp "#include \"qx/print/report_system.h\"|#include \"qx/print/setup_model.h\""
  print/src/setup_model.cpp "#include \"qx/print/setup_model.h\""
  sketch/CMakeLists.txt "lib(qx_sketch SOURCES src/*.cpp LINKS qx_print)|exe(sketch_tests SOURCES tests/*.cpp LINKS qx_sketch)"
  sketch/include/qx/sketch/kvdraw.h "#pragma once|#include \"qx/print/report_system.h\""
  sketch/src/kvdraw.cpp "#include \"qx/sketch/kvdraw.h\""
  sketch/tests/kvdraw_test.cpp "#include \"qx/sketch/kvdraw.h\"|int main() {}"
  forms/CMakeLists.txt "${forms_cmake}"
  forms/include/qx/forms/processor.h "#pragma once|#include \"qx/db/common.h\""
  forms/src/processor.cpp "#include \"qx/forms/processor.h\""
  forms/src/fields.cpp.in "#include \"qx/forms/processor.h\""
  reports/claim/CMakeLists.txt "lib(qx_reports_claim SOURCES src/*.cpp LINKS qx_sketch)|exe(reports_claim_tests SOURCES tests/*.cpp LINKS qx_sketch)|add_subdirectory(widgets)"
  reports/claim/include/qx/reports/claim/notebookprint.h "#pragma once|#include \"qx/sketch/kvdraw.h\""
  reports/claim/src/notebookprint.cpp "#include \"qx/reports/claim/notebookprint.h\""
  reports/claim/widgets/CMakeLists.txt "lib(qx_reports_claim_widgets SOURCES src/*.cpp LINKS qx_reports_claim Qt6::Widgets)"
  reports/claim/widgets/include/qx/reports/claim/widgets/notebookpanel.h "#pragma once"
  reports/claim/widgets/src/notebookpanel.cpp "#include \"qx/reports/claim/widgets/notebookpanel.h\"|#include \"qx/reports/claim/notebookprint.h\"|#include <QtWidgets/qtwidgetsglobal.h>"
  reports/claim/tests/claim_fixture.h "#pragma once|#include \"qx/sketch/kvdraw.h\""
  reports/claim/tests/claim_test.cpp "#include \"claim_fixture.h\"|int main() {}"
  reports/estimate/CMakeLists.txt "exe(reports_estimate_tests SOURCES tests/*.cpp LINKS qx_sketch)"
  reports/estimate/tests/estimate_test.cpp "#include \"qx/sketch/kvdraw.h\"|int main() {}"
  app/CMakeLists.txt "lib(qx_app_entry INCLUDE entry/include SOURCES src/entry/*.cpp LINKS qx_db)|lib(qx_app_gprint INCLUDE gprint/include SOURCES src/gprint/*.cpp LINKS qx_app_entry qx_sketch qx_forms Qt6::Widgets)|exe(qxrcmd SOURCES src/*.cpp LINKS qx_app_gprint)"
  app/entry/include/qx/app/entry/claimrun.h "#pragma once|#include \"qx/db/common.h\""
  app/src/entry/claimrun.cpp "#include \"qx/app/entry/claimrun.h\""
  app/gprint/include/qx/app/gprint/gprint.h "#pragma once|#include \"qx/app/entry/claimrun.h\""
  app/src/gprint/gprint.cpp "#include \"qx/app/gprint/gprint.h\"|#include \"qx/forms/processor.h\"|#include \"qx/sketch/kvdraw.h\"|#include <QtWidgets/qtwidgetsglobal.h>"
  app/src/main.cpp "#include \"qx/app/gprint/gprint.h\"|#include <QtWidgets/qtwidgetsglobal.h>|int main() {}"
  mfsketch/CMakeLists.txt "lib(mfsketch SOURCES src/*.cpp LINKS qx_metafile)"
  mfsketch/include/mfsketch.h "#pragma once"
  mfsketch/src/converter.cpp "#include \"mfsketch.h\"|#include \"qx/metafile/reader.h\""
  sample/claim/CMakeLists.txt "lib(qx_sample_claim SOURCES src/*.cpp LINKS qx_sketch)|exe(sample_claim_tests SOURCES tests/*.cpp LINKS qx_sample_claim qx_forms)"
  sample/claim/include/qx/sample/sampleclaim.h "#pragma once|#include \"qx/sketch/kvdraw.h\""
  sample/claim/src/sampleclaim.cpp "#include \"qx/sample/sampleclaim.h\""
  sample/claim/tests/forms_test.cpp "#include \"qx/sample/sampleclaim.h\"|#include \"qx/forms/processor.h\"|int main() {}"
  tools/qxsample/CMakeLists.txt "exe(qxsample SOURCES src/*.cpp LINKS qx_sample_claim)"
  tools/qxsample/src/main.cpp "#include \"qx/sample/sampleclaim.h\"|int main() {}"
  tools/qxprint/CMakeLists.txt "exe(qxprint SOURCES src/*.cpp LINKS qx_reports_claim)"
  tools/qxprint/src/main.cpp "#include \"qx/reports/claim/notebookprint.h\"|int main() {}")

# Writes path with content ("|" a line break) when it differs, so that the build
# recompiles only what a case changed.
function(put path content)
  string(REPLACE "|" "\n" content "${content}")
  # Headers of the same text would be one file to the compiler's #pragma once.
  if(path MATCHES "\\.(h|inc)$")
    string(APPEND content "\n// ${path}")
  endif()
  set(content "${content}\n")
  if(EXISTS "${tree}/${path}")
    file(READ "${tree}/${path}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${tree}/${path}" "${content}")
endfunction()

# Lays the clean tree: every clean file as written, every other file gone.
function(lay_clean)
  set(files ${clean_files})
  set(paths "")
  while(files)
    list(POP_FRONT files path content)
    put("${path}" "${content}")
    list(APPEND paths "${tree}/${path}")
  endwhile()
  file(GLOB_RECURSE present "${tree}/*")
  foreach(f IN LISTS present)
    if(NOT f IN_LIST paths)
      file(REMOVE "${f}")
    endif()
  endforeach()
  # Folders a case planted go too (deepest first).
  file(GLOB_RECURSE folders LIST_DIRECTORIES true "${tree}/*")
  list(SORT folders ORDER DESCENDING)
  foreach(d IN LISTS folders)
    if(IS_DIRECTORY "${d}")
      file(GLOB inside "${d}/*")
      if(NOT inside)
        file(REMOVE_RECURSE "${d}")
      endif()
    endif()
  endforeach()
endfunction()

# Lays the clean tree with FILE path content ... and LINK path target ... (symbolic
# links) planted, builds it, writes AFTER path content ... over it and runs the check,
# which must fail naming `expect` (or pass when `expect` is empty).
function(check_case name expect)
  if(ONLY AND NOT name MATCHES "${ONLY}")
    return()
  endif()
  cmake_parse_arguments(A "" "" "FILE;LINK;AFTER" ${ARGN})
  lay_clean()
  set(files ${A_FILE})
  while(files)
    list(POP_FRONT files path content)
    put("${path}" "${content}")
  endwhile()
  set(links ${A_LINK})
  while(links)
    list(POP_FRONT links path target)
    file(CREATE_LINK "${target}" "${tree}/${path}" SYMBOLIC)
  endwhile()
  # CMake draws its graph of the targets only when a configure asks for it.
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${tree}" -B "${build}" "--graphviz=${build}/links.dot"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc EQUAL 0)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  endif()
  if(NOT rc EQUAL 0)
    list(APPEND failures "${name}: the planted tree does not build:\n${out}")
    set(failures ${failures} PARENT_SCOPE)
    return()
  endif()
  set(files ${A_AFTER})
  while(files)
    list(POP_FRONT files path content)
    put("${path}" "${content}")
  endwhile()
  execute_process(COMMAND "${CHECK}" "${tree}" "${build}" "${build}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expect STREQUAL "")
    if(NOT rc EQUAL 0)
      list(APPEND failures "${name}: the check failed on a clean tree:\n${out}")
    endif()
  elseif(rc EQUAL 0)
    list(APPEND failures "${name}: the check passed")
  elseif(NOT rc EQUAL 1)
    list(APPEND failures "${name}: the check could not run:\n${out}")
  else()
    string(FIND "${out}" "${expect}" at)
    if(at EQUAL -1)
      list(APPEND failures "${name}: the check failed without naming ${expect}:\n${out}")
    endif()
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
lay_clean()
# The link probes of the check's own configure; the graph alone, no file per target.
file(WRITE "${build}/CMakeGraphVizOptions.cmake" "set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)\nset(GRAPHVIZ_GENERATE_DEPENDERS FALSE)\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${tree}" -B "${build}" -G Ninja -DQX_MODULES=${MODULES} -DQt6_DIR=${QT_DIR}
                        -DQX_LAYER_PROBES=ON
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the planted tree does not configure:\n${out}")
endif()

check_case("clean tree" "")

# Includes, each planted alone.  A header of a library a target does not link is
# found only through an include folder added by hand, as it would have to be in the
# real tree.
set(reach target_include_directories)
set(top "\${CMAKE_SOURCE_DIR}")
set(db_cmake "lib(qx_db SOURCES src/*.cpp LINKS qx_paradox qx_base)|exe(db_tests SOURCES tests/*.cpp LINKS qx_db)")
set(app_cmake "lib(qx_app_entry INCLUDE entry/include SOURCES src/entry/*.cpp LINKS qx_db)|lib(qx_app_gprint INCLUDE gprint/include SOURCES src/gprint/*.cpp LINKS qx_app_entry qx_sketch qx_forms Qt6::Widgets)|exe(qxrcmd SOURCES src/*.cpp LINKS qx_app_gprint)")
check_case("relative include out of a library's module" "print/src/relative.cpp: reaches app/entry/include/qx/app/entry/claimrun.h"
  FILE print/src/relative.cpp "#include \"../../app/entry/include/qx/app/entry/claimrun.h\"")
check_case("test including another module's fixture by relative path" "reports/estimate/tests/total_test.cpp: reaches reports/claim/tests/claim_fixture.h"
  FILE reports/estimate/tests/total_test.cpp "#include \"../../claim/tests/claim_fixture.h\"")
check_case("production code including a testing header" "db/src/defaults.cpp: reaches the test helper db/include/qx/db/testing/def_tables.h"
  FILE db/src/defaults.cpp "#include \"qx/db/testing/def_tables.h\"")
check_case("production code in a testing folder" "db/testing/seed.cpp: production code in a test folder"
  FILE db/CMakeLists.txt "lib(qx_db SOURCES src/*.cpp testing/*.cpp LINKS qx_paradox qx_base)|exe(db_tests SOURCES tests/*.cpp LINKS qx_db)"
       db/testing/seed.cpp "#include \"qx/db/common.h\"")
check_case("sketch including forms (one tier)" "sketch/src/fill.cpp: reaches forms/include/qx/forms/processor.h"
  FILE sketch/src/fill.cpp "#include \"qx/forms/processor.h\""
       sketch/CMakeLists.txt "lib(qx_sketch SOURCES src/*.cpp LINKS qx_print)|${reach}(qx_sketch PRIVATE ${top}/forms/include)")
check_case("forms header including sketch (one tier)" "forms/src/diagram.cpp: reaches sketch/include/qx/sketch/kvdraw.h"
  FILE forms/include/qx/forms/diagram.h "#pragma once|#include \"qx/sketch/kvdraw.h\""
       forms/src/diagram.cpp "#include \"qx/forms/diagram.h\""
       forms/CMakeLists.txt "lib(qx_forms SOURCES src/*.cpp LINKS qx_db)|${reach}(qx_forms PUBLIC ${top}/sketch/include ${top}/print/include)")
check_case("platform/base including the table files" "platform/base/src/listing.cpp: reaches platform/paradox/include/qx/paradox/table.h"
  FILE platform/base/src/listing.cpp "#include \"qx/paradox/table.h\""
       platform/base/CMakeLists.txt "lib(qx_base SOURCES src/*.cpp)|lib(qx_testsupport INCLUDE testsupport/include SOURCES testsupport/src/*.cpp LINKS qx_base)|${reach}(qx_base PRIVATE ${top}/platform/paradox/include)")
check_case("platform/metafile including platform/base" "platform/metafile/src/bytes.cpp: reaches platform/base/include/qx/base/paths.h"
  FILE platform/metafile/src/bytes.cpp "#include \"qx/base/paths.h\""
       platform/metafile/CMakeLists.txt "lib(qx_metafile SOURCES src/*.cpp)|${reach}(qx_metafile PRIVATE ${top}/platform/base/include)")
check_case("mfsketch including the system" "mfsketch/src/names.cpp: reaches platform/base/include/qx/base/paths.h"
  FILE mfsketch/src/names.cpp "#include \"qx/base/paths.h\""
       mfsketch/CMakeLists.txt "lib(mfsketch SOURCES src/*.cpp LINKS qx_metafile)|${reach}(mfsketch PRIVATE ${top}/platform/base/include)")
check_case("loop inside app/" "app/src/entry/outline.cpp: reaches app/gprint/include/qx/app/gprint/gprint.h"
  FILE app/src/entry/outline.cpp "#include \"qx/app/gprint/gprint.h\""
       app/CMakeLists.txt "${app_cmake}|${reach}(qx_app_entry PRIVATE ${top}/app/gprint/include)")
check_case("upward include" "db/src/printing.cpp: reaches print/include/qx/print/setup_model.h"
  FILE db/src/printing.cpp "#include \"qx/print/setup_model.h\""
       db/CMakeLists.txt "${db_cmake}|${reach}(qx_db PRIVATE ${top}/print/include)")
check_case("an upward include inside a .inc file" "db/src/common.cpp: reaches print/include/qx/print/setup_model.h"
  FILE db/src/common.cpp "#include \"qx/db/common.h\"|#include \"qx/base/paths.h\"|#include \"tables.inc\""
       db/src/tables.inc "#include \"qx/print/setup_model.h\""
       db/CMakeLists.txt "${db_cmake}|${reach}(qx_db PRIVATE ${top}/print/include)")
check_case("sources of two pairs including each other" "print:report_system, print:setup_model use each other"
  FILE print/src/setup_model.cpp "#include \"qx/print/setup_model.h\"|#include \"qx/print/report_system.h\"")
check_case("a header including a source's sibling that includes it back" "print:report_system, print:setup_model use each other"
  FILE print/include/qx/print/report_system.h "#pragma once|#include \"qx/print/setup_model.h\""
       print/src/setup_model.cpp "#include \"qx/print/setup_model.h\"|#include \"qx/print/report_system.h\"")
check_case("a ring of three header/source pairs" "print:ring_a, print:ring_b, print:ring_c use each other"
  FILE print/include/qx/print/ring_a.h "#pragma once"
       print/include/qx/print/ring_b.h "#pragma once"
       print/include/qx/print/ring_c.h "#pragma once"
       print/src/ring_a.cpp "#include \"qx/print/ring_a.h\"|#include \"qx/print/ring_b.h\""
       print/src/ring_b.cpp "#include \"qx/print/ring_b.h\"|#include \"qx/print/ring_c.h\""
       print/src/ring_c.cpp "#include \"qx/print/ring_c.h\"|#include \"qx/print/ring_a.h\"")
check_case("one header path in two include roots" "\"qx/paradox/table.h\" is also"
  FILE db/include/qx/paradox/table.h "#pragma once")

# Qt Widgets outside the window libraries, each planted alone.
check_case("a lower-case widget include in a print form" "print/src/form.cpp: reaches Qt Widgets (qtwidgetsglobal.h)"
  FILE print/src/form.cpp "#include <QtWidgets/qtwidgetsglobal.h>")
check_case("a widget header in a private header no target lists" "print/src/report_system.cpp: reaches Qt Widgets"
  FILE print/src/form_private.h "#pragma once|#include <QtWidgets/QLabel>"
       print/src/report_system.cpp "#include \"qx/print/report_system.h\"|#include \"qx/print/setup_model.h\"|#include \"form_private.h\"")
check_case("a widget header published under a window-free library's widgets/" "print/include/qx/print/widgets: qx_print has no windows"
  FILE print/include/qx/print/widgets/panel.h "#pragma once|#include <QtWidgets/qwidget.h>")
check_case("a widget header in a program" "tools/qxprint/src/main.cpp: reaches Qt Widgets (qtwidgetsglobal.h)"
  FILE tools/qxprint/src/main.cpp "#include \"qx/reports/claim/notebookprint.h\"|#include <QtWidgets/qtwidgetsglobal.h>|int main() {}")
check_case("a window-free library compiling with Qt Widgets' definitions" "qx_forms compiles with Qt Widgets' definitions"
  FILE forms/CMakeLists.txt "lib(qx_forms SOURCES src/*.cpp LINKS qx_db Qt6::Widgets)")
check_case("a program without windows linking a window library" "qxprint (tools/qxprint) has no windows, yet links the window libraries qx_reports_claim_widgets"
  FILE tools/qxprint/CMakeLists.txt "exe(qxprint SOURCES src/*.cpp LINKS qx_reports_claim qx_reports_claim_widgets)")
check_case("the application core below app/'s windows linking Qt Widgets" "qx_app_core compiles with Qt Widgets' definitions"
  FILE app/CMakeLists.txt "${app_cmake}|add_subdirectory(core)"
       app/core/CMakeLists.txt "lib(qx_app_core SOURCES src/*.cpp LINKS qx_db Qt6::Widgets)"
       app/core/src/model.cpp "#include <QtWidgets/qtwidgetsglobal.h>")

# Links, each planted alone.
check_case("upward link" "qx_db (db) links qx_print (print), which is not below it"
  FILE db/CMakeLists.txt "lib(qx_db SOURCES src/*.cpp LINKS qx_paradox qx_base qx_print)|exe(db_tests SOURCES tests/*.cpp LINKS qx_db)")
check_case("an upward link through a generator expression" "qx_db (db) links qx_print (print), which is not below it"
  FILE db/CMakeLists.txt "lib(qx_db SOURCES src/*.cpp LINKS qx_paradox qx_base $<BUILD_INTERFACE:qx_print>)|exe(db_tests SOURCES tests/*.cpp LINKS qx_db)")
check_case("an upward link through an alias" "qx_db (db) links qx_print (print), which is not below it"
  FILE db/CMakeLists.txt "lib(qx_db SOURCES src/*.cpp LINKS qx_paradox qx_base qx::print)|exe(db_tests SOURCES tests/*.cpp LINKS qx_db)")
check_case("link within one tier" "qx_sketch (sketch) links qx_forms (forms), which is not below it"
  FILE sketch/CMakeLists.txt "lib(qx_sketch SOURCES src/*.cpp LINKS qx_print qx_forms)")
check_case("a module's own folder linking back into it" "qx_reports_claim (reports/claim): its links come back to it"
  FILE reports/claim/widgets/CMakeLists.txt "lib(qx_reports_claim_widgets SOURCES src/*.cpp LINKS qx_reports_claim Qt6::Widgets)|target_link_libraries(qx_reports_claim PUBLIC qx_reports_claim_widgets)")
check_case("link loop inside app/" "qx_app_entry (app): its links come back to it"
  FILE app/CMakeLists.txt "lib(qx_app_entry INCLUDE entry/include SOURCES src/entry/*.cpp LINKS qx_db)|lib(qx_app_gprint INCLUDE gprint/include SOURCES src/gprint/*.cpp LINKS qx_app_entry qx_sketch qx_forms Qt6::Widgets)|exe(qxrcmd SOURCES src/*.cpp LINKS qx_app_gprint)|target_link_libraries(qx_app_entry PUBLIC qx_app_gprint)")
check_case("mfsketch linking the system" "mfsketch (mfsketch) links qx_base (platform/base): mfsketch/ links only the metafile reader"
  FILE mfsketch/CMakeLists.txt "lib(mfsketch SOURCES src/*.cpp LINKS qx_metafile qx_base)")
check_case("production linking a test target" "qx_app_gprint (app) links the test target qx_testsupport"
  FILE app/CMakeLists.txt "lib(qx_app_entry INCLUDE entry/include SOURCES src/entry/*.cpp LINKS qx_db)|lib(qx_app_gprint INCLUDE gprint/include SOURCES src/gprint/*.cpp LINKS qx_app_entry qx_sketch qx_forms qx_testsupport Qt6::Widgets)|exe(qxrcmd SOURCES src/*.cpp LINKS qx_app_gprint)")
check_case("a low module's test linking upward" "db_tests (db) links qx_print (print), which lies above the test's layer"
  FILE db/CMakeLists.txt "lib(qx_db SOURCES src/*.cpp LINKS qx_paradox qx_base)|exe(db_tests SOURCES tests/*.cpp LINKS qx_db qx_print)")
check_case("a test beside the sketch library linking the sample claim's maker" "sketch_tests (sketch) links qx_sample_claim (sample/claim), which lies above the test's layer"
  FILE sketch/CMakeLists.txt "lib(qx_sketch SOURCES src/*.cpp LINKS qx_print)|exe(sketch_tests SOURCES tests/*.cpp LINKS qx_sketch qx_sample_claim)")

# Qt Widgets and its print dialogs' module on the link line of a target without
# windows, however the link is spelled, each planted alone.
check_case("the printer output linked into a window-free library" "qx_sketch (sketch) has no windows, yet its link line brings Qt6PrintSupport"
  FILE sketch/CMakeLists.txt "lib(qx_sketch SOURCES src/*.cpp LINKS qx_print qx_report_printer)")
check_case("print support through a link-only generator expression" "qx_forms (forms) has no windows, yet its link line brings Qt6PrintSupport"
  FILE forms/CMakeLists.txt "lib(qx_forms SOURCES src/*.cpp LINKS qx_db $<LINK_ONLY:Qt6::PrintSupport>)")
check_case("Qt Widgets by its raw library name" "qx_forms (forms) has no windows, yet its link line brings Qt6Widgets"
  FILE forms/CMakeLists.txt "lib(qx_forms SOURCES src/*.cpp LINKS qx_db Qt6Widgets)")
check_case("a window-free program linking Qt Widgets" "qxprint (tools/qxprint) has no windows, yet its link line brings Qt6Widgets"
  FILE tools/qxprint/CMakeLists.txt "exe(qxprint SOURCES src/*.cpp LINKS qx_reports_claim Qt6::Widgets)")

# A header's own includes belong to its library, whoever includes it.
set(db_printing db/include/qx/db/printing.h "#pragma once|#include \"qx/print/setup_model.h\"")
set(db_printing_fault "db/include/qx/db/printing.h: includes print/include/qx/print/setup_model.h, which belongs to qx_print, which qx_db does not link")
check_case("a db header including a print header, included by nobody" "${db_printing_fault}"
  FILE ${db_printing})
check_case("a db header including a print header, included by a print test" "${db_printing_fault}"
  FILE ${db_printing}
       print/CMakeLists.txt "lib(qx_print SOURCES src/*.cpp LINKS qx_db Qt6::Gui)|exe(print_tests SOURCES tests/*.cpp LINKS qx_print)"
       print/tests/printing_test.cpp "#include \"qx/db/printing.h\"|int main() {}")
check_case("a db header including a print header, included by a reports source" "${db_printing_fault}"
  FILE ${db_printing}
       reports/claim/src/printing.cpp "#include \"qx/db/printing.h\"")

# What the dependency output would not show as it is, each planted alone.
check_case("an include added after the build" "db/src/common.cpp: changed since"
  AFTER db/src/common.cpp "#include \"qx/db/common.h\"|#include \"qx/base/paths.h\"|#include \"qx/print/setup_model.h\"")
check_case("a header reached through a symbolic link" "db/src/printing.cpp: reaches print/include/qx/print/setup_model.h (through the link db/src/setup.h)"
  FILE db/src/printing.cpp "#include \"setup.h\""
  LINK db/src/setup.h ../../print/include/qx/print/setup_model.h)
check_case("an upward include in a generated source" "db/generated.cpp: reaches print/include/qx/print/setup_model.h"
  FILE db/CMakeLists.txt "${db_cmake}|configure_file(src/generated.cpp.in generated.cpp COPYONLY)|target_sources(qx_db PRIVATE \${CMAKE_CURRENT_BINARY_DIR}/generated.cpp)|${reach}(qx_db PRIVATE ${top}/print/include)"
       db/src/generated.cpp.in "#include \"qx/print/setup_model.h\"")
check_case("a loop between units named apart from their headers" "print:alpha, print:beta use each other"
  FILE print/include/qx/print/alpha.h "#pragma once"
       print/include/qx/print/beta.h "#pragma once"
       print/src/first.cpp "#include \"qx/print/alpha.h\"|#include \"qx/print/beta.h\""
       print/src/second.cpp "#include \"qx/print/beta.h\"|#include \"qx/print/alpha.h\"")

if(NOT KEEP)
  file(REMOVE_RECURSE "${WORK}")
endif()
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "The check passes the clean tree and catches every planted break.")
