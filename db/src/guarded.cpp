#include "qx/db/guarded.h"

#include <exception>

#include "qx/base/ui.h"
#include "qx/db/common.h"
#include "qx/paradox/dataset.h"

namespace qx::db {

using qx::paradox::Dataset;
using qx::paradox::DataSetState;
using qx::paradox::Table;

std::string MessageText(unsigned id) {
  switch (id) {
    case 999: return "General Database Exception";
    case 2302: return "Diagram:Create:Append TblDiagram";
    case 2303: return "Diagram:Create:Post TblDiagram";
    case 2304: return "Diagram:Create:Edit TblDiagram";
    case 2306: return "Diagram:FormClose:Close Ttbldiagram";
    case 2601: return "Drawing2:TDrawRoot.WriteMain:Edit Table";
    case 2602: return "Drawing2:TDrawRoot.WriteMain:Insert Table";
    case 2603: return "Drawing2:TDrawRoot.WriteMain:Post Table";
    case 2604: return "Drawing2:TDrawLine.Write:Edit Table";
    case 2605: return "Drawing2:TDrawLine.Write:Post Table";
    case 2606: return "Drawing2:TDrawText.Write:Edit Table";
    case 2607: return "Drawing2:TDrawText.Write:Post Table";
    case 4042: return "\nOpen Table Name : ";
    case 4050: return "\nEdit Table Name : ";
    case 4051: return "\nAppend Table Name : ";
    case 4052: return "\nInsert Table Name : ";
    case 4053: return "\nPost Table Name : ";
    case 4054: return "\nClose Table Name : ";
    case 4060: return "Common:RetotalOP";
    case 4061: return "Common:RetotalAddons";
    case 4082: return "Common:ClearLoadedDb";
    case 4083: return "Common:LoadDatabase";
    default: return {};
  }
}

std::string GuardedTableName(const Dataset& dataSet) {
  if (const auto* table = dynamic_cast<const Table*>(&dataSet)) return table->tableName();
  return dataSet.displayName();
}

bool ReportGuardedFailure(std::uint16_t messageId, std::string_view label, std::string_view tableName,
                          std::string_view errorText) {
  SetRebuildMarker();
  std::string text = MessageText(messageId);
  text += label;
  text += tableName;
  text += "\r\n";
  text += errorText;
  qx::base::ui().messageBox(qx::base::MsgKind::Error, text, qx::base::MsgButtons::OK);
  return true;
}

namespace {

bool editing(const Dataset& ds) { return ds.state() == DataSetState::Edit || ds.state() == DataSetState::Insert; }

// Runs the action; exceptions outside the standard hierarchy pass through unchanged.
template <typename Action>
bool guarded(Dataset& ds, std::uint16_t messageId, std::string_view label, Action action) {
  try {
    action();
    return false;
  } catch (const std::exception& e) {
    return ReportGuardedFailure(messageId, label, GuardedTableName(ds), e.what());
  }
}

}  // namespace

bool GuardedOpen(Dataset* ds, std::uint16_t messageId) {
  if (!ds) return true;
  return guarded(*ds, messageId, MessageText(4042), [&] { ds->open(); });
}

bool GuardedEdit(Dataset* ds, std::uint16_t messageId) {
  if (!ds || !ds->active() || editing(*ds)) return false;
  try {
    ds->refresh();
    ds->edit();
    return false;
  } catch (const qx::paradox::DatabaseError&) {
    qx::base::ui().messageBox(qx::base::MsgKind::Information,
                              "Table In Use On The Network, Try Again later: " + GuardedTableName(*ds),
                              qx::base::MsgButtons::OK);
    return true;
  } catch (const std::exception& e) {
    return ReportGuardedFailure(messageId, MessageText(4050), GuardedTableName(*ds), e.what());
  }
}

bool GuardedAppend(Dataset* ds, std::uint16_t messageId) {
  if (!ds || !ds->active()) return false;
  return guarded(*ds, messageId, MessageText(4051), [&] { ds->append(); });
}

bool GuardedInsert(Dataset* ds, std::uint16_t messageId) {
  if (!ds || !ds->active()) return false;
  return guarded(*ds, messageId, MessageText(4052), [&] { ds->insert(); });
}

// Every post and delete of the dataset layer is on disk when it returns, so the
// flush that follows them has nothing left to do.
bool GuardedPost(Dataset* ds, std::uint16_t messageId) {
  if (!ds || !editing(*ds)) return false;
  return guarded(*ds, messageId, MessageText(4053), [&] { ds->post(); });
}

bool GuardedClose(Dataset* ds, std::uint16_t messageId) {
  if (!ds || !ds->active()) return false;
  return guarded(*ds, messageId, MessageText(4054), [&] {
    if (editing(*ds)) ds->post();
    ds->close();
  });
}

bool GuardedSetIndex(Table* table, std::string_view indexName, std::uint16_t messageId) {
  if (!table) return false;
  return guarded(*table, messageId, "Change Index Table Name : ", [&] { table->setIndexName(indexName); });
}

bool GuardedCancel(Dataset* ds, std::uint16_t messageId) {
  if (!ds || !editing(*ds)) return false;
  return guarded(*ds, messageId, "Cancel Table Name : ", [&] { ds->cancel(); });
}

bool GuardedDelete(Dataset* ds, std::uint16_t messageId) {
  if (!ds || !ds->active()) return false;
  return guarded(*ds, messageId, "Delete Table Name : ", [&] { ds->remove(); });
}

}  // namespace qx::db
