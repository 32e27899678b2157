# The base print form: what every print form derives from and the front end drives.
qx_add_library(qx_app_printform QT
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/src/printform.cpp
  DEPS qx_dataset qx_report qx_base)
