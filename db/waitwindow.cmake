# The progress window shown while a long loading step runs: its layout and the
# window-free stand-in; the window itself is in qx_db_widgets, installed at start-up.
qx_add_library(qx_db_waitwindow INCLUDE waitwindow/include
  SOURCES src/waitwindow.cpp
  DEPS qx_base)

qx_add_test(db_window_tests QT SOURCES tests/waitwindow_test.cpp DEPS qx_db_widgets qx_db_waitwindow)
