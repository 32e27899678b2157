// qxprint CONFIG.ini ARCHIVE.QXR OUT.pdf [ITEM ...]: prints items of one claim archive
// to a PDF file without a window.  The claim opens as the program opens it; the items
// are the Global Print Screen's available items by their texts (a group's text takes
// the whole group; none given: every item), put on the print list in the order given.
// "--template NAME" recalls the stored print template instead, as the screen's Recall
// does; "--list" (without OUT.pdf) prints the available items and the stored templates.
// An OUT named .rtf gets the report engine's RTF output, one named .qxv the pages as a
// snapshot of the report engine, instead of a PDF.
// An entry that cannot be put on the list, fails or prints nothing is named once on
// standard error and the others print; the PDF is left only when some entry printed.
// A box that the screen shows and then prints past is told as a warning.
#include <QGuiApplication>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "qx/claimrun/claimrun.h"
#include "qx/app/core/gprint.h"
#include "qx/base/cmdline.h"
#include "qx/base/ctext.h"
#include "qx/base/heap.h"
#include "qx/base/format.h"
#include "qx/base/tempfile.h"
#include "qx/base/ui.h"
#include "qx/print/report_system.h"
#include "qx/print/setup_model.h"
#include "qx/report/canvas.h"
#include "qx/report/job.h"
#include "qx/report/metrics.h"
#include "qx/report/printer_device.h"

namespace {

namespace fs = std::filesystem;
using qx::base::MsgButtons;
using qx::base::MsgKind;
using qx::base::MsgResult;

// Boxes go to standard error; questions take their safe answer, dialogs are cancelled.
// While the list is made and printed the boxes are kept with what they came from, and
// told once the run knows whose they are (printItems); at other times they are told at
// once, an error box as a failure of the run, or, once the PDF is in its place, as a
// warning: what goes wrong after that (the claim's clean-up) changes nothing written.
class ConsoleUi : public qx::base::UiService {
 public:
  struct Box {
    MsgKind kind;
    std::string text;  // as the box had it
    int item = -1;     // the named item being put on the list
    int entry = -1;    // the print-list entry being printed
    bool printing = false;
  };
  bool keeping = false;
  std::vector<Box> kept;
  int item = -1;
  int entry = -1;
  bool printing = false;
  int errors = 0;  // error boxes told as failures of the run
  bool afterOutput = false;
  // The PDF is made in a scratch folder: messages name it by the output's path.
  std::string scratchFile, outputFile;

