# The dependency check against a small tree laid out as the real one: it passes on the
# tree as written, and fails naming the culprit when one broken rule is planted.
#   cmake -DCHECK=<CheckLayers.cmake> -DWORK=<scratch folder> -P check_layers_test.cmake

cmake_minimum_required(VERSION 3.25)

set(tree "${WORK}/tree")
set(failures "")

# The clean tree: path, content pairs ("|" stands for a line break).
set(clean_files
  platform/base/CMakeLists.txt "# module"
  platform/base/include/qx/base/paths.h "#pragma once"
  platform/base/src/paths.cpp "#include \"qx/base/paths.h\"|#include <string>"
  platform/paradox/CMakeLists.txt "# module"
  platform/paradox/include/qx/paradox/table.h "#pragma once|#include \"qx/base/paths.h\""
  platform/paradox/src/table.cpp "#include \"qx/paradox/table.h\"|#include \"bytes.h\""
  platform/paradox/src/bytes.h "#pragma once"
  platform/paradox/tests/table_test.cpp "#include \"../src/bytes.h\"|#include \"qx/paradox/table.h\""
  platform/metafile/CMakeLists.txt "# module"
  platform/metafile/include/qx/metafile/reader.h "#pragma once"
  platform/metafile/src/reader.cpp "#include \"qx/metafile/reader.h\""
  db/CMakeLists.txt "# module"
  db/include/qx/db/common.h "#pragma once|#include \"qx/paradox/table.h\""
  db/include/qx/db/testing/def_tables.h "#pragma once|#include \"qx/db/common.h\""
  db/src/common.cpp "#include \"qx/db/common.h\"|#include \"qx/base/paths.h\""
  db/tests/common_test.cpp "#include \"qx/db/testing/def_tables.h\""
  print/CMakeLists.txt "# module"
  print/include/qx/print/report_system.h "#pragma once|#include \"qx/db/common.h\""
  print/include/qx/print/setup_model.h "#pragma once|#include \"qx/db/common.h\""
  print/src/report_system.cpp "#include \"qx/print/report_system.h\"|#include \"qx/print/setup_model.h\""
  print/src/setup_model.cpp "#include \"qx/print/setup_model.h\""
  sketch/CMakeLists.txt "# module"
  sketch/include/qx/sketch/kvdraw.h "#pragma once|#include \"qx/print/report_system.h\""
  sketch/src/kvdraw.cpp "#include \"qx/sketch/kvdraw.h\""
  forms/CMakeLists.txt "# module"
  forms/include/qx/forms/processor.h "#pragma once|#include \"qx/db/common.h\""
  forms/src/processor.cpp "#include \"qx/forms/processor.h\""
  reports/claim/CMakeLists.txt "# module"
  reports/claim/include/qx/reports/claim/notebookprint.h "#pragma once|#include \"qx/sketch/kvdraw.h\""
  reports/claim/src/notebookprint.cpp "#include \"qx/reports/claim/notebookprint.h\""
  reports/claim/widgets/CMakeLists.txt "# module"
  reports/claim/widgets/include/qx/reports/claim/widgets/notebookpanel.h "#pragma once"
  reports/claim/widgets/src/notebookpanel.cpp "#include \"qx/reports/claim/widgets/notebookpanel.h\"|#include \"qx/reports/claim/notebookprint.h\""
  reports/claim/tests/claim_fixture.h "#pragma once|#include \"qx/sketch/kvdraw.h\""
  reports/claim/tests/claim_test.cpp "#include \"claim_fixture.h\""
  reports/estimate/CMakeLists.txt "# module"
  reports/estimate/tests/estimate_test.cpp "#include \"claim_fixture.h\""
  app/CMakeLists.txt "# module"
  app/entry/include/qx/app/entry/claimrun.h "#pragma once|#include \"qx/db/common.h\""
  app/src/entry/claimrun.cpp "#include \"qx/app/entry/claimrun.h\""
  app/gprint/include/qx/app/gprint/gprint.h "#pragma once|#include \"qx/app/entry/claimrun.h\""
  app/src/gprint/gprint.cpp "#include \"qx/app/gprint/gprint.h\"|#include \"qx/forms/processor.h\"|#include \"qx/sketch/kvdraw.h\""
  app/src/main.cpp "#include \"qx/app/gprint/gprint.h\""
  mfsketch/CMakeLists.txt "# module"
  mfsketch/include/mfsketch.h "#pragma once"
  mfsketch/src/converter.cpp "#include \"mfsketch.h\"|#include \"qx/metafile/reader.h\"")

