# What the print forms call of the front end: the lower library of app/.
qx_add_library(qx_app_base
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/src/emfreplay.cpp
  DEPS qx_report qx_metafile qx_base)

qx_add_test(emfreplay_tests QT
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/emfreplay_test.cpp
  DEPS qx_app_base qx_metafile_builder)
