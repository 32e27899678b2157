#include "qx/db/widgets/dlg_message.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "qx/base/ui.h"
#include "qx/db/widgets/message_texts.h"

namespace qx::db::widgets {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }

std::vector<TdlgMessage*>& registry() {
  static std::vector<TdlgMessage*> list;
  return list;
}

// The small flag shown in the banner.
QPixmap flagPicture() {
  QPixmap pm(13, 13);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(Qt::black);
  p.drawLine(2, 1, 2, 12);
  p.fillRect(QRect(3, 1, 8, 6), QColor(220, 0, 0));
  return pm;
}

}  // namespace

TdlgMessage::TdlgMessage(QWidget* parent) : QDialog(parent) {
  static const bool hooked = [] {
    qAddPostRoutine(&TdlgMessage::freeOpenDialogs);
    return true;
  }();
  (void)hooked;
  registry().push_back(this);

  setObjectName("dlgMessage");
  setWindowTitle("dlgMessage");
  resize(780, 550);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  // Flag banner.
  pnlFlag_ = new QFrame(this);
  pnlFlag_->setObjectName("pnlFlag");
  pnlFlag_->setFrameShape(QFrame::StyledPanel);
  pnlFlag_->setFixedHeight(33);
  pnlFlag_->setAutoFillBackground(true);
  {
    QPalette pal = pnlFlag_->palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 202));
    pnlFlag_->setPalette(pal);
  }
  auto* flagRow = new QHBoxLayout(pnlFlag_);
  flagRow->setContentsMargins(8, 0, 8, 0);
  Image1_ = new QLabel(pnlFlag_);
  Image1_->setObjectName("Image1");
  Image1_->setFixedSize(13, 13);
  Image1_->setPixmap(flagPicture());
  lblFlag_ = new QLabel(pnlFlag_);
  lblFlag_->setObjectName("lblFlag");
  flagRow->addWidget(Image1_);
  flagRow->addWidget(lblFlag_, 1);
  pnlFlag_->hide();
  root->addWidget(pnlFlag_);

  // Sender, addressee, subject and the times.
  pnlOpen_ = new QWidget(this);
  pnlOpen_->setObjectName("pnlOpen");
  pnlOpen_->setFixedHeight(61);
  auto* grid = new QGridLayout(pnlOpen_);
  grid->setContentsMargins(8, 2, 8, 2);
  grid->setVerticalSpacing(1);
  grid->addWidget(new QLabel("From:", pnlOpen_), 0, 0);
  grid->addWidget(new QLabel("To:", pnlOpen_), 1, 0);
  grid->addWidget(new QLabel("Subject:", pnlOpen_), 2, 0);
  lblFrom_ = new QLabel(pnlOpen_);
  lblFrom_->setObjectName("lblFrom");
  lblTo_ = new QLabel(pnlOpen_);
  lblTo_->setObjectName("lblTo");
  lblSubject_ = new QLabel(pnlOpen_);
  lblSubject_->setObjectName("lblSubject");
  lblSubject_->hide();
  edtSubject_ = new QLineEdit(pnlOpen_);
  edtSubject_->setObjectName("edtSubject");
  edtSubject_->hide();
  auto* subjectRow = new QHBoxLayout;
  subjectRow->setContentsMargins(0, 0, 0, 0);
  subjectRow->addWidget(lblSubject_);
  subjectRow->addWidget(edtSubject_);
  grid->addWidget(lblFrom_, 0, 1);
  grid->addWidget(lblTo_, 1, 1);
  grid->addLayout(subjectRow, 2, 1);
  lblSent_ = new QLabel(pnlOpen_);
  lblSent_->setObjectName("lblSent");
  lblSent_->setFixedWidth(200);
  lblSent_->hide();
  lblReceived_ = new QLabel(pnlOpen_);
  lblReceived_->setObjectName("lblReceived");
  lblReceived_->setFixedWidth(200);
  lblReceived_->hide();
  grid->addWidget(lblSent_, 0, 2);
  grid->addWidget(lblReceived_, 1, 2);
  grid->setColumnStretch(1, 1);
  root->addWidget(pnlOpen_);

  // The message lines.
  redtMessage_ = new QPlainTextEdit(this);
  redtMessage_->setObjectName("redtMessage");
  redtMessage_->setReadOnly(true);
  redtMessage_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  root->addWidget(redtMessage_, 1);

  // Options and buttons.
  auto* bottom = new QWidget(this);
  bottom->setFixedHeight(33);
  auto* bottomRow = new QHBoxLayout(bottom);
  bottomRow->setContentsMargins(8, 2, 8, 2);
  pnlMessageOptions_ = new QWidget(bottom);
  pnlMessageOptions_->setObjectName("pnlMessageOptions");
  auto* optionsRow = new QHBoxLayout(pnlMessageOptions_);
  optionsRow->setContentsMargins(0, 0, 0, 0);
  ckIsUrgent_ = new QCheckBox("Mark as Urgent", pnlMessageOptions_);
  ckIsUrgent_->setObjectName("ckIsUrgent");
  ckIsFlagged_ = new QCheckBox("Flag Reply By", pnlMessageOptions_);
  ckIsFlagged_->setObjectName("ckIsFlagged");
  mdeReplyBy_ = new QLineEdit(pnlMessageOptions_);
  mdeReplyBy_->setObjectName("mdeReplyBy");
  mdeReplyBy_->setFixedWidth(90);
  optionsRow->addWidget(ckIsUrgent_);
  optionsRow->addWidget(ckIsFlagged_);
  optionsRow->addWidget(mdeReplyBy_);
  bottomRow->addWidget(pnlMessageOptions_);
  bottomRow->addStretch(1);
  btnSave_ = new QPushButton("Save", bottom);
  btnSave_->setObjectName("btnSave");
  btnSave_->setAutoDefault(false);
  btnSave_->hide();
  btnCancel_ = new QPushButton("Cancel", bottom);
  btnCancel_->setObjectName("btnCancel");
  btnCancel_->setAutoDefault(false);
  bottomRow->addWidget(btnSave_);
  bottomRow->addWidget(btnCancel_);
  root->addWidget(bottom);

  connect(ckIsFlagged_, &QCheckBox::clicked, this, [this] { ckIsFlaggedClick(); });
  connect(btnSave_, &QPushButton::clicked, this, [this] { btnSaveClick(); });
  connect(btnCancel_, &QPushButton::clicked, this, [this] { setModalResult(ModalResult::Cancel); });

  ckIsFlaggedClick();  // the date edit starts disabled
  applyMode();
}