  MsgResult messageBox(MsgKind kind, const std::string& text, MsgButtons buttons, const std::string&) override {
    if (keeping) kept.push_back({kind, text, item, entry, printing});
    else tell(kind == MsgKind::Error && !afterOutput ? Told::Failure : kind == MsgKind::Error ? Told::Warning : Told::Plain,
              text);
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

  // How a text is told: as a failure of the run (counted), a warning, or as it stands
  // (the reason of an entry named as not printed).
  enum class Told { Failure, Warning, Plain };
  void tell(Told how, const std::string& text) {
    if (how == Told::Failure) ++errors;
    std::string line = text;
    std::erase(line, '\r');
    for (std::size_t at = 0; !scratchFile.empty() && (at = line.find(scratchFile, at)) != std::string::npos;
         at += outputFile.size())
      line.replace(at, scratchFile.size(), outputFile);
    std::fprintf(stderr, "qxprint: %s%s\n", how == Told::Warning ? "warning: " : "", line.c_str());
  }
};

// A folder beside the output that goes with everything in it: the PDF is made there and
// moved onto the output in one step once something printed.
struct ScratchFolder {
  fs::path path;
  ScratchFolder() = default;
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // Empty: made; else why the output cannot be written there.
  std::string make(const fs::path& output) {
    const fs::path folder = output.parent_path();
    std::string pattern = (folder / ".qxprint-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      return "Cannot write the PDF \"" + output.string() + "\": its folder \"" + folder.string() +
             "\" cannot be used (" + std::strerror(errno) + ").";
    path = pattern;
    return {};
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// Why the PDF cannot be written to output (empty: it can, as far as can be known before
// printing).  The scratch folder is made beside it.
std::string OutputProblem(const fs::path& output, ScratchFolder& scratch) {
  // The PDF replaces a file, never a folder: the system's word for that is EISDIR.
  std::error_code ec;
  if (fs::is_directory(output, ec))
    return "Cannot write the PDF \"" + output.string() + "\": " + std::strerror(EISDIR) + ".";
  return scratch.make(output);
}

// One entry of the print list that did not print, and why; named once on standard error.
struct NotPrinted {
  std::string text, why;
  bool lineInPdf = false;  // it failed while printing: a line stands in for it
};

struct Printed {
  std::vector<std::string> entries;  // each printed one with its page count
  std::vector<NotPrinted> notPrinted;
  std::vector<std::string> picturesNotDrawn;
  int pages = 0;
  bool written = false;  // the PDF is at the output
};

// Exit codes.
constexpr int kExitPrinted = 0;
constexpr int kExitNothingPrinted = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSomeNotPrinted = 3;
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

// The pages of an entry as the summary says them.
std::string PageCount(int n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); }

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

// Puts the named items on the list and prints it to output.  An entry that cannot be
// put on the list, fails while printing or prints nothing is not printed, and the rest
// go on; the PDF is moved to output only when some entry printed.  With no item named
// every item is put on the list whole: photo sheets and scanned documents with every
// photo and document chosen, as a user asking for the whole claim expects.  Throws with
// the text the user should see when an item is unknown or the run as a whole failed.
Printed printItems(qx::claimrun::ClaimOutlineTree& outline, const std::vector<std::string>& names,
                   const std::optional<std::string>& templateName, const fs::path& output,
                   const ScratchFolder& scratch, ConsoleUi& console) {
  // The pages go to a file only: no printer is installed, so the report system has none.
  const std::unique_ptr<qx::report::PrinterDevice> printer = qx::print::MakeReportPrinter();
  qx::print::TDBReportSystem reportSystem(*printer);
  // The run leaves the user's remembered print defaults alone.
  reportSystem.DefaultsPath = scratch.path / "PrtDeflts.ini";
  reportSystem.ShowStatus = false;
  // An output named .rtf takes the file format of the same name (so that the pages a
  // word processor reads from it can be checked), one named .qxv the report engine's own
  // snapshot format (the pages as the engine keeps them), any other a PDF.
  const std::string extension = qx::base::LowerCase(output.extension().string());
  const std::string format = extension == ".rtf"   ? "RTF Document (*.rtf)"
                             : extension == ".qxv" ? qx::print::kFormatSnapshot
                                                   : "";
  const fs::path written = scratch.path / ("claim" + (format.empty() ? std::string(".pdf") : extension));
  console.scratchFile = written.string();
  console.outputFile = output.string();
  reportSystem.SetupDialog = [&written, format](qx::print::SetupModel& m) {
    if (!format.empty()) {
      const auto chosen = std::find(m.formats.begin(), m.formats.end(), format);
      if (chosen == m.formats.end()) return false;
      m.checkRadio(m.RadioButton1);
      m.RadioButton1Click();
      m.formatIndex = static_cast<int>(chosen - m.formats.begin());
      m.setEditFileName(written.string());
    } else {
      m.checkRadio(m.RB_PDF);
      m.RB_PDFClick();
      m.setEdit_PDF(written.string());
    }
    return m.OKBBClick();
  };
  Printed printed;
  // The pages the PDF has, as its writer tells them.
  reportSystem.StatusWindow = [&printed](const qx::report::JobProgress& p) {
    if (p.total > 0) printed.pages = p.total;
  };

  qx::app::GPrintScreen screen(outline, reportSystem);
  // A file leaves out the sheets an entry with nothing to print would leave blank.
  screen.printRun().DropBlankEntries = true;
  reportSystem.DropBlankEnd = true;
  screen.FormShow();
  if (console.errors) throw std::runtime_error("The available items could not be listed.");

  // From here on each box waits until the run knows whose it is.
  console.keeping = true;
  // A run that ends early tells what it kept as it stands.
  struct StopKeeping {
    ConsoleUi& console;
    ~StopKeeping() {
      console.keeping = console.printing = false;
      console.item = console.entry = -1;
      for (const auto& box : console.kept) console.tell(ConsoleUi::Told::Plain, box.text);
      console.kept.clear();
    }
  } stopKeeping{console};
  // The entries each named item (or every item) put on the list: [first, end).
  std::vector<std::pair<std::size_t, std::size_t>> itemEntries;
  std::vector<std::string> itemNames;
  std::vector<std::size_t> itemSize;  // the entries an item gives whole (a group's items)
  if (templateName) {
    RecallTemplate(screen, *templateName);
    if (!console.kept.empty() && screen.recallFailures().empty())
      throw std::runtime_error("The print template could not be recalled.");
    for (const std::string& text : screen.recallFailures())
      printed.notPrinted.push_back({text, "its data could not be read when the template was recalled"});
  } else {
    std::vector<std::pair<std::string, int>> nodes;
    if (names.empty()) {
      for (int node : screen.sourceChildren(-1)) nodes.emplace_back(screen.sources()[static_cast<std::size_t>(node)].text, node);
    } else {
      for (const std::string& name : names) {
        const int node = screen.findSource(name);
        if (node < 0) {
          std::string known;
          for (const auto& s : screen.sources()) known += "\n  " + s.text;
          throw std::runtime_error("No available item is named \"" + name + "\". The available items are:" + known);
        }
        nodes.emplace_back(name, node);
      }
    }
    for (const auto& [name, node] : nodes) {
      const std::size_t before = screen.printList().size();
      console.item = static_cast<int>(itemNames.size());
      screen.AddToPrintList(node, -1);
      console.item = -1;
      itemNames.push_back(name);
      itemEntries.emplace_back(before, screen.printList().size());
      itemSize.push_back(std::max<std::size_t>(1, screen.sourceChildren(node).size()));
    }
    if (names.empty())
      for (const auto& entry : screen.printList())
        if (auto* choice = dynamic_cast<qx::print::RowChoiceForm*>(entry.form.get())) choice->ChooseEveryRow();
  }

  // Every page ends with its footer: the page is counted for the entry being printed,
  // and as drawn when anything is on it.
  // (The run's current index moves on before the last page of the entry ends; its
  // current form does not.)
  std::map<const qx::print::TForm_VKRPrint*, EntryPages> pagesOf;
  auto& run = screen.printRun();
  auto& job = reportSystem.Job;
  bool bodiesDone = false;
  if (!screen.printList().empty()) {
    // The print run's events come back when this block ends, also when it raises.
    qx::report::SavedEvents borrowed(job);
    job.onPrint = [&, print = job.onPrint](qx::report::Canvas& canvas) {
      if (print) print(canvas);
      bodiesDone = true;
    };
    job.onPrintFooter = [&, footer = job.onPrintFooter](qx::report::Canvas& canvas) {
      if (footer) footer(canvas);
      EntryPages& p = pagesOf[run.CurrentItem];
      ++p.sheets;
      const qx::report::PageList& pages = canvas.output();
      if (pages.pageCount() > 0 && pages.opCount(pages.pageCount() - 1) > 0) ++p.drawn;
      // The job's last page has ended: what follows is the output's, no entry's.
      if (bodiesDone) console.entry = -1;
    };
    auto screenSwitch = run.onItemSwitch;
    run.onItemSwitch = [&](int index) {
      console.entry = index;
      if (screenSwitch) screenSwitch(index);
    };
    struct SwitchBack {
      qx::print::PrintRun& run;
      std::function<void(int)> to;
      ~SwitchBack() { run.onItemSwitch = to; }
    } switchBack{run, screenSwitch};
    console.printing = true;
    screen.BitBtn_PrintClick();
    console.printing = false;
  }
  console.entry = -1;

  // Each entry once: a failed one with its reason, one that drew nothing (its form had
  // nothing chosen to print) as printing nothing.
  std::set<int> failed;
  for (const auto& failure : run.Failures) {
    failed.insert(failure.index);
    const auto& entry = screen.printList()[static_cast<std::size_t>(failure.index)];
    printed.notPrinted.push_back({entry.text, failure.reason, true});
  }
  for (std::size_t i = 0; i < screen.printList().size(); ++i) {
    const auto& entry = screen.printList()[i];
    if (failed.count(static_cast<int>(i))) continue;
    const EntryPages& pages = pagesOf[entry.form.get()];
    if (pages.drawn == 0) printed.notPrinted.push_back({entry.text, "it printed nothing"});
    else printed.entries.push_back(entry.text + ": " + PageCount(pages.sheets));
  }
  const auto entryFailed = [&](std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i)
      if (failed.count(static_cast<int>(i))) return true;
    return false;
  };
  // An item that came on the list short (a group's item left out) or not at all.
  const auto itemShort = [&](std::size_t k) { return itemEntries[k].second - itemEntries[k].first < itemSize[k]; };
  for (std::size_t k = 0; k < itemEntries.size(); ++k) {
    const std::size_t added = itemEntries[k].second - itemEntries[k].first;
    if (!itemShort(k)) continue;
    const bool told = std::any_of(console.kept.begin(), console.kept.end(),
                                  [&](const ConsoleUi::Box& box) { return box.item == static_cast<int>(k); });
    if (added > 0)
      printed.notPrinted.push_back({itemNames[k], std::to_string(itemSize[k] - added) + " of its " +
                                                      std::to_string(itemSize[k]) + " items could not be read"});
    else
      printed.notPrinted.push_back({itemNames[k], told ? "its data could not be read" : "it has nothing to put on the list"});
  }
  for (const auto& picture : run.PicturesNotDrawn) printed.picturesNotDrawn.push_back(picture.line());

  // The boxes, each once, by whose they are: a box of an entry that failed (or of an
  // item that could not be put on the list whole) gives its reason; one of an entry that
  // printed is a warning, as the screen prints past it; the run's failure box is told
  // by the lines above; any other error box (the output) fails the run.
  const std::string summary = run.FailureSummary();
  std::set<std::string> told;
  for (const auto& box : console.kept) {
    if (box.kind == MsgKind::Warning && box.text == summary) continue;
    if (!told.insert(box.text).second) continue;
    ConsoleUi::Told how = ConsoleUi::Told::Plain;
    if (box.entry >= 0) {
      if (!failed.count(box.entry)) how = ConsoleUi::Told::Warning;
    } else if (box.item >= 0) {
      const auto k = static_cast<std::size_t>(box.item);
      if (!itemShort(k) && !entryFailed(itemEntries[k].first, itemEntries[k].second)) how = ConsoleUi::Told::Warning;
    } else if (box.kind == MsgKind::Error && box.printing) {
      how = ConsoleUi::Told::Failure;
    }
    console.tell(how, box.text);
  }
  console.kept.clear();
  screen.FormClose();
  if (console.errors) return printed;
  // Nothing printed: no file, not even one of notice lines or empty sheets.
  if (printed.entries.empty()) return printed;

  const fs::path file = reportSystem.Renderer ? reportSystem.Renderer->outputPath(reportSystem.OutputFileName)
                                              : fs::path(reportSystem.OutputFileName);
  std::error_code ec;
  if (reportSystem.OutputFileName.empty() || !fs::is_regular_file(file, ec))
    throw std::runtime_error("The PDF was not made.");
  fs::rename(file, output, ec);
  if (ec) throw std::runtime_error("Cannot write the PDF \"" + output.string() + "\": " + ec.message() + ".");
  printed.written = true;
  console.afterOutput = true;
  return printed;
}

}  // namespace

int main(int argc, char** argv) {
  qx::base::KeepPictureMemory();
  constexpr const char* kUsage =
      "usage: qxprint CONFIG.ini ARCHIVE.QXR OUT.pdf [ITEM ...]\n"
      "       qxprint --template NAME CONFIG.ini ARCHIVE.QXR OUT.pdf\n"
      "       qxprint --list CONFIG.ini ARCHIVE.QXR\n"
      "Prints the named available items of the claim (a group's name: the whole group; none: every item),\n"
      "or the entries of the stored print template NAME, to a PDF file without a window\n"
      "(an OUT ending in .rtf: to the report engine's RTF output instead).\n"
      "--list prints the available items and the stored templates.\n"
      "An OUT.pdf named .qxv gets the job's pages as a report snapshot (.qxv) instead of a PDF.\n"
      "Exit codes:\n"
      "  0  every entry printed\n"
      "  1  nothing printed (the claim, an item, the output or every entry failed); no PDF is left\n"
      "  2  wrong usage\n"
      "  3  some entries printed and others did not (failed, or printed nothing): each is named on standard error\n"
      "     (a line in the PDF stands in for each that failed)";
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
  const qx::base::PrivateRuntimeFolder runtimeFolder;
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  qx::base::UseCNumbers();
  ConsoleUi console;
  qx::base::setUi(&console);

  const fs::path ini = fs::absolute(line.operands[0]);
  const fs::path archive = fs::absolute(line.operands[1]);

  if (tool.list) {
    std::string listed;
    qx::claimrun::ClaimRun run(ini);
    const bool ok = run.Run(archive, [&](qx::claimrun::ClaimOutlineTree& outline) {
      const std::unique_ptr<qx::report::PrinterDevice> printer = qx::print::MakeReportPrinter();
      qx::print::TDBReportSystem reportSystem(*printer);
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

  // Pages laid out in other fonts than the reference faces would not be the claim's
  // pages: without them nothing is printed.
  if (const std::string missing = qx::report::missingReferenceFonts(); !missing.empty()) {
    std::fprintf(stderr, "qxprint: %s Nothing was printed.\n", missing.c_str());
    qx::base::setUi(nullptr);
    return kExitNothingPrinted;
  }

  const fs::path output = fs::absolute(line.operands[2]);
  const std::vector<std::string> names(line.operands.begin() + 3, line.operands.end());
  // The output is tried before the claim is opened: a run that cannot write its PDF
  // would open and print the claim for nothing.
  ScratchFolder scratch;
  if (const std::string problem = OutputProblem(output, scratch); !problem.empty()) {
    std::fprintf(stderr, "qxprint: %s\n", problem.c_str());
    qx::base::setUi(nullptr);
    return kExitNothingPrinted;
  }

  Printed printed;
  qx::claimrun::ClaimRun run(ini);
  run.SetPrintingRun(true);
  const bool ok = run.Run(archive, [&](qx::claimrun::ClaimOutlineTree& outline) {
    // A failure of the printing is its own message, not one of opening the claim.
    try {
      printed = printItems(outline, names, tool.templateName, output, scratch, console);
    } catch (const std::exception& e) {
      console.showError(e.what());
    }
  });
  qx::base::setUi(nullptr);
  if (!printed.written && (!ok || console.errors)) return kExitNothingPrinted;
  for (const NotPrinted& n : printed.notPrinted)
    std::fprintf(stderr, "qxprint: not printed: \"%s\": %s%s\n", n.text.c_str(), n.why.c_str(),
                 n.lineInPdf && printed.written ? " (a line in the PDF stands in for it)" : "");
  if (!printed.written) {
    std::fprintf(stderr, "qxprint: nothing was printed; no PDF was written\n");
    return kExitNothingPrinted;
  }
  for (const std::string& picture : printed.picturesNotDrawn)
    std::fprintf(stderr, "qxprint: warning: %s\n", picture.c_str());
  for (const std::string& entry : printed.entries) std::printf("%s\n", entry.c_str());
  std::printf("%d page%s written to %s\n", printed.pages, printed.pages == 1 ? "" : "s", output.string().c_str());
  return printed.notPrinted.empty() ? kExitPrinted : kExitSomeNotPrinted;
}
