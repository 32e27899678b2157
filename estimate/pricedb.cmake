# Price databases: the registry of cost databases and price lists, and the cost-database
# loader with unit pricing.
qx_add_library(qx_pricedb INCLUDE pricedb/include
  SOURCES src/registry.cpp src/costdb.cpp src/sampleprices.cpp
  DEPS qx_db qx_db_waitwindow qx_dataset qx_base)

qx_add_test(estimate_tests SANITIZE
  SOURCES tests/registry_test.cpp tests/costdb_test.cpp
  DEPS qx_pricedb qx_testsupport)

qx_add_benchmark(pricedb_bench SOURCES bench/costdb_bench.cpp DEPS qx_pricedb qx_testsupport)
