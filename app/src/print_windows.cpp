#include "qx/app/print_windows.h"

#include <QApplication>
#include <QPointer>
#include <QProgressDialog>
#include <algorithm>
#include <memory>

#include "qx/app/mergefielddialog.h"
#include "qx/app/setup_form.h"
#include "qx/print/report_system.h"
#include "qx/base/ui_qt.h"
#include "qx/report/render_preview.h"

namespace qx::app {

using qx::print::TDBReportSystem;

void InstallPrintWindows() {
  qx::print::ReportWindows windows;
  windows.setupDialog = [](SetupModel& model) {
    TMTSetupForm form(model);
    return form.exec() == QDialog::Accepted;
  };
  windows.preview = [](TDBReportSystem& system, const qx::report::PageList& pages) {
    qx::report::PreviewOptions options;
    options.title = system.PreviewTitle;
    options.allowPrint = system.AllowPrintFromPreview;
    options.print = [&system](const qx::report::PageList& p) { system.PrintPages(p); };
    qx::report::showPreview(pages, std::move(options));
  };
  windows.status = [](TDBReportSystem& system) -> std::function<void(const qx::report::JobProgress&)> {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    // The status window belongs to the window the job was started from and is modal
    // over it while the pages are made: that window takes no click until the job ends
    // (a click there could change what is being printed), and the status window's
    // Cancel is never blocked by it.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner || !owner->isVisible()) owner = QApplication::activeWindow();
    struct Holder {
      QPointer<QProgressDialog> dialog;
      ~Holder() { delete dialog.data(); }
    };
    auto holder = std::make_shared<Holder>();
    holder->dialog = new QProgressDialog(owner);
    QProgressDialog* status = holder->dialog;
    status->setWindowTitle(QString::fromStdString(system.StatusTitle));
    status->setRange(0, 0);
    // The last page written leaves the window up: it goes when the job ends.
    status->setAutoReset(false);
    status->setAutoClose(false);
    status->setMinimumDuration(0);
    status->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    // A box raised during the job opens beside it: the job's progress stays in sight.
    status->setProperty(qx::base::kKeepInSightProperty, true);
    status->show();
    // Painted now, not only when the first page has started.
    QCoreApplication::processEvents();
    return [&system, holder](const qx::report::JobProgress& p) {
      QProgressDialog* status = holder->dialog;
      if (!status) return;
      // A window cancelled already is not shown again.
      if (!status->wasCanceled()) {
        status->setLabelText(QString::fromStdString(p.status));
        // Pages being made have no known end; pages being written count up to theirs.
        if (p.total > 0) {
          if (status->maximum() != p.total) status->setRange(0, p.total);
          status->setValue(std::min(p.page, p.total));
        }
        QCoreApplication::processEvents();
      }
      if (status->wasCanceled()) system.Job.cancel();
    };
  };
  qx::print::SetReportWindows(std::move(windows));
  InstallMergeFieldDialog();
}

}  // namespace qx::app