TdlgMessage::~TdlgMessage() {
  auto& list = registry();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

const std::vector<TdlgMessage*>& TdlgMessage::openDialogs() { return registry(); }

void TdlgMessage::freeOpenDialogs() {
  // Each dialog takes itself off the list as it goes.
  while (!registry().empty()) delete registry().back();
}

void TdlgMessage::setViewMode(bool on) {
  viewMode_ = on;
  applyMode();
}

void TdlgMessage::applyMode() {
  lblSubject_->setVisible(viewMode_);
  edtSubject_->setVisible(!viewMode_);
  btnSave_->setVisible(!viewMode_);
  ckIsFlagged_->setVisible(!viewMode_);
  mdeReplyBy_->setVisible(!viewMode_);
  pnlFlag_->setVisible(viewMode_ && ckIsFlagged_->isChecked());
}

std::string TdlgMessage::sMessageFrom() const { return s(lblFrom_->text()); }
void TdlgMessage::set_sMessageFrom(const std::string& text) { lblFrom_->setText(q(text)); }
std::string TdlgMessage::sMessageTo() const { return s(lblTo_->text()); }
void TdlgMessage::set_sMessageTo(const std::string& text) { lblTo_->setText(q(text)); }

std::string TdlgMessage::sMessageSubject() const {
  return s(viewMode_ ? lblSubject_->text() : edtSubject_->text());
}
void TdlgMessage::set_sMessageSubject(const std::string& text) {
  if (viewMode_)
    lblSubject_->setText(q(text));
  else
    edtSubject_->setText(q(text));
}

std::vector<std::string> TdlgMessage::slMessage() const {
  std::vector<std::string> lines;
  const QString text = redtMessage_->toPlainText();
  if (text.isEmpty()) return lines;
  for (const QString& line : text.split(u'\n')) lines.push_back(s(line));
  return lines;
}

void TdlgMessage::set_slMessage(const std::vector<std::string>& lines) {
  redtMessage_->clear();
  QStringList all;
  for (const std::string& line : lines) all << q(line);
  redtMessage_->setPlainText(all.join(u'\n'));
}

bool TdlgMessage::bMessageIsUrgent() const { return ckIsUrgent_->isChecked(); }
void TdlgMessage::set_bMessageIsUrgent(bool on) { ckIsUrgent_->setChecked(on); }

bool TdlgMessage::bMessageIsFlagged() const { return ckIsFlagged_->isChecked(); }
void TdlgMessage::set_bMessageIsFlagged(bool on) {
  ckIsFlagged_->setChecked(on);
  if (viewMode_)
    pnlFlag_->setVisible(on);
  else
    ckIsFlaggedClick();
}

void TdlgMessage::ckIsFlaggedClick() {
  const bool on = ckIsFlagged_->isChecked();
  mdeReplyBy_->setEnabled(on);
  const QPalette app = QApplication::palette();
  QPalette pal = mdeReplyBy_->palette();
  const QColor colour = on ? app.color(QPalette::Active, QPalette::Base) : app.color(QPalette::Active, QPalette::Button);
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) pal.setColor(g, QPalette::Base, colour);
  mdeReplyBy_->setPalette(pal);
}

