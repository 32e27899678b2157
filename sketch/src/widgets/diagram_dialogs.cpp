/*
 * Two modal dialogs that edit one field each of a diagram's table row, its comment and its compass
 * heading. Both write into the row while the user types or picks, so the row must already accept
 * field changes when a dialog opens. Closing the comment dialog passes on whether it was accepted,
 * while the heading dialog has nothing left to store on close.
 */
#include "qx/sketch/widgets/diagram_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "qx/base/ui.h"
#include "qx/paradox/dataset.h"
#include "qx/sketch/areacalc.h"

namespace qx::sketch::widgets {

namespace {

// An exception with an empty text ends here without a message.
void report(const std::exception& e) {
  if (*e.what()) qx::base::ui().showError(e.what());
}

}  // namespace

TMTCom1::TMTCom1(qx::paradox::Dataset& diagram, QWidget* parent) : QDialog(parent), row_(diagram) {
  setWindowTitle("Comments for Diagram");
  setWindowFlag(Qt::WindowCloseButtonHint, false);
  auto* layout = new QVBoxLayout(this);
  DBMemo1 = new QPlainTextEdit(this);
  // Memo lines end with CR LF in the table.
  DBMemo1->setPlainText(QString::fromStdString(row_.fieldByName("Comment").asString()).replace("\r\n", "\n"));
  layout->addWidget(DBMemo1, 1);
  auto* buttons = new QHBoxLayout;
  DoneButton = new QPushButton("Done", this);
  DoneButton->setToolTip("Accept Edit and Close Dialog");
  CancelButton = new QPushButton("Cancel", this);
  CancelButton->setToolTip("Cancel Edit and Close Dialog");
  // "Cancel" at a third of the width, "Done" at two thirds.
  buttons->addStretch(1);
  buttons->addWidget(CancelButton);
  buttons->addStretch(1);
  buttons->addWidget(DoneButton);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  resize(330, 247);
  connect(DoneButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  const int startLength = static_cast<int>(DBMemo1->toPlainText().size());
  connect(DBMemo1, &QPlainTextEdit::textChanged, this, [this, startLength] {
    QString text = DBMemo1->toPlainText();
    // Typing stops at the limit; a longer note already stored is kept as it is.
    const int limit = std::max(static_cast<int>(kCommentMaxLength), startLength);
    if (text.size() > limit) {
      text.truncate(limit);
      // setPlainText would fire textChanged and enter this handler again. It also puts the cursor
      // at the start, hence the move to the end.
      const QSignalBlocker block(DBMemo1);
      DBMemo1->setPlainText(text);
      DBMemo1->moveCursor(QTextCursor::End);
    }
    try {
      row_.fieldByName("Comment").setAsString(text.replace("\n", "\r\n").toStdString());
    } catch (const std::exception& e) {
      report(e);
    }
  });
  DBMemo1->setFocus();
}

// Done, Cancel and Esc all arrive here. closing_ is set before the call, so a second done() while
// it runs cannot close the row twice, and the window still closes when the call throws a standard
// exception.
void TMTCom1::done(int result) {
  if (!closing_) {
    closing_ = true;
    try {
      CloseCommentsDialog(row_, result == QDialog::Accepted);
    } catch (const std::exception& e) {
      report(e);
    }
  }
  QDialog::done(result);
}

TForm_MTOrient::TForm_MTOrient(qx::paradox::Dataset& diagram, QWidget* parent) : QDialog(parent), row_(diagram) {
  setWindowTitle("Compass Heading");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Select Compass Heading", this));
  DBListBox1 = new QListWidget(this);
  for (const char* h : kCompassHeadings) DBListBox1->addItem(h);
  // Set before the signal is connected, so showing the stored heading does not write it back.
  DBListBox1->setCurrentRow(CompassIndex(row_));
  layout->addWidget(DBListBox1, 1);
  OKButton = new QPushButton("OK", this);
  layout->addWidget(OKButton, 0, Qt::AlignHCenter);
  // Each change of the selected line is stored at once, so leaving without OK keeps it too.
  connect(DBListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
    try {
      SetCompassHeading(row_, row);
    } catch (const std::exception& e) {
      report(e);
    }
  });
  connect(DBListBox1, &QListWidget::itemDoubleClicked, this, [this] {
    OKButton->setFocus();
    accept();
  });
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void ShowCommentsDialog(qx::paradox::Dataset& diagram, QWidget* parent) {
  TMTCom1 dialog(diagram, parent);
  dialog.exec();
}

void ShowCompassDialog(qx::paradox::Dataset& diagram, QWidget* parent) {
  TForm_MTOrient dialog(diagram, parent);
  dialog.exec();
}

}  // namespace qx::sketch::widgets
