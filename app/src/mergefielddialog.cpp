/*
 * Lets the user pick one merge field from a catalogue arranged in groups. A change of the current
 * row in the group list refills the field list together with a parallel vector of entries, so a
 * row number in the field list is also the index into that vector. The choice is read back from
 * that row once the dialog has been accepted. The installer at the end hands the whole exchange to
 * the print code as a callback.
 */
#include "qx/app/mergefielddialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qx::app {

using namespace qx::print;

TSelectFieldDlg::TSelectFieldDlg(MergeFieldCatalogue& catalogue, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint),
      catalogue_(catalogue) {
  setWindowTitle("Select Merge Field");
  setFixedSize(421, 389);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* help = new QPushButton("Help");
  help->setToolTip("Help");
  cancel_ = new QPushButton("Cancel");
  cancel_->setToolTip("Cancel All Changes To Data And Exit");
  accept_ = new QPushButton("Accept");
  accept_->setToolTip("Accept Current Data And Exit");
  accept_->setDefault(true);
  for (QPushButton* b : {help, cancel_, accept_}) {
    b->setFixedSize(48, 35);
    buttons->addWidget(b);
  }
  help->setEnabled(false);  // no help viewer in this program

  groups_ = new QListWidget;
  fields_ = new QListWidget;
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel("Available Field Groups"));
  left->addWidget(groups_);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel("Available Fields"));
  right->addWidget(fields_);
  auto* lists = new QHBoxLayout;
  lists->addLayout(left);
  lists->addLayout(right);
  auto* top = new QVBoxLayout(this);
  top->addLayout(buttons);
  top->addLayout(lists);

  for (const MergeFieldGroup& g : catalogue_.groups()) groups_->addItem(QString::fromStdString(g.name));
  connect(groups_, &QListWidget::currentRowChanged, this, &TSelectFieldDlg::groupChanged);
  connect(fields_, &QListWidget::itemDoubleClicked, this, [this] { done(QDialog::Accepted); });
  connect(accept_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(cancel_, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  // Comes after the connect: this row change is what fills the field list for the first time,
  // through groupChanged.
  if (groups_->count() > 0) groups_->setCurrentRow(0);
  accept_->setFocus();
}

// Both the list and the vector are emptied before the range check, so row -1 (no current group)
// leaves no fields of the former group behind.
void TSelectFieldDlg::groupChanged(int row) {
  fields_->clear();
  entries_.clear();
  if (row < 0 || row >= static_cast<int>(catalogue_.groups().size())) return;
  entries_ = catalogue_.fields(catalogue_.groups()[static_cast<std::size_t>(row)].group);
  for (const MergeFieldEntry& e : entries_) fields_->addItem(QString::fromStdString(e.fieldName));
  if (!entries_.empty()) fields_->setCurrentRow(0);
}

// With no current row, as in a group without fields, the result is a default-made entry.
MergeFieldEntry TSelectFieldDlg::currentField() const {
  const int row = fields_->currentRow();
  if (row < 0 || row >= static_cast<int>(entries_.size())) return {};
  return entries_[static_cast<std::size_t>(row)];
}

// Any ending other than Accepted gives nullopt.
void InstallMergeFieldDialog() {
  SetMergeFieldChooser([](MergeFieldCatalogue& catalogue) -> std::optional<MergeFieldEntry> {
    TSelectFieldDlg dialog(catalogue);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.currentField();
  });
}

}  // namespace qx::app