qx::base::DateTime TdlgMessage::dtMessageReplyBy() const { return replyByFromEditText(s(mdeReplyBy_->text())); }

void TdlgMessage::set_dtMessageReplyBy(qx::base::DateTime value) {
  mdeReplyBy_->setText(q(replyByEditText(value)));
  if (viewMode_) lblFlag_->setText(q(replyByFlagText(value)));
}

void TdlgMessage::set_dtMessageSent(qx::base::DateTime value) {
  sent_ = value;
  const auto text = sentLabelText(value);
  if (text) lblSent_->setText(q(*text));
  lblSent_->setVisible(text.has_value());
}

void TdlgMessage::set_dtMessageReceived(qx::base::DateTime value) {
  received_ = value;
  const auto text = receivedLabelText(value);
  if (text) lblReceived_->setText(q(*text));
  lblReceived_->setVisible(text.has_value());
}

void TdlgMessage::btnSaveClick() {
  if (subjectIsBlank(s(edtSubject_->text()))) {
    qx::base::ui().messageBox(qx::base::MsgKind::Plain, kSubjectBlankMessage, qx::base::MsgButtons::OK);
    edtSubject_->setFocus();
    return;
  }
  setModalResult(ModalResult::OK);
}

void TdlgMessage::setModalResult(ModalResult result) {
  modalResult_ = result;
  if (result != ModalResult::None) emit modalResultSet(result);
  if (shownModal_ && result != ModalResult::None) QDialog::done(result == ModalResult::OK ? Accepted : Rejected);
}

int TdlgMessage::exec() {
  modalResult_ = ModalResult::None;
  shownModal_ = true;
  const int r = QDialog::exec();
  shownModal_ = false;
  return r;
}

void TdlgMessage::accept() { setModalResult(ModalResult::OK); }
void TdlgMessage::reject() { setModalResult(ModalResult::Cancel); }

void TdlgMessage::closeEvent(QCloseEvent* event) {
  if (shownModal_) {
    // Closing a modal dialog cancels it.
    if (modalResult_ == ModalResult::None) setModalResult(ModalResult::Cancel);
    event->accept();
    return;
  }
  if (modalResult_ != ModalResult::None) {
    event->ignore();
    return;
  }
  modalResult_ = ModalResult::Cancel;
  emit modalResultSet(modalResult_);
  QDialog::done(Rejected);
  event->accept();
}

}  // namespace qx::db::widgets
