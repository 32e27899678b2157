#include "qx/db/widgets/wait_anim.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
#include <memory>
#include <string>

#include "qx/base/ui_qt.h"

namespace qx::db::widgets {

TForm_WaitAnim::TForm_WaitAnim() : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(QStringLiteral("Please wait"));
  setFixedSize(305, 81);
  animate_ = new QProgressBar(this);
  animate_->setObjectName(QStringLiteral("Animate1"));
  animate_->setTextVisible(false);
  animate_->setRange(0, 1);  // inactive until started
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(animate_);
}

TForm_WaitAnim::~TForm_WaitAnim() = default;

TForm_WaitAnim* ShowWaitAnim(std::string_view message, TCommonAVI animation) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  std::unique_ptr<TForm_WaitAnim> form;
  try {
    form = std::make_unique<TForm_WaitAnim>();
    form->setWindowTitle(QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())));
    form->setCommonAVI(animation);
    form->Animate1()->setRange(0, 0);  // a range of nothing makes the bar a busy indicator
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      form->move(area.center() - QPoint(form->width() / 2, form->height() / 2));
    }
    // Over a job's status window it would take the clicks on Cancel, and then go.
    if (const QWidget* status = qx::base::WindowKeptInSight()) qx::base::PlaceBeside(*form, *status);
    form->show();
    form->raise();
    return form.release();
  } catch (...) {
    return nullptr;
  }
}

void CloseWaitAnim(TForm_WaitAnim* form) {
  if (!form) return;
  form->hide();
  delete form;
}

void RemoveSystemMenuClose(QWidget* window) {
  if (!window) return;
  const bool visible = window->isVisible();
  Qt::WindowFlags flags = window->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  flags &= ~Qt::WindowCloseButtonHint;
  window->setWindowFlags(flags);
  // Changing the flags hides a shown window; put it back as it was.
  if (visible) window->show();
}

}  // namespace qx::db::widgets
