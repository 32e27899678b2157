#pragma once
// The program's main window: small, with nothing visible in it.  When it is shown it
// takes the claim archive (command line, else the open dialog), runs the whole print
// run and closes, which ends the program.
#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "qx/claimrun/claimrun.h"

class QPushButton;

namespace qx::app {

using qx::claimrun::ClaimOpenSteps;
using qx::claimrun::ClaimOutlineTree;
using qx::claimrun::ClaimRun;

// The program's claim opening: the Update pass on its progress window.
ClaimOpenSteps ProgramClaimOpenSteps();

inline constexpr const char* kMainWindowTitle = "Command Line Claim Printer - V1.0";

class TCmdLineQXRPrinter : public QWidget {
  Q_OBJECT

 public:
  // parameters: the command-line parameters after the program name.
  explicit TCmdLineQXRPrinter(std::vector<std::string> parameters,
                              std::filesystem::path iniPath = qx::claimrun::DefaultPrinterIniPath(),
                              ClaimOpenSteps steps = ProgramClaimOpenSteps(), QWidget* parent = nullptr);
  ~TCmdLineQXRPrinter() override;

  // Chooses the archive and runs Button1Click; a cancelled dialog closes the window.
  void FormShow();
  // The whole run over ArchiveFileName, then the window closes.
  void Button1Click();

  // Where the Global Print Screen is shown once the claim is open.  Until that screen
  // is part of the program nothing is shown and the claim closes right away.
  std::function<void(ClaimOutlineTree&)> printScreen;

  ClaimRun& run() { return run_; }
  // 0 after a run that opened the claim (or a cancelled dialog), 1 after a failure.
  int exitCode() const { return exitCode_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void closeLater();

  std::vector<std::string> parameters_;
  ClaimRun run_;
  QPushButton* Button1 = nullptr;
  bool shown_ = false;
  int exitCode_ = 0;
};

}  // namespace qx::app
