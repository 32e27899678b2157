#include "qx/app/entry/mainwindow.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "qx/base/ui.h"
#include "qx/db/widgets/update_form.h"

namespace qx::app {

ClaimOpenSteps ProgramClaimOpenSteps() {
  return qx::claimrun::DefaultClaimOpenSteps([] { return std::make_unique<qx::db::widgets::TForm_Update>(); });
}

TCmdLineQXRPrinter::TCmdLineQXRPrinter(std::vector<std::string> parameters, std::filesystem::path iniPath,
                                       ClaimOpenSteps steps, QWidget* parent)
    : QWidget(parent), parameters_(std::move(parameters)), run_(std::move(iniPath), std::move(steps)) {
  setWindowTitle(QString::fromUtf8(kMainWindowTitle));
  resize(320, 120);
  // Centred: the boxes of the opening (a second copy, a missing archive) open over it.
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  Button1 = new QPushButton(this);
  Button1->setVisible(false);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

TCmdLineQXRPrinter::~TCmdLineQXRPrinter() = default;

void TCmdLineQXRPrinter::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void TCmdLineQXRPrinter::FormShow() {
  if (run_.session().ArchiveFileName.empty() && !parameters_.empty())
    run_.session().ArchiveFileName = parameters_.front();
  if (run_.session().ArchiveFileName.empty()) {
    qx::base::FileDialogOptions options;  // no filter, no title
    auto chosen = qx::base::ui().openFile(options);
    if (!chosen) {
      closeLater();
      return;
    }
    run_.session().ArchiveFileName = chosen->string();
  }
  Button1Click();
}

void TCmdLineQXRPrinter::Button1Click() {
  exitCode_ = run_.Run(run_.session().ArchiveFileName, printScreen) ? 0 : 1;
  closeLater();
}

void TCmdLineQXRPrinter::closeLater() {
  // The run happens inside the show event; the window goes once the event is done.
  QTimer::singleShot(0, this, [this] {
    close();
    QCoreApplication::exit(exitCode_);
  });
}

}  // namespace qx::app
