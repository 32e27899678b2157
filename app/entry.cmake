# Program entry: the main window, opening the claim archive and the enclosure outline.
qx_add_library(qx_app_entry QT
  SOURCES src/entry/outline.cpp src/entry/claimrun.cpp src/entry/mainwindow.cpp
          include/qx/app/entry/mainwindow.h
  DEPS qx_db qx_db_update qx_pricedb qx_dataset qx_base
  PRIVATE_DEPS qx_imaging)

add_executable(qxrcmd src/main.cpp)
target_link_libraries(qxrcmd PRIVATE qx_app_gprint qx_app_output qx_app_entry qx_base_widgets)
qx_use_qt(qxrcmd)

qx_add_test(app_entry_tests QT SANITIZE
  SOURCES tests/entry/claimrun_test.cpp tests/entry/outline_test.cpp tests/entry/runlock_test.cpp
  DEPS qx_app_entry qx_tool_sample_testing qx_testsupport PkgConfig::LIBZIP)

qx_add_benchmark(app_entry_bench SOURCES bench/entry_bench.cpp DEPS qx_app_entry qx_tool_sample qx_tool_datafolder)
