#include "qx/app/print_windows.h"

#include <QApplication>
#include <QProgressDialog>
#include <memory>

#include "qx/app/mergefielddialog.h"
#include "qx/app/setup_form.h"
#include "qx/print/report_system.h"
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
    // The status window stays responsive while the pages are made; its Cancel ends the job.
    auto status = std::make_shared<QProgressDialog>();
    status->setWindowTitle(QString::fromStdString(system.StatusTitle));
    status->setRange(0, 0);
    status->setMinimumDuration(0);
    status->setWindowModality(Qt::NonModal);
    status->show();
    // Painted now, not only when the first page has started.
    QCoreApplication::processEvents();
    return [&system, status](const qx::report::JobProgress& p) {
      status->setLabelText(QString::fromStdString(p.status));
      QCoreApplication::processEvents();
      if (status->wasCanceled()) system.Job.cancel();
    };
  };
  qx::print::SetReportWindows(std::move(windows));
  InstallMergeFieldDialog();
}

}  // namespace qx::app
