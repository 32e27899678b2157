# Program entry: the main window over the claim run (estimate/claimrun.cmake).
qx_add_library(qx_app_entry QT_WIDGETS INCLUDE entry/include
  SOURCES src/entry/mainwindow.cpp entry/include/qx/app/entry/mainwindow.h
  DEPS qx_claimrun qx_base
  PRIVATE_DEPS qx_db_update)

add_executable(qxrcmd src/main.cpp)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(qxrcmd PRIVATE qx_app_program qx_app_entry qx_base_widgets PkgConfig::XCB)
qx_use_qt_widgets(qxrcmd)

# The claim opening and the run lock, also as an unprivileged account.
qx_add_test(app_entry_tests QT SANITIZE AS_USER
  SOURCES tests/entry/claimrun_test.cpp tests/entry/outline_test.cpp tests/entry/runlock_test.cpp
  DEPS qx_app_entry qx_claimrun qx_sample_testing qx_testsupport PkgConfig::LIBZIP)

qx_add_benchmark(app_entry_bench SOURCES bench/entry_bench.cpp DEPS qx_claimrun qx_sample_claim qx_sample_datafolder)
# Photo sheets of many large photos against a plain Qt program (bench/photo_sheets.sh).
if(QX_BENCHMARKS)
  add_executable(photo_sheets_bench bench/photo_sheets.cpp)
  target_link_libraries(photo_sheets_bench PRIVATE qx_claimrun qx_reports_claim qx_sample_claim qx_sample_datafolder)
  qx_use_qt(photo_sheets_bench)
  add_executable(photo_anchor_bench bench/photo_anchor.cpp)
  target_link_libraries(photo_anchor_bench PRIVATE Qt6::Gui)
  # Scanned documents of 100-megapixel pages against opening the same claim.
  add_executable(scanned_docs_bench bench/scanned_docs.cpp)
  target_link_libraries(scanned_docs_bench PRIVATE qx_claimrun qx_reports_claim qx_sample_claim qx_sample_datafolder TIFF::TIFF)
  qx_use_qt(scanned_docs_bench)
endif()

# The program's start-up refusals, run as the user meets them.
add_test(NAME qxrcmd_startup_failures
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/entry/startup_failures.sh $<TARGET_FILE:qxrcmd>)
set_tests_properties(qxrcmd_startup_failures PROPERTIES LABELS "app;as-user" TIMEOUT 120
  PASS_REGULAR_EXPRESSION "qxrcmd-startup-ok")