# kind|target|module|include roots|sources|links, as the configure step writes them.
set(clean_targets
  "L|qx_base|platform/base|platform/base/include|platform/base/src/paths.cpp|"
  "L|qx_paradox|platform/paradox|platform/paradox/include|platform/paradox/src/table.cpp|qx_base"
  "E|paradox_tests|platform/paradox||platform/paradox/tests/table_test.cpp|qx_paradox"
  "L|qx_metafile|platform/metafile|platform/metafile/include|platform/metafile/src/reader.cpp|"
  "L|qx_db|db|db/include|db/src/common.cpp|qx_paradox,qx_base"
  "E|db_tests|db||db/tests/common_test.cpp|qx_db"
  "L|qx_print|print|print/include|print/src/report_system.cpp,print/src/setup_model.cpp|qx_db"
  "L|qx_sketch|sketch|sketch/include|sketch/src/kvdraw.cpp|qx_print"
  "L|qx_forms|forms|forms/include|forms/src/processor.cpp|qx_db"
  "L|qx_reports_claim|reports/claim|reports/claim/include|reports/claim/src/notebookprint.cpp|qx_sketch"
  "L|qx_reports_claim_widgets|reports/claim/widgets|reports/claim/widgets/include|reports/claim/widgets/src/notebookpanel.cpp|qx_reports_claim"
  "E|reports_tests|reports/claim||reports/claim/tests/claim_test.cpp,reports/estimate/tests/estimate_test.cpp|qx_sketch"
  "L|qx_app_entry|app|app/entry/include|app/src/entry/claimrun.cpp|qx_db"
  "L|qx_app_gprint|app|app/gprint/include|app/src/gprint/gprint.cpp|qx_app_entry,qx_sketch,qx_forms"
  "E|qxrcmd|app||app/src/main.cpp|qx_app_gprint"
  "L|mfsketch|mfsketch|mfsketch/include|mfsketch/src/converter.cpp|qx_metafile")

# Writes the clean tree, plants FILE path content ... and LIBS old new (a change of the
# targets file), runs the check and expects it to fail naming `expect` (or to pass when
# `expect` is empty).
function(check_case name expect)
  cmake_parse_arguments(A "" "" "FILE;LIBS" ${ARGN})
  file(REMOVE_RECURSE "${tree}")
  set(files ${clean_files} ${A_FILE})
  while(files)
    list(POP_FRONT files path content)
    string(REPLACE "|" "\n" content "${content}")
    file(WRITE "${tree}/${path}" "${content}\n")
  endwhile()
  list(JOIN clean_targets "\n" targets)
  if(A_LIBS)
    list(GET A_LIBS 0 old)
    list(GET A_LIBS 1 new)
    string(FIND "${targets}" "${old}" at)
    if(at EQUAL -1)
      list(APPEND failures "${name}: the test's targets hold no \"${old}\"")
      set(failures ${failures} PARENT_SCOPE)
      return()
    endif()
    string(REPLACE "${old}" "${new}" targets "${targets}")
  endif()
  file(WRITE "${WORK}/targets.txt" "${targets}\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${tree} -DLIBRARIES=${WORK}/targets.txt -P "${CHECK}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expect STREQUAL "")
    if(NOT rc EQUAL 0)
      list(APPEND failures "${name}: the check failed on a clean tree:\n${out}")
    endif()
  elseif(rc EQUAL 0)
    list(APPEND failures "${name}: the check passed")
  else()
    string(FIND "${out}" "${expect}" at)
    if(at EQUAL -1)
      list(APPEND failures "${name}: the check failed without naming ${expect}:\n${out}")
    endif()
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

check_case("clean tree" "")

# Includes, each planted alone.
check_case("relative include out of a library's module" "print/src/relative.cpp: "
  FILE print/src/relative.cpp "#include \"../../app/entry/include/qx/app/entry/claimrun.h\"")
