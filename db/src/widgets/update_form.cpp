#include "qx/db/widgets/update_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QTextBlock>
#include <QVBoxLayout>

#include "qx/db/common.h"

namespace qx::db::widgets {

namespace {
constexpr int kMaxMemoLines = 15;
const char* kGreen = "background-color: #008000; color: white;";
}  // namespace

TForm_Update::TForm_Update() : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle("Updating System Files");
  setFont(QFont("MS Sans Serif", 8));
  resize(441, 233);
  auto* layout = new QVBoxLayout(this);
  label1_ = new QLabel("Update / Validation in progress.  Please wait..", this);
  QFont bold = label1_->font();
  bold.setBold(true);
  label1_->setFont(bold);
  animate1_ = new QProgressBar(this);
  animate1_->setRange(0, 0);  // a moving busy indicator
  animate1_->setTextVisible(false);
  panelDir_ = new QLabel(this);
  panelDir_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panelDir_->setStyleSheet(kGreen);
  memoDetails_ = new QPlainTextEdit(this);
  memoDetails_->setReadOnly(true);
  memoDetails_->setStyleSheet(kGreen);
  layout->addWidget(label1_);
  layout->addWidget(animate1_);
  layout->addStretch();
  layout->addWidget(panelDir_);
  layout->addWidget(memoDetails_);
  connect(memoDetails_, &QPlainTextEdit::textChanged, this, [this] { Memo_DetailsChange(); });
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TForm_Update::Memo_DetailsChange() {
  QTextDocument* doc = memoDetails_->document();
  if (doc->blockCount() <= kMaxMemoLines) return;
  QTextCursor cursor(doc->firstBlock());
  cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

void TForm_Update::ShowStep(const std::string& text) {
  panelDir_->setText(QString::fromStdString(text));
  raise();
}

void TForm_Update::ShowWindow() {
  show();
  raise();
  // Painted before the first step's work starts.
  QCoreApplication::processEvents();
}

void TForm_Update::HideWindow() { hide(); }

void TForm_Update::ProcessMessages() { QCoreApplication::processEvents(); }

void TForm_Update::closeEvent(QCloseEvent* event) {
  if (finished_)
    event->accept();
  else
    event->ignore();
}

void TForm_Update::reject() {
  if (finished_) QDialog::reject();
}

}  // namespace qx::db::widgets
