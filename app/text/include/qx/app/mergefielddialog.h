#pragma once
// "Select Merge Field": the groups of the catalogue on the left, the chosen group's
// fields on the right; Accept (or a double click on a field) takes the current field.
#include <QDialog>

#include <optional>
#include <vector>

#include "qx/print/mergefields.h"

class QListWidget;
class QPushButton;

namespace qx::app {

using qx::print::MergeFieldCatalogue;
using qx::print::MergeFieldEntry;

class TSelectFieldDlg : public QDialog {
 public:
  explicit TSelectFieldDlg(MergeFieldCatalogue& catalogue, QWidget* parent = nullptr);

  // The field under the cursor of the field list; an empty entry when the list is empty.
  MergeFieldEntry currentField() const;
  QListWidget* groupList() const { return groups_; }
  QListWidget* fieldList() const { return fields_; }
  QPushButton* acceptButton() const { return accept_; }
  QPushButton* cancelButton() const { return cancel_; }

  // The dialog closes through its buttons only (no Escape, no Close).
  void reject() override {}

 private:
  void groupChanged(int row);

  MergeFieldCatalogue& catalogue_;
  std::vector<MergeFieldEntry> entries_;
  QListWidget* groups_ = nullptr;
  QListWidget* fields_ = nullptr;
  QPushButton* accept_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// Makes SelectMergeField show the dialog modally.
void InstallMergeFieldDialog();

}  // namespace qx::app
