#pragma once
// A data folder with the two claim templates the calculator windows copy ("roofs" and
// "INIData") and a claim folder with a diagram table, for the calculator tests.
#include <filesystem>

#include "qx/db/common.h"
#include "qx/db/tablebuilder.h"
#include "qx/paradox/dataset.h"
#include "qx/test/support.h"

namespace qx::sketch::testing {

class CalcFolders {
 public:
  CalcFolders() {
    std::filesystem::create_directories(data() / "EMPTY");
    std::filesystem::create_directories(claim());
    qx::db::MakeEmptyTable(data() / "EMPTY", "ROOFS.DB", true);
    qx::db::MakeEmptyTable(data() / "EMPTY", "INIDATA.DB", true);
    qx::db::MakeEmptyTable(claim(), "DIAGS.DB", true);
  }
  std::filesystem::path data() const { return dir_.path() / "data"; }
  std::filesystem::path claim() const { return data() / "claim.qxe"; }

  // A diagram row in edit: FontSize "3", FontColor "2", waste 0, as a new diagram is.
  void openDiagram(qx::paradox::Table& t, int id = 5) {
    t.setDatabaseName(claim().string());
    t.setTableName("DIAGS.DB");
    t.open();
    if (!t.findKey({qx::paradox::Scalar::ofNumber(id)})) {
      t.append();
      t.fieldByName("UniqueTransaction").setAsInteger(id);
      t.fieldByName("Scale").setAsInteger(-6969);
      t.fieldByName("FontSize").setAsString("3");
      t.fieldByName("FontColor").setAsString("2");
      t.fieldByName("Waste").setAsFloat(0);
      t.post();
    }
    t.edit();
  }

 private:
  qx::test::TempDir dir_;
};

}  // namespace qx::sketch::testing
