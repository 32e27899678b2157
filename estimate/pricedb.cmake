# Price databases: the registry of cost databases and price lists, and the cost-database
# loader with unit pricing.
qx_add_library(qx_pricedb
  SOURCES src/registry.cpp
  DEPS qx_db qx_dataset qx_base)

qx_add_test(pricedb_tests
  SOURCES tests/registry_test.cpp
  DEPS qx_pricedb qx_testsupport)
