#pragma once
// Field values of the current row by name; a field the table lacks reads as empty, 0
// or false (older claim tables may lack the later fields).  A number or date no page
// can show is refused in words naming its table, field and row.
#include <memory>
#include <string>
#include <string_view>

#include "qx/db/guarded.h"
#include "qx/db/printable.h"
#include "qx/paradox/dataset.h"

namespace qx::reports::estimate::detail {

inline std::string text(qx::paradox::Table& t, std::string_view field) {
  auto f = t.findField(field);
  if (!f) return {};
  qx::db::CheckPrintable(t, *f);
  return f->asString();
}
inline double num(qx::paradox::Table& t, std::string_view field) {
  auto f = t.findField(field);
  return f ? qx::db::PrintableFloat(t, *f) : 0.0;
}
inline bool flag(qx::paradox::Table& t, std::string_view field) {
  auto f = t.findField(field);
  return f && f->asBoolean();
}

using qx::paradox::abortSilentlyIf;

// A table of a folder, not yet opened.
inline std::unique_ptr<qx::paradox::Table> folderTable(const std::string& folder, std::string_view name) {
  auto t = std::make_unique<qx::paradox::Table>();
  t->setDatabaseName(folder);
  t->setTableName(std::string(name));
  return t;
}

// A claim table held for the time of a routine: opened and closed through the guarded
// operations, and closed on every way out (a failing close after a failure is not
// reported twice).
class ClaimTable {
 public:
  ClaimTable(const std::string& folder, std::string_view name) : t_(folderTable(folder, name)) {}
  ~ClaimTable() {
    if (!t_->active()) return;
    try {
      (void)qx::db::GuardedClose(t_.get(), qx::db::kGeneralDbError);
    } catch (...) {
    }
  }
  ClaimTable(const ClaimTable&) = delete;
  ClaimTable& operator=(const ClaimTable&) = delete;

  void open() { abortSilentlyIf(qx::db::GuardedOpen(t_.get(), qx::db::kGeneralDbError)); }
  // False when the claim has no such table.
  bool openIfExists() {
    if (!t_->exists()) return false;
    open();
    return true;
  }
  void close() { abortSilentlyIf(qx::db::GuardedClose(t_.get(), qx::db::kGeneralDbError)); }
  qx::paradox::Table* get() { return t_.get(); }
  qx::paradox::Table* operator->() { return t_.get(); }
  qx::paradox::Table& operator*() { return *t_; }

 private:
  std::unique_ptr<qx::paradox::Table> t_;
};

}  // namespace qx::reports::estimate::detail
