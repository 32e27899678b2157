// qxprint CONFIG.ini ARCHIVE.QXR OUT.pdf [ITEM ...]: prints items of one claim archive
// to a PDF file without a window.  The claim opens as the program opens it; the items
// are the Global Print Screen's available items by their texts (a group's text takes
// the whole group; none given: every item), put on the print list in the order given.
// "--template NAME" recalls the stored print template instead, as the screen's Recall
// does; "--list" (without OUT.pdf) prints the available items and the stored templates.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "qx/app/entry/claimrun.h"
#include "qx/app/gprint/gprint.h"
#include "qx/base/cmdline.h"
#include "qx/base/ui.h"
#include "qx/print/report_system.h"
#include "qx/print/setup_model.h"
#include "qx/report/canvas.h"
#include "qx/report/job.h"
#include "qx/report/printer_device.h"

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
  std::vector<std::string> entries;  // each with its page count
  int pages = 0;
  int failed = 0;  // entries that could not be printed
};

// Exit codes.
constexpr int kExitPrinted = 0;
constexpr int kExitNothingPrinted = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSomeEntriesFailed = 3;
// The tool's own options, taken out of the command line before the common ones.
struct ToolOptions {
  std::optional<std::string> templateName;
  bool list = false;
  std::string error;  // not empty: the command line is refused with it
};

ToolOptions TakeToolOptions(int& argc, char** argv) {
  ToolOptions o;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      while (i < argc) argv[kept++] = argv[i++];
      break;
    }
    if (a == "--list") {
      o.list = true;
    } else if (a == "--template") {
      if (i + 1 >= argc) o.error = "--template needs a template name";
      else o.templateName = argv[++i];
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  if (o.list && o.templateName) o.error = "--list and --template cannot go together";
  return o;
}

// The pages of one entry: all it took, and those with anything drawn on them.
struct EntryPages {
  int sheets = 0, drawn = 0;
};

// The entry's line of the summary: its text and the pages it printed.  An entry that
// drew nothing (never reached, or its form had nothing chosen to print) says so, with
// the empty sheets it left.
std::string EntrySummary(const std::string& text, const EntryPages& pages) {
  const auto count = [](int n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); };
  if (pages.drawn == 0)
    return text + ": no page printed" + (pages.sheets ? " (" + count(pages.sheets) + " left empty)" : std::string());
  return text + ": " + count(pages.sheets);
}

// Recalls the stored template named name onto the list, as the screen's Recall does.
void RecallTemplate(qx::app::GPrintScreen& screen, const std::string& name) {
  const std::vector<std::string> names = screen.templateNames();
  for (std::size_t row = 0; row < names.size(); ++row) {
    if (names[row] != name) continue;
    screen.selectTemplate(static_cast<int>(row));
    screen.BitBtn_RecallClick();
    return;
  }
  std::string known;
  for (const std::string& n : names) known += "\n  " + n;
  throw std::runtime_error("No print template is named \"" + name + "\"." +
                           (known.empty() ? std::string(" There are no stored templates.")
                                          : " The stored templates are:" + known));
}

// The available items (a group's items indented under it) and the stored templates.
std::string ListOf(qx::app::GPrintScreen& screen) {
  std::string out = "Available items:\n";
  for (const auto& s : screen.sources()) out += (s.parent >= 0 ? "    " : "  ") + s.text + "\n";
  out += "Print templates:\n";
  for (const std::string& n : screen.templateNames()) out += "  " + n + "\n";
  return out;
}

