# The program's wiring: what it installs at start-up and the Global Print Screen it
# shows, shared by its main and the tests that drive the screen as a user does.
qx_add_library(qx_app_program QT_WIDGETS INCLUDE program/include
  SOURCES src/program.cpp program/include/qx/app/program.h
  DEPS qx_app_gprint
  PRIVATE_DEPS qx_app_output qx_print qx_report_printer)
