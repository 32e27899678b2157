#pragma once
// In-memory "FORM.DB" and "FORMITEM.DB" tables for the page-model and fill-in tests.
#include <memory>
#include <string>

#include "qx/db/testing/def_tables.h"
#include "qx/paradox/dataset.h"

namespace qx::forms::testing {

using qx::db::testing::Row;

class FormTables {
 public:
  static constexpr const char* kFolder = "/mem";

  FormTables() {
    items = qx::db::testing::addDefinedTable(tables_, qx::db::DefNamespace::Claim, "FORMITEM.DB");
    forms = qx::db::testing::addDefinedTable(tables_, qx::db::DefNamespace::Claim, "FORM.DB");
    edits = qx::db::testing::addDefinedTable(tables_, qx::db::DefNamespace::Claim, "FORMEDIT.DB");
  }

  // A table of the folder, open on its primary key.
  std::unique_ptr<qx::paradox::Table> open(const char* name) const {
    auto t = std::make_unique<qx::paradox::Table>();
    t->setDatabaseName(kFolder);
    t->setTableName(name);
    t->open();
    return t;
  }

  void add(const char* table, const Row& row) const {
    auto t = open(table);
    t->append();
    qx::db::testing::setFields(*t, row);
    t->post();
  }
  // A "FORMITEM.DB" row of form 1 with the fields given.
  void item(Row row) const {
    row.insert(row.begin(), {"Index", 1});
    add("FORMITEM.DB", row);
  }
  // The page (item 1, 8.5 x 11) and its margin box (item 2, half an inch inside).
  void pageAndMargins(int form = 1) const {
    add("FORMITEM.DB", {{"Index", form}, {"ItemIndex", 1}, {"ItemName", "Page"}, {"ParentIndex", 0}, {"ItemType", 0},
                        {"X1", 0}, {"Y1", 0}, {"X2", 8.5}, {"Y2", 11}});
    add("FORMITEM.DB", {{"Index", form}, {"ItemIndex", 2}, {"ItemName", "Margins"}, {"ParentIndex", 1},
                        {"ItemType", 1}, {"X1", 0.5}, {"Y1", 0.5}, {"X2", 8.0}, {"Y2", 10.5}});
  }

  std::shared_ptr<qx::paradox::MemoryStore> items, forms, edits;

 private:
  qx::paradox::testing::MemoryTables tables_;
};

}  // namespace qx::forms::testing