// Puts the named items on the list and prints it to output.  Throws with the text the
// user should see when an item is unknown or nothing was printed.
Printed printItems(qx::app::ClaimOutlineTree& outline, const std::vector<std::string>& names,
                   const std::optional<std::string>& templateName, const fs::path& output, ConsoleUi& console) {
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
  reportSystem.StatusWindow = [](const qx::report::JobProgress&) {};

  qx::app::GPrintScreen screen(outline, reportSystem);
  screen.FormShow();
  if (console.errors) throw std::runtime_error("The available items could not be listed.");
  std::vector<int> nodes;
  if (templateName) {
    RecallTemplate(screen, *templateName);
    if (console.errors) throw std::runtime_error("The print template could not be recalled.");
  } else if (names.empty()) {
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

  // Every page ends with its footer: the page is counted for the entry being printed,
  // and as drawn when anything is on it.
  // (The run's current index moves on before the last page of the entry ends; its
  // current form does not.)
  std::map<const qx::print::TForm_VKRPrint*, EntryPages> pagesOf;
  auto& run = screen.printRun();
  auto& job = reportSystem.Job;
  // The print run's footer comes back when this function ends, also when it raises.
  qx::report::SavedEvents borrowed(job);
  job.onPrintFooter = [&, footer = job.onPrintFooter](qx::report::Canvas& canvas) {
    if (footer) footer(canvas);
    EntryPages& p = pagesOf[run.CurrentItem];
    ++p.sheets;
    const qx::report::PageList& pages = canvas.output();
    if (pages.pageCount() > 0 && pages.opCount(pages.pageCount() - 1) > 0) ++p.drawn;
    // The pages kept so far: a failed entry's pages give way to its line.
    printed.pages = static_cast<int>(pages.pageCount());
  };
  auto screenSwitch = run.onItemSwitch;
  run.onItemSwitch = [&](int index) {
    console.entry = index;
    if (screenSwitch) screenSwitch(index);
  };
  screen.BitBtn_PrintClick();
  run.onItemSwitch = screenSwitch;
  console.entry = -1;
  // Only what printed is listed: a failed entry is named on standard error, and the
  // boxes it raised are its line's, not a failure of the run.
  std::set<int> failed;
  for (const auto& failure : run.Failures) {
    failed.insert(failure.index);
    console.errors -= console.entryErrors[failure.index];
  }
  printed.failed = static_cast<int>(run.Failures.size());
  for (std::size_t i = 0; i < screen.printList().size(); ++i)
    if (!failed.count(static_cast<int>(i)))
      printed.entries.push_back(EntrySummary(screen.printList()[i].text, pagesOf[screen.printList()[i].form.get()]));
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
      "       qxprint --template NAME CONFIG.ini ARCHIVE.QXR OUT.pdf\n"
      "       qxprint --list CONFIG.ini ARCHIVE.QXR\n"
      "Prints the named available items of the claim (a group's name: the whole group; none: every item),\n"
      "or the entries of the stored print template NAME, to a PDF file without a window; --list prints\n"
      "the available items and the stored templates.\n"
      "Exit codes: 0 every entry printed; 1 nothing was printed (the claim, an item, every entry or the\n"
      "output failed);\n"
      "2 wrong usage; 3 the PDF was written, but some entries could not be printed (named on standard\n"
      "error; a line in the PDF stands in for each).";
  const ToolOptions tool = TakeToolOptions(argc, argv);
  const auto line = qx::base::ParseCommandLine(argc, argv, kUsage, "1.0");
  if (line.exitCode >= 0) return line.exitCode;
  const std::size_t wanted = tool.list ? 2 : 3;
  if (!tool.error.empty() || line.operands.size() < wanted || ((tool.list || tool.templateName) && line.operands.size() > wanted)) {
    if (!tool.error.empty()) std::fprintf(stderr, "qxprint: %s\n", tool.error.c_str());
    std::fprintf(stderr, "%s\n", kUsage);
    return kExitUsage;
  }
  // Pages are drawn off screen; no display is needed.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  ConsoleUi console;
  qx::base::setUi(&console);

  const fs::path ini = fs::absolute(line.operands[0]);
  const fs::path archive = fs::absolute(line.operands[1]);

  if (tool.list) {
    std::string listed;
    qx::app::ClaimRun run(ini);
    const bool ok = run.Run(archive, [&](qx::app::ClaimOutlineTree& outline) {
      NoPrinter printer;
      qx::print::TDBReportSystem reportSystem(printer);
      qx::app::GPrintScreen screen(outline, reportSystem);
      screen.FormShow();
      if (!console.errors) listed = ListOf(screen);
      screen.FormClose();
    });
    qx::base::setUi(nullptr);
    if (!ok || console.errors) return kExitNothingPrinted;
    std::fputs(listed.c_str(), stdout);
    return kExitPrinted;
  }

  const fs::path output = fs::absolute(line.operands[2]);
  const std::vector<std::string> names(line.operands.begin() + 3, line.operands.end());

  Printed printed;
  qx::app::ClaimRun run(ini);
  const bool ok = run.Run(archive, [&](qx::app::ClaimOutlineTree& outline) {
    // A failure of the printing is its own message, not one of opening the claim.
    try {
      printed = printItems(outline, names, tool.templateName, output, console);
    } catch (const std::exception& e) {
      console.showError(e.what());
    }
  });
  qx::base::setUi(nullptr);
  if (!ok || console.errors) return kExitNothingPrinted;
  for (const std::string& entry : printed.entries) std::printf("%s\n", entry.c_str());
  std::printf("%d page%s written to %s\n", printed.pages, printed.pages == 1 ? "" : "s", output.string().c_str());
  if (printed.failed > 0 && printed.entries.empty()) return kExitNothingPrinted;  // only notice lines
  return printed.failed > 0 ? kExitSomeEntriesFailed : kExitPrinted;
}
