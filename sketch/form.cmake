# The diagram form's window, the drawing dialogs and tool palettes and the diagram
# library: models here, thin windows in their own library.
qx_add_library(qx_sketch_form INCLUDE form/include
  SOURCES src/diaglibrary.cpp src/drawdialogs.cpp
  DEPS qx_sketch qx_db qx_dataset qx_base)

qx_add_test(sketch_tests QT SANITIZE
  SOURCES tests/diaglibrary_test.cpp tests/drawdialogs_test.cpp
  DEPS qx_sketch_form qx_sample_datafolder qx_testsupport)

qx_add_library(qx_sketch_form_widgets QT_WIDGETS INCLUDE form_widgets/include
  SOURCES src/widgets/drawpalettes.cpp src/widgets/diaglibrary_form.cpp
          src/widgets/diagram_form.cpp
          # listed so that the moc finds the classes with signals
          form_widgets/include/qx/sketch/widgets/drawpalettes.h
          form_widgets/include/qx/sketch/widgets/diaglibrary_form.h form_widgets/include/qx/sketch/widgets/diagram_form.h
  DEPS qx_sketch_form qx_sketch_calc_widgets qx_sketch qx_base)

qx_add_test(sketch_window_tests QT
  SOURCES tests/widgets/diagram_form_window_test.cpp
  DEPS qx_sketch_form_widgets qx_sample_datafolder qx_metafile_builder qx_testsupport Qt6::Test)
