# The claim form windows: the form processing window and the field editor dialog.
qx_add_library(qx_app_forms QT_WIDGETS INCLUDE forms/include
  SOURCES src/forms/formprocess_window.cpp src/forms/fieldedit_dialog.cpp
  DEPS qx_forms qx_report qx_db qx_base)

qx_add_test(app_forms_tests QT
  SOURCES tests/forms/forms_window_test.cpp
  DEPS qx_app_forms qx_sample_claim qx_testsupport)
