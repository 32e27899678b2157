#include "qx/app/window_hooks.h"

#include <QLocale>

#include "qx/app/forms/fieldedit_dialog.h"
#include "qx/app/pageprop_dialog.h"
#include "qx/app/print_windows.h"
#include "qx/db/waitwindow.h"
#include "qx/db/widgets/wait_anim.h"
#include "qx/db/widgets/waitform.h"
#include "qx/estimate/estimate.h"
#include "qx/print/mergefields.h"
#include "qx/print/report_system.h"

namespace qx::app {
namespace {

// The estimate totaller's wait: the wait animation with the copy-file animation,
// closed when the totals are built.
class WaitAnimIndicator : public qx::estimate::WaitIndicator {
 public:
  void Show(const std::string& text) override {
    Close();
    form_ = qx::db::widgets::ShowWaitAnim(text, qx::db::widgets::TCommonAVI::aviCopyFile);
  }
  void Close() override {
    qx::db::widgets::CloseWaitAnim(form_);
    form_ = nullptr;
  }

 private:
  qx::db::widgets::TForm_WaitAnim* form_ = nullptr;
};

}  // namespace

void InstallWindowHooks() {
  // The windows' number fields read and show numbers in the program's own United States
  // profile, as its pages print them, whatever the user's locale.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  InstallPrintWindows();
  InstallReportPagePropertiesDialog();
  static WaitAnimIndicator wait;
  qx::estimate::SetWaitIndicator(&wait);
  InstallFieldEditDialog();
  qx::db::SetWaitWindowFactory(qx::db::MakeQtWaitWindow);
}

}  // namespace qx::app