check_case("test including another module's fixture by relative path" "reports/estimate/tests/total_test.cpp: "
  FILE reports/estimate/tests/total_test.cpp "#include \"../../claim/tests/claim_fixture.h\"")
check_case("production code including a testing header" "db/src/defaults.cpp: "
  FILE db/src/defaults.cpp "#include \"qx/db/testing/def_tables.h\"")
check_case("production code in a testing folder" "db/testing/seed.cpp: "
  FILE db/testing/seed.cpp "#include \"qx/db/common.h\""
  LIBS "db/src/common.cpp|" "db/src/common.cpp,db/testing/seed.cpp|")
check_case("sketch including forms (one tier)" "sketch/src/fill.cpp: "
  FILE sketch/src/fill.cpp "#include \"qx/forms/processor.h\"")
check_case("forms header including sketch (one tier)" "forms/include/qx/forms/diagram.h: "
  FILE forms/include/qx/forms/diagram.h "#pragma once|#include \"qx/sketch/kvdraw.h\"")
check_case("platform/base including the table files" "platform/base/src/listing.cpp: "
  FILE platform/base/src/listing.cpp "#include \"qx/paradox/table.h\"")
check_case("platform/metafile including platform/base" "platform/metafile/src/bytes.cpp: "
  FILE platform/metafile/src/bytes.cpp "#include \"qx/base/paths.h\"")
check_case("mfsketch including the system" "mfsketch/src/names.cpp: "
  FILE mfsketch/src/names.cpp "#include \"qx/base/paths.h\"")
check_case("loop inside app/" "app/src/entry/outline.cpp: "
  FILE app/src/entry/outline.cpp "#include \"qx/app/gprint/gprint.h\"")
check_case("upward include" "db/src/printing.cpp: "
  FILE db/src/printing.cpp "#include \"qx/print/setup_model.h\"")
check_case("sources of two pairs including each other" "print/src/setup_model.cpp"
  FILE print/src/setup_model.cpp "#include \"qx/print/setup_model.h\"|#include \"qx/print/report_system.h\"")
check_case("a header including a source's sibling that includes it back" "print/include/qx/print/report_system.h"
  FILE print/include/qx/print/report_system.h "#pragma once|#include \"qx/print/setup_model.h\""
       print/include/qx/print/setup_model.h "#pragma once|#include \"qx/db/common.h\"|struct Setup {}|"
       print/src/setup_model.cpp "#include \"qx/print/setup_model.h\"|#include \"qx/print/report_system.h\"")
check_case("one header path in two include roots" "db/include/qx/paradox/table.h"
  FILE db/include/qx/paradox/table.h "#pragma once")

# Links, each planted alone.
check_case("upward link" "qx_db (db) links qx_print"
  LIBS "|qx_paradox,qx_base" "|qx_paradox,qx_base,qx_print")
check_case("link within one tier" "qx_sketch (sketch) links qx_forms"
  LIBS "sketch/src/kvdraw.cpp|qx_print" "sketch/src/kvdraw.cpp|qx_print,qx_forms")
check_case("a module's own folder linking back into it" "qx_reports_claim (reports/claim): its links come back to it"
  LIBS "notebookprint.cpp|qx_sketch" "notebookprint.cpp|qx_sketch,qx_reports_claim_widgets")
check_case("link loop inside app/" "qx_app_entry (app): its links come back to it"
  LIBS "app/src/entry/claimrun.cpp|qx_db" "app/src/entry/claimrun.cpp|qx_db,qx_app_gprint")
check_case("mfsketch linking the system" "mfsketch (mfsketch) links qx_base"
  LIBS "converter.cpp|qx_metafile" "converter.cpp|qx_metafile,qx_base")
check_case("production linking a test target" "qx_app_gprint (app) links the test target db_tests"
  LIBS "|qx_app_entry,qx_sketch,qx_forms" "|qx_app_entry,qx_sketch,qx_forms,db_tests")

if(NOT KEEP)
  file(REMOVE_RECURSE "${WORK}")
endif()
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "The check passes the clean tree and catches every planted break.")
