# The page-header template editor and the merge-field dialog.
qx_add_library(qx_app_text QT_WIDGETS INCLUDE text/include
  SOURCES src/mergefielddialog.cpp src/richtextdoc.cpp src/headereditor.cpp
  DEPS qx_print qx_richtext qx_richtext_paint qx_report qx_db qx_dataset
  PRIVATE_DEPS qx_metafile qx_base)

qx_add_test(app_tests QT
  SOURCES tests/merge_header_test.cpp tests/richtextdoc_test.cpp tests/header_editor_test.cpp
  DEPS qx_app_text qx_app_output qx_db qx_dataset qx_estimate qx_metafile_builder)
