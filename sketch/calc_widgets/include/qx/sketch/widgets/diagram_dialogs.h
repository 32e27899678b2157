#pragma once
// The two small dialogs the diagram form opens on its row (held in edit): the notes
// ("Comments for Diagram") and the compass heading.
#include <QDialog>

class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace qx::paradox {
class Dataset;
}

namespace qx::sketch::widgets {

// Done posts the comment, Cancel gives the old one back; the row stays in edit.
class TMTCom1 : public QDialog {
  Q_OBJECT

 public:
  explicit TMTCom1(qx::paradox::Dataset& diagram, QWidget* parent = nullptr);

  QPlainTextEdit* DBMemo1 = nullptr;
  QPushButton* DoneButton = nullptr;
  QPushButton* CancelButton = nullptr;

  void done(int result) override;

 private:
  qx::paradox::Dataset& row_;
  bool closing_ = false;
};

// Selecting a heading writes it into the row; nothing is posted here.
class TForm_MTOrient : public QDialog {
  Q_OBJECT

 public:
  explicit TForm_MTOrient(qx::paradox::Dataset& diagram, QWidget* parent = nullptr);

  QListWidget* DBListBox1 = nullptr;
  QPushButton* OKButton = nullptr;

 private:
  qx::paradox::Dataset& row_;
};

// Modal showings for the diagram form; a guarded failure has shown its box.
void ShowCommentsDialog(qx::paradox::Dataset& diagram, QWidget* parent = nullptr);
void ShowCompassDialog(qx::paradox::Dataset& diagram, QWidget* parent = nullptr);

}  // namespace qx::sketch::widgets
