/*
 * Keeps integers in a Paradox table, where a group and an item name the row and the number is
 * stored as text. A TIniData first brings the empty table files into its folder and must then be
 * opened; on a closed table, reads give the default and writes give false. The two free functions
 * at the end do the whole round of open, one access and close, and turn a std::exception into that
 * same default or false.
 */
#include "qx/sketch/inidata.h"

#include "qx/base/format.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/paradox/dataset.h"

namespace qx::sketch {

namespace {

using qx::db::kGeneralDbError;

using qx::paradox::abortSilentlyIf;

}  // namespace

TIniData::TIniData(const std::filesystem::path& folder, const std::filesystem::path& dataFolder)
    : table_(std::make_unique<qx::paradox::Table>()) {
  table_->setDatabaseName(folder.string());
  table_->setTableName("INIData.db");
  // Has to run before Open, which needs the table files to be in the folder.
  qx::db::CopyEmptyClaimComponent(dataFolder, folder, "INIData.*");
}

TIniData::~TIniData() {
  try {
    Close();
  } catch (...) {
    // The failure has shown its box; a destructor has nowhere to send it.
  }
}

void TIniData::Open() { abortSilentlyIf(qx::db::GuardedOpen(table_.get(), kGeneralDbError)); }

void TIniData::Close() {
  // Makes Close repeatable: after an explicit one the destructor finds the table inactive and does
  // nothing.
  if (!table_->active()) return;
  abortSilentlyIf(qx::db::GuardedPost(table_.get(), kGeneralDbError));
  abortSilentlyIf(qx::db::GuardedClose(table_.get(), kGeneralDbError));
}

bool TIniData::find(std::string_view group, std::string_view item) {
  // The primary key is Group, Item, Unique: the first two find the row.
  return table_->findKey(
      {qx::paradox::Scalar::ofText(std::string(group)), qx::paradox::Scalar::ofText(std::string(item))});
}

bool TIniData::WriteInteger(std::string_view group, std::string_view item, std::int32_t value) {
  if (!table_->active()) return false;
  bool result = false;
  try {
    if (!find(group, item)) {
      // A new row needs its two key fields before the post; an existing one was found by them, so
      // only Data changes.
      abortSilentlyIf(qx::db::GuardedAppend(table_.get(), kGeneralDbError));
      table_->fieldByName("Group").setAsString(group);
      table_->fieldByName("Item").setAsString(item);
    } else {
      abortSilentlyIf(qx::db::GuardedEdit(table_.get(), kGeneralDbError));
    }
    table_->fieldByName("Data").setAsString(qx::base::IntToStr(value));
    result = true;
  } catch (const std::exception&) {
    result = false;
  }
  abortSilentlyIf(qx::db::GuardedPost(table_.get(), kGeneralDbError));
  return result;
}

std::int32_t TIniData::ReadInteger(std::string_view group, std::string_view item, std::int32_t defaultValue) {
  if (!table_->active()) return defaultValue;
  if (!find(group, item)) return defaultValue;
  // Text that is no integer, such as "abc", gives the default just as a missing row does.
  return qx::base::TryStrToInt(table_->fieldByName("Data").asString()).value_or(defaultValue);
}

bool WriteIniDataInteger(const std::filesystem::path& folder, const std::filesystem::path& dataFolder,
                         std::string_view group, std::string_view item, std::int32_t value) {
  try {
    TIniData ini(folder, dataFolder);
    ini.Open();
    const bool ok = ini.WriteInteger(group, item, value);
    ini.Close();
    return ok;
  } catch (const std::exception&) {
    return false;
  }
}

std::int32_t ReadIniDataInteger(const std::filesystem::path& folder, const std::filesystem::path& dataFolder,
                                std::string_view group, std::string_view item, std::int32_t defaultValue) {
  try {
    TIniData ini(folder, dataFolder);
    ini.Open();
    const std::int32_t v = ini.ReadInteger(group, item, defaultValue);
    // A std::exception here also drops the value just read, and the caller gets the default.
    ini.Close();
    return v;
  } catch (const std::exception&) {
    return defaultValue;
  }
}

}  // namespace qx::sketch
