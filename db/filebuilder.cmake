# Tables made from the definitions as real files, through the Paradox writer.
qx_add_library(qx_db_filebuilder SOURCES src/filebuilder.cpp DEPS qx_db qx_paradox)

qx_add_test(db_filebuilder_tests SOURCES tests/filebuilder_test.cpp DEPS qx_db_filebuilder qx_testsupport)
