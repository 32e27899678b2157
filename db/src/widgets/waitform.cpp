#include "qx/db/widgets/waitform.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

#include "qx/base/ui_qt.h"

namespace qx::db {

namespace {
QFont systemFont() {
  QFont f(QStringLiteral("System"));
  f.setPixelSize(13);
  return f;
}
}  // namespace

TWaitForm::TWaitForm(QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      layout_([font = systemFont()](const std::string& text) {
        return QFontMetrics(font).horizontalAdvance(QString::fromStdString(text));
      }) {
  setObjectName(QStringLiteral("WaitForm"));
  setFont(systemFont());
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Button));
  setPalette(pal);

  gauge1_ = new QProgressBar(this);
  gauge1_->setObjectName(QStringLiteral("Gauge1"));
  gauge1_->setRange(0, 100);
  gauge1_->setValue(0);
  gauge1_->setTextVisible(true);

  panel2_ = new QFrame(this);
  panel2_->setObjectName(QStringLiteral("Panel2"));
  panel2_->setAutoFillBackground(true);
  QPalette panelPal = panel2_->palette();
  panelPal.setColor(QPalette::Window, panelPal.color(QPalette::Active, QPalette::Highlight));
  panelPal.setColor(QPalette::WindowText, panelPal.color(QPalette::Active, QPalette::HighlightedText));
  panel2_->setPalette(panelPal);

  label1_ = new QLabel(panel2_);
  label1_->setObjectName(QStringLiteral("Label1"));
  label1_->move(3, 3);

  setWindowTitle(QString::fromStdString(layout_.caption()));
  applyLayout();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  // Over a job's status window it would take the clicks on Cancel, and then go.
  if (const QWidget* status = qx::base::WindowKeptInSight()) qx::base::PlaceBeside(*this, *status);
  show();  // visible from its creation
}

void TWaitForm::applyLayout() {
  setFixedSize(layout_.clientWidth(), layout_.clientHeight());
  gauge1_->setGeometry(0, 0, layout_.clientWidth(), layout_.barHeight());
  if (layout_.subMessageVisible()) {
    panel2_->setGeometry(0, layout_.barHeight(), layout_.clientWidth(),
                         layout_.clientHeight() - layout_.barHeight());
    label1_->setText(QString::fromStdString(layout_.subMessageText()));
    label1_->adjustSize();
    panel2_->show();
  } else {
    panel2_->hide();
  }
}

void TWaitForm::repaintNow() {
  if (isVisible()) repaint();
}

void TWaitForm::SetCaption(const std::string& text) {
  layout_.setCaption(text);
  setWindowTitle(QString::fromStdString(text));
  applyLayout();
}

void TWaitForm::SetSubMessage(const std::string& text) {
  layout_.setSubMessage(text);
  applyLayout();
  repaintNow();
}

void TWaitForm::SetStep(int step) { layout_.setStep(step); }

void TWaitForm::SetProgress(int current, int total) {
  if (layout_.setProgress(current, total)) {
    gauge1_->setValue(layout_.barPercent());
    gauge1_->repaint();
  }
}

void TWaitForm::Show() {
  show();
  raise();
  // The caller keeps the thread busy until it frees the window: paint now.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TWaitForm::Hide() { hide(); }

std::unique_ptr<WaitProgress> MakeQtWaitWindow() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) return std::make_unique<TWaitForm>();
  return std::make_unique<HeadlessWaitWindow>();
}

}  // namespace qx::db
