# The Global Print Screen's window over the core's model (core/), with the print kinds'
# options panels.
qx_add_library(qx_app_gprint QT_WIDGETS INCLUDE gprint/include
  SOURCES src/gprint/gprint_window.cpp src/gprint/printpanels.cpp gprint/include/qx/app/gprint/gprint_window.h
  DEPS qx_app_core qx_print qx_print_widgets qx_reports_claim_widgets qx_reports_estimate_widgets qx_db_widgets
       qx_base)

find_package(Qt6 REQUIRED COMPONENTS Test)
qx_add_test(app_tests QT
  SOURCES tests/gprint/gprint_model_test.cpp tests/gprint/gprint_window_test.cpp tests/gprint/gprint_print_test.cpp
          tests/gprint/floodaudit_test.cpp tests/gprint/classexport_test.cpp
  DEPS qx_app_gprint qx_app_core qx_claimrun qx_sample_testing qx_testsupport qx_testdisk PkgConfig::LIBZIP
       Qt6::Test)

# The screen on a desktop of real size: while a job runs (with the program's status
# window and clicks through the window system) and its options panels.
qx_add_test(app_gprint_screen_tests QT SANITIZE
  SOURCES tests/gprint/gprint_job_test.cpp tests/gprint/gprint_panels_test.cpp tests/gprint/gprint_options_test.cpp
          tests/gprint/gprint_two_claims_test.cpp
  DEPS qx_app_program qx_app_gprint qx_app_output qx_app_core qx_claimrun qx_sample_testing qx_testsupport PkgConfig::LIBZIP Qt6::Test)

# Every print kind's form stopped in the middle of a job and printed again, and the
# program's screen cancelled by clicks at every phase of a long job.
qx_add_test(app_print_interrupt_tests QT
  SOURCES tests/gprint/print_interrupt_test.cpp tests/gprint/gprint_cancel_test.cpp
  DEPS qx_app_program qx_app_gprint qx_app_core qx_claimrun qx_sample_testing qx_testsupport PkgConfig::LIBZIP Qt6::Test)

# The stored templates of a new data folder against every options panel they recall.
qx_add_test(app_gprint_template_tests QT
  SOURCES tests/gprint/gprint_templates_test.cpp
  DEPS qx_app_program qx_app_gprint qx_app_core qx_claimrun qx_sample_testing qx_testsupport PkgConfig::LIBZIP Qt6::Test)
