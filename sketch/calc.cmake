# The area calculator, the linear-measure edit and its calculator, and the INIData
# settings: models here, thin windows in their own library.
qx_add_library(qx_sketch_calc INCLUDE calc/include
  SOURCES src/measure.cpp src/areacalc.cpp src/inidata.cpp
  DEPS qx_sketch qx_db qx_dataset qx_base)

qx_add_library(qx_sketch_calc_widgets QT_WIDGETS INCLUDE calc_widgets/include
  SOURCES src/widgets/measure_edit.cpp src/widgets/calc_dialog.cpp src/widgets/area_window.cpp
          src/widgets/diagram_dialogs.cpp src/widgets/sketchview.cpp
          # listed so that the moc finds the classes with signals
          calc_widgets/include/qx/sketch/widgets/measure_edit.h calc_widgets/include/qx/sketch/widgets/calc_dialog.h
          calc_widgets/include/qx/sketch/widgets/area_window.h calc_widgets/include/qx/sketch/widgets/diagram_dialogs.h
          calc_widgets/include/qx/sketch/widgets/sketchview.h
  DEPS qx_sketch_calc qx_db_widgets qx_db qx_base)

qx_add_test(sketch_tests QT SANITIZE
  SOURCES tests/measure_test.cpp tests/areacalc_test.cpp tests/inidata_test.cpp
  DEPS qx_sketch_calc qx_testsupport)

# The windows are driven as a user would, through Qt's test events.
find_package(Qt6 REQUIRED COMPONENTS Test)
qx_add_test(sketch_window_tests QT
  SOURCES tests/widgets/calc_windows_test.cpp tests/widgets/sketchview_test.cpp
  DEPS qx_sketch_calc_widgets qx_testsupport Qt6::Test)
