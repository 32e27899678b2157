# Merge fields, the page-header template and the standard report header block.
qx_add_library(qx_app_text QT
  SOURCES src/mergefields.cpp src/mergecatalogue.cpp src/reportheader.cpp src/headertemplate.cpp
          src/mergefielddialog.cpp src/richtextdoc.cpp src/headereditor.cpp
  DEPS qx_richtext qx_richtext_paint qx_report qx_db qx_dataset qx_app_output
  PRIVATE_DEPS qx_estimate qx_metafile qx_base)

qx_add_test(app_merge_tests QT
  SOURCES tests/merge_fields_test.cpp tests/merge_report_header_test.cpp tests/merge_header_test.cpp
          tests/richtextdoc_test.cpp tests/header_editor_test.cpp
  DEPS qx_app_text qx_db qx_dataset qx_estimate qx_metafile_builder)
