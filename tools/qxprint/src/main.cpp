// qxprint CONFIG.ini ARCHIVE.QXR OUT.pdf [ITEM ...]: prints items of one claim archive
// to a PDF file without a window.  The claim opens as the program opens it; the items
// are the Global Print Screen's available items by their texts (a group's text takes
// the whole group; none given: every item), put on the print list in the order given.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qx/app/entry/claimrun.h"
#include "qx/app/gprint/gprint.h"
#include "qx/base/cmdline.h"
#include "qx/base/ui.h"
#include "qx/print/report_system.h"
#include "qx/print/setup_model.h"
#include "qx/report/render_printer.h"

namespace {

namespace fs = std::filesystem;
using qx::base::MsgButtons;
using qx::base::MsgKind;
using qx::base::MsgResult;

// Boxes go to standard error; questions take their safe answer, dialogs are cancelled.
// Every error box counts as a failure of the run, except one shown while an entry was
// being printed that then could not be printed: that entry's line stands for it.
class ConsoleUi : public qx::base::UiService {
 public:
  int errors = 0;
  int entry = -1;  // the print-list entry being printed
  std::map<int, int> entryErrors;

  MsgResult messageBox(MsgKind kind, const std::string& text, MsgButtons buttons, const std::string&) override {
    if (kind == MsgKind::Error) {
      ++errors;
      if (entry >= 0) ++entryErrors[entry];
    }
    std::string line = text;
    std::erase(line, '\r');
    std::fprintf(stderr, "qxprint: %s\n", line.c_str());
    switch (buttons) {
      case MsgButtons::OK: return MsgResult::OK;
      case MsgButtons::OKCancel:
      case MsgButtons::RetryCancel: return MsgResult::Cancel;
      case MsgButtons::YesNo:
      case MsgButtons::YesNoCancel: return MsgResult::No;
      case MsgButtons::RetryIgnore:
      case MsgButtons::AbortRetryIgnore: return MsgResult::Ignore;
    }
    return MsgResult::Cancel;
  }
  bool inputQuery(const std::string&, const std::string&, std::string&) override { return false; }
  std::optional<fs::path> openFile(const qx::base::FileDialogOptions&) override { return std::nullopt; }
  std::optional<fs::path> saveFile(const qx::base::FileDialogOptions&) override { return std::nullopt; }
  void setBusy(bool) override {}
};

// The pages go to a file only; there is no printer to send them to.
class NoPrinter : public qx::report::PrinterDevice {
 public:
  bool installed() const override { return false; }
  std::string deviceName() const override { return {}; }
  std::string port() const override { return {}; }
  bool canCopy() const override { return false; }
  bool setupDialog() override { return false; }
  void print(const qx::report::PageList&, const std::string&) override {
    throw std::runtime_error("There is no printer.");
  }
  void printToFile(const qx::report::PageList&, const std::string&, const fs::path&) override {
    throw std::runtime_error("There is no printer.");
  }
};

// A folder beside the output that goes with everything in it.
struct ScratchFolder {
  fs::path path;
  explicit ScratchFolder(const fs::path& beside) {
    std::string pattern = (beside / ".qxprint-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("Cannot make a scratch folder in \"" + beside.string() + "\".");
    path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

struct Printed {
  std::vector<std::string> entries;
  int pages = 0;
  int failed = 0;  // entries that could not be printed
};

// Exit codes.
constexpr int kExitPrinted = 0;
constexpr int kExitNothingPrinted = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSomeEntriesFailed = 3;

// Puts the named items on the list and prints it to output.  Throws with the text the
// user should see when an item is unknown or nothing was printed.
Printed printItems(qx::app::ClaimOutlineTree& outline, const std::vector<std::string>& names, const fs::path& output,
                   ConsoleUi& console) {
  NoPrinter printer;
  qx::print::TDBReportSystem reportSystem(printer);
  ScratchFolder scratch(output.parent_path());
  // The run leaves the user's remembered print defaults alone.
  reportSystem.DefaultsPath = scratch.path / "PrtDeflts.ini";
  reportSystem.ShowStatus = false;
  const fs::path written = scratch.path / "claim.pdf";
  reportSystem.SetupDialog = [&written](qx::print::SetupModel& m) {
    m.checkRadio(m.RB_PDF);
    m.RB_PDFClick();
    m.setEdit_PDF(written.string());
    return m.OKBBClick();
  };
  Printed printed;
  // The last page started is the page count: a failed entry's pages give way to its line.
  reportSystem.StatusWindow = [&printed](const qx::report::JobProgress& p) { printed.pages = p.page; };

  qx::app::GPrintScreen screen(outline, reportSystem);
  screen.FormShow();
  if (console.errors) throw std::runtime_error("The available items could not be listed.");
  std::vector<int> nodes;
  if (names.empty()) {
    nodes = screen.sourceChildren(-1);
  } else {
    for (const std::string& name : names) {
      const int node = screen.findSource(name);
      if (node < 0) {
        std::string known;
        for (const auto& s : screen.sources()) known += "\n  " + s.text;
        throw std::runtime_error("No available item is named \"" + name + "\". The available items are:" + known);
      }
      nodes.push_back(node);
    }
  }
  for (int node : nodes) screen.AddToPrintList(node, -1);

  std::set<int> switched;
  auto& run = screen.printRun();
  auto screenSwitch = run.onItemSwitch;
  run.onItemSwitch = [&](int index) {
    switched.insert(index);
    console.entry = index;
    if (screenSwitch) screenSwitch(index);
  };
  screen.BitBtn_PrintClick();
  run.onItemSwitch = screenSwitch;
  console.entry = -1;
  // Only what printed is listed.
  for (const auto& failure : run.Failures) {
    switched.erase(failure.index);
    console.errors -= console.entryErrors[failure.index];
  }
  printed.failed = static_cast<int>(run.Failures.size());
  for (int index : switched)
    if (index >= 0 && index < static_cast<int>(screen.printList().size()))
      printed.entries.push_back(screen.printList()[static_cast<std::size_t>(index)].text);
  screen.FormClose();
  if (console.errors) throw std::runtime_error("The print run failed.");

  const fs::path file = reportSystem.Renderer ? reportSystem.Renderer->outputPath(reportSystem.OutputFileName)
                                              : fs::path(reportSystem.OutputFileName);
  std::error_code ec;
  if (reportSystem.OutputFileName.empty() || !fs::is_regular_file(file, ec))
    throw std::runtime_error("Nothing was printed.");
  fs::rename(file, output, ec);
  if (ec) throw std::runtime_error("Cannot move the PDF to \"" + output.string() + "\": " + ec.message());
  return printed;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: qxprint CONFIG.ini ARCHIVE.QXR OUT.pdf [ITEM ...]\n"
      "Prints the named available items of the claim (a group's name: the whole group; none: every item)\n"
      "to a PDF file without a window.\n"
      "Exit codes: 0 every entry printed; 1 nothing was printed (the claim, an item or the output failed);\n"
      "2 wrong usage; 3 the PDF was written, but some entries could not be printed (named on standard\n"
      "error; a line in the PDF stands in for each).";
  const auto line = qx::base::ParseCommandLine(argc, argv, kUsage, "1.0");
  if (line.exitCode >= 0) return line.exitCode;
  if (line.operands.size() < 3) {
    std::fprintf(stderr, "%s\n", kUsage);
    return kExitUsage;
  }
  // Pages are drawn off screen; no display is needed.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  ConsoleUi console;
  qx::base::setUi(&console);

  const fs::path ini = fs::absolute(line.operands[0]);
  const fs::path archive = fs::absolute(line.operands[1]);
  const fs::path output = fs::absolute(line.operands[2]);
  const std::vector<std::string> names(line.operands.begin() + 3, line.operands.end());

  Printed printed;
  qx::app::ClaimRun run(ini);
  const bool ok = run.Run(archive, [&](qx::app::ClaimOutlineTree& outline) {
    // A failure of the printing is its own message, not one of opening the claim.
    try {
      printed = printItems(outline, names, output, console);
    } catch (const std::exception& e) {
      console.showError(e.what());
    }
  });
  qx::base::setUi(nullptr);
  if (!ok || console.errors) return kExitNothingPrinted;
  for (const std::string& entry : printed.entries) std::printf("%s\n", entry.c_str());
  std::printf("%d page%s written to %s\n", printed.pages, printed.pages == 1 ? "" : "s", output.string().c_str());
  return printed.failed > 0 ? kExitSomeEntriesFailed : kExitPrinted;
}
