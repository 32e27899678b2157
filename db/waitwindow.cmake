# The progress window shown while a long loading step runs.
qx_add_library(qx_db_waitwindow QT
  SOURCES src/waitwindow.cpp src/waitform.cpp include/qx/db/waitform.h
  DEPS qx_base)

qx_add_test(db_window_tests QT SOURCES tests/waitwindow_test.cpp DEPS qx_db_waitwindow)
