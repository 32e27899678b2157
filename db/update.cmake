# The update pass on its progress window; the pass itself is in qx_db.
qx_add_library(qx_db_update QT_WIDGETS INCLUDE update/include
  SOURCES src/widgets/update_form.cpp update/include/qx/db/widgets/update_form.h
  DEPS qx_db qx_base)

qx_add_test(db_tests
  SOURCES tests/update_fixture.h tests/update_restructure_test.cpp tests/update_pass_test.cpp
          tests/update_salestax_test.cpp tests/update_chain_test.cpp tests/update_full_test.cpp
  DEPS qx_db qx_testsupport)

qx_add_test(db_window_tests QT SOURCES tests/update_window_test.cpp DEPS qx_db_update qx_testsupport)

# The pass over a claim folder with one file changed.
qx_add_fuzzer(update_pass_fuzz SOURCES fuzz/update_fuzz.cpp DEPS qx_db qx_testsupport
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/seeds/update)
