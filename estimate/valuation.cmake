# The building valuation engine and its sample reference year.
qx_add_library(qx_valuation INCLUDE valuation/include
  SOURCES src/valuation.cpp src/valuation_lines.cpp src/valuation_cost.cpp src/valuation_reference.cpp
  DEPS qx_estimate qx_db qx_dataset qx_base)

qx_add_test(estimate_tests
  SOURCES tests/valuation_test.cpp tests/valuation_cost_test.cpp
  DEPS qx_valuation qx_testsupport)
