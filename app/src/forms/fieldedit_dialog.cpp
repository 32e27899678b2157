#include "qx/app/forms/fieldedit_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "qx/db/helpers.h"

namespace qx::app {

using qx::forms::TFormFieldEditor;
using Page = TFormFieldEditor::Page;

TFormFieldEditDlg::TFormFieldEditDlg(TFormFieldEditor& editor, QWidget* parent) : QDialog(parent), editor_(editor) {
  setWindowTitle("Edit Field Data");
  auto* layout = new QVBoxLayout(this);

  auto* panel = new QHBoxLayout;
  OKBtn = new QPushButton("OK", this);
  OKBtn->setToolTip("Accept Edit Field Data");
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setToolTip("Cancel Edit");
  HelpBtn = new QPushButton("Help", this);
  HelpBtn->setToolTip("Help On Edit Field Data");
  for (QPushButton* b : {OKBtn, CancelBtn, HelpBtn}) {
    b->setAutoDefault(false);
    panel->addWidget(b);
  }
  panel->addStretch();
  layout->addLayout(panel);

  Notebook1 = new QStackedWidget(this);
  layout->addWidget(Notebook1, 1);

  auto* single = new QWidget;
  auto* singleLayout = new QVBoxLayout(single);
  Label1 = new QLabel(single);
  DBMemo1 = new QPlainTextEdit(single);
  singleLayout->addWidget(Label1);
  singleLayout->addWidget(DBMemo1, 1);

  auto* multiple = new QWidget;
  auto* multipleLayout = new QVBoxLayout(multiple);
  wwDBGrid1 = new QTableWidget(0, 2, multiple);
  wwDBGrid1->setHorizontalHeaderLabels({"Sub Field", "Text"});
  wwDBGrid1->horizontalHeader()->setStretchLastSection(true);
  wwDBGrid1->verticalHeader()->hide();
  multipleLayout->addWidget(wwDBGrid1);

  auto* money = new QWidget;
  auto* moneyLayout = new QVBoxLayout(money);
  Label2 = new QLabel(money);
  MoneyDBEdit = new QLineEdit(money);
  moneyLayout->addWidget(Label2);
  moneyLayout->addWidget(MoneyDBEdit);
  moneyLayout->addStretch();

  Notebook1->addWidget(single);
  Notebook1->addWidget(multiple);
  Notebook1->addWidget(money);

  switch (editor_.page()) {
    case Page::Money:
      Notebook1->setCurrentWidget(money);
      Label2->setText(QString::fromStdString(editor_.Name()));
      MoneyDBEdit->setText(QString::fromStdString(editor_.MoneyText()));
      resize(270, 110);
      break;
    case Page::Multiple: {
      Notebook1->setCurrentWidget(multiple);
      const auto& rows = editor_.Rows();
      wwDBGrid1->setRowCount(static_cast<int>(rows.size()));
      for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* name = new QTableWidgetItem(QString::fromStdString(rows[i].Name));
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        wwDBGrid1->setItem(static_cast<int>(i), 0, name);
        wwDBGrid1->setItem(static_cast<int>(i), 1, new QTableWidgetItem(QString::fromStdString(rows[i].Text)));
      }
      resize(599, 347);
      break;
    }
    case Page::Single:
      Notebook1->setCurrentWidget(single);
      Label1->setText(QString::fromStdString(editor_.Name()));
      DBMemo1->setPlainText(QString::fromStdString(editor_.SingleText()).replace("\r\n", "\n"));
      resize(599, 347);
      break;
    case Page::None:
      resize(599, 347);
      break;
  }
  // Only the user's own typing counts as an edit.
  // Memo lines end with CR LF in the tables.
  connect(DBMemo1, &QPlainTextEdit::textChanged, [this] {
    editor_.SetSingleText(DBMemo1->toPlainText().replace("\n", "\r\n").toStdString());
  });
  connect(wwDBGrid1, &QTableWidget::itemChanged, [this](QTableWidgetItem* item) {
    if (item->column() == 1) editor_.SetRowText(static_cast<std::size_t>(item->row()), item->text().toStdString());
  });
  connect(OKBtn, &QPushButton::clicked, this, [this] { okClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [this] { helpClick(); });
}

void TFormFieldEditDlg::okClick() {
  if (editor_.page() == Page::Money) editor_.SetMoneyText(MoneyDBEdit->text().toStdString());
  accept();
}

void TFormFieldEditDlg::helpClick() { showHelp(qx::db::GetHelpTopic(editor_.DataFolder, "Editing Info On A Form")); }

void InstallFieldEditDialog() {
  qx::forms::SetFieldEditDialog([](TFormFieldEditor& editor) {
    TFormFieldEditDlg dialog(editor);
    return dialog.exec() == QDialog::Accepted;
  });
}

}  // namespace qx::app
