# Opening one claim archive for printing: the settings, the data and work folders, the
# archive unpacked and brought up to date, the claim session over its tables and the
# enclosure outline.  Window-free: the program, the print tool and the print-form tests
# all open claims through it.
qx_add_library(qx_claimrun QT INCLUDE claimrun/include
  SOURCES src/claimrun.cpp src/outline.cpp
  DEPS qx_db qx_pricedb qx_estimate qx_dataset qx_base
  PRIVATE_DEPS qx_imaging)
