# The message dialog, the formatted string grid and the progress window: thin widgets
# over testable logic.
qx_add_library(qx_db_widgets QT_WIDGETS INCLUDE widgets/include
  SOURCES src/widgets/drawtext.cpp src/widgets/grid_logic.cpp src/widgets/lumen_string_grid.cpp
          src/widgets/message_texts.cpp src/widgets/dlg_message.cpp src/widgets/wait_anim.cpp
          src/widgets/waitform.cpp
          # listed so that the moc finds the classes with signals
          widgets/include/qx/db/widgets/lumen_string_grid.h widgets/include/qx/db/widgets/dlg_message.h
          widgets/include/qx/db/widgets/wait_anim.h widgets/include/qx/db/widgets/waitform.h
  DEPS qx_base qx_base_widgets qx_db_waitwindow)

qx_add_test(db_window_tests QT
  SOURCES tests/widgets/drawtext_test.cpp tests/widgets/grid_test.cpp
          tests/widgets/message_test.cpp tests/widgets/wait_anim_test.cpp
  DEPS qx_db_widgets)
