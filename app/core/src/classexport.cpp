/*
 * Turns the claim's estimates into one RTF file in the export folder. The button handler replaces
 * the print list with the estimate items, runs the report into a text canvas, wraps the text in a
 * fixed RTF prologue and writes it under a name made from the insured's last name and the claim
 * key. The free functions find the folder, build and clean the name, and convert the text. The
 * handler works on the screen's own list, selection and run object, so whatever list the user had
 * built is gone after an export.
 */
#include "qx/app/core/classexport.h"

#include <QStandardPaths>
#include <QString>
#include <vector>

#include "qx/app/core/gprint.h"
#include "qx/base/ini.h"
#include "qx/base/paths.h"
#include "qx/base/sharedfolder.h"
#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/helpers.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"
#include "qx/print/report_system.h"
#include "qx/report/text_canvas.h"
#include "qx/richtext/rtf.h"

namespace qx::app {

namespace fs = std::filesystem;
using qx::base::ui;

namespace {

// The first n characters (not bytes) of UTF-8 text, from character `from`.
std::string utf8Mid(std::string_view s, std::size_t from, std::size_t n) {
  // Both bounds start at the end of the text, so a start past the last character gives an empty
  // string and a count that runs over gives the rest. For "Müller" from 0 with n = 3, the fourth
  // character begins at byte 4, so the result is the four bytes of "Mül".
  std::size_t i = 0, ch = 0, start = s.size(), end = s.size();
  while (i < s.size()) {
    if (ch == from) start = i;
    if (ch == from + n) {
      end = i;
      break;
    }
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    ++i;
    // Stops early when a continuation byte is lacking, so a cut-off sequence does not swallow the
    // character after it.
    for (std::size_t k = 1; k < len && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; ++k) ++i;
    ++ch;
  }
  if (start >= end) return {};
  return std::string(s.substr(start, end - start));
}

// Counts the bytes that are not UTF-8 continuation bytes, which is one per character: "é" has two
// bytes and counts once.
std::size_t utf8Length(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Leaves two groups open, the document's and the one of the last piece that sets the font;
// ConvertTextToRtf closes both. The font is fixed-pitch, which keeps columns made of blanks
// aligned.
const char* const kPrologue[] = {
    "{\\rtf1\\ansi\\ansicpg1252\\uc1 \\deff0\\deflang1033\\deflangfe1033",
    "{\\fonttbl{\\f2\\fmodern\\fcharset0\\fprq1{\\*\\panose 02070309020205020404}Courier New;}}",
    "{\\stylesheet{\\ql \\li0\\ri0\\widctlpar\\aspalpha\\aspnum\\faauto\\adjustright\\rin0\\lin0\\itap0 "
    "\\fs24\\lang1033\\langfe1033\\cgrid\\langnp1033\\langfenp1033 \\snext0 Normal;}",
    "{\\*\\cs10 \\additive Default Paragraph Font;}",
    "{\\s15\\ql \\li0\\ri0\\widctlpar\\aspalpha\\aspnum\\faauto\\adjustright\\rin0\\lin0\\itap0 "
    "\\fs20\\lang1033\\langfe1033\\cgrid\\langnp1033\\langfenp1033 \\sbasedon0 \\snext15 Plain Text;}}",
    "\\margl720\\margr720",
    "\\widowctrl\\ftnbj\\aenddoc\\noxlattoyen\\expshrtn\\noultrlspc\\dntblnsbdb\\nospaceforul\\hyphcaps0\\formshade"
    "\\horzdoc\\dgmargin\\dghspace180\\dgvspace180\\dghorigin720\\dgvorigin1440\\dghshow1\\dgvshow1",
    "\\jexpand\\viewkind1\\viewscale100\\pgbrdrhead\\pgbrdrfoot\\splytwnine\\ftnlytwnine\\htmautsp\\nolnhtadjtbl"
    "\\useltbaln\\alntblind\\lytcalctblwd\\lyttblrtgr\\lnbrkrule",
    "\\fet0\\sectd",
    "\\linex0\\endnhere\\sectlinegrid360\\sectdefaultcl",
    "\\pard\\plain",
    "\\s15\\ql",
    "\\li0\\ri0\\widctlpar\\aspalpha\\aspnum\\faauto\\adjustright\\rin0\\lin0\\itap0",
    "\\fs20\\lang1033\\langfe1033\\cgrid\\langnp1033\\langfenp1033",
    "{\\f2\\fs16",
};

// Form feeds count as blank, so a report of nothing but page breaks is treated as empty.
bool hasText(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '\r' && c != '\n' && c != '\f') return true;
  return false;
}

}  // namespace

fs::path ReadExportFolder(const fs::path& iniFile) {
  // A directory or other odd object at the ini path throws, which the button handler turns into
  // its message; a path where nothing exists passes this test.
  if (fs::exists(iniFile) && !fs::is_regular_file(iniFile))
    throw std::runtime_error(iniFile.string() + " is not a file");
  qx::base::IniFile ini(iniFile);
  const std::string folder = ini.readString(kExportPathSection, kExportPathKey, "");
  if (!folder.empty()) return fs::path(folder);
  // Without a configured folder the export goes under the user's documents. The folder is only
  // named here; the caller creates it.
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return fs::path(docs.toStdString()) / "Class Export";
}

// Lengths are counted in characters, and a key of more than ten is cut to six or fewer. With key
// "1234567890AB", last name "Smith" gives "Smith7890AB" (from position 6, counting from 0), while
// no last name gives "NoLastName567890" (from position 4).
std::string MakeClassExportName(std::string_view lastName, std::string_view claimKey) {
  const std::size_t keyLength = utf8Length(claimKey);
  if (!lastName.empty()) {
    const std::string name = utf8Mid(lastName, 0, 9);
    if (claimKey.empty()) return name + "NoClaimKey";
    if (keyLength <= 10) return name + std::string(claimKey);
    return name + utf8Mid(claimKey, 6, 6);
  }
  if (claimKey.empty()) return "NoLastNameOrClaimKey";
  if (keyLength <= 10) return "NoLastName" + std::string(claimKey);
  return "NoLastName" + utf8Mid(claimKey, 4, 6);
}

// Replaces path separators and control characters, so a slash in a last name does not become a
// subfolder: "O/Neil" gives "O_Neil". Bytes from 0x80 up stay as they are, which keeps UTF-8
// characters whole.
std::string SafeExportFileName(std::string_view name) {
  std::string s(name);
  for (char& c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) c = '_';
  }
  return s;
}

std::string ConvertTextToRtf(std::string_view text) {
  std::string out;
  for (const char* line : kPrologue) {
    out += line;
    out += "\r\n";
  }
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // A newline that ends the text starts no further line, so it adds no empty paragraph.
    pos = end == std::string_view::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Only a line holding a form feed and nothing else becomes a page break; this test comes after
    // the carriage return is dropped, so both line endings work.
    if (line == "\f")
      out += "\\par \\page ";
    else
      out += "\\par " + qx::richtext::escapeRtfText(line, true);
    out += "\r\n";
  }
  out += "\\par \r\n";
  // The two braces close the groups the prologue left open.
  out += "\\par }}\r\n";
  return out;
}

void GPrintScreen::SelectEstimatesForExport() {
  // -1 stands for an estimate the claim does not offer; it is skipped when the list is filled.
  int building = -1, contents = -1, aps = -1, ale = -1;
  for (int node : sourceChildren(-1)) {
    const SourceNode& n = sources_[static_cast<std::size_t>(node)];
    if (!n.ident) break;  // the items end at the first group
    switch (n.ident->Kind) {
      case qx::print::kPrintBuildingEstimate: building = node; break;
      case qx::print::kPrintContentsEstimate: contents = node; break;
      case qx::print::kPrintApsEstimate: aps = node; break;
      case qx::print::kPrintAleEstimate: ale = node; break;
      default: break;
    }
  }
  // Holds back TV_DestChange while entries go and come, so no form is shown from a half-built
  // list.
  ListRebuilding = true;
  releasePanel();
  while (!list_.empty()) list_.pop_back();
  // The changed count also stops JobTitle from using the name of a recalled template for this
  // list.
  ++listChanges_;
  // Kept entries point at forms of the old list, so they must go with it.
  kept_.clear();
  selected_ = -1;
  // The order is fixed here, whatever order the screen lists the estimates in.
  for (int node : {building, contents, aps, ale})
    if (node >= 0) AddToPrintList(node, -1);
  ListRebuilding = false;
}

void GPrintScreen::Btn_PrinttoFileClick() {
  fs::path folder;
  try {
    folder = ReadExportFolder(ExportIniPath.empty() ? qx::base::executableDir() / kExportPathIni : ExportIniPath);
  } catch (const std::exception&) {
    ui().showError("Unable to read QTWPath.ini file. \r\nPlease contact Technical Support.");
    return;
  }
  std::error_code ec;
  qx::base::makeFolders(folder, ec);
  // The folder itself decides, not the error code of its creation.
  if (!fs::is_directory(folder, ec)) {
    ui().showError("Could not create Class Export Print Directory. \r\nPlease contact Technical Support.");
    return;
  }
  std::string lastName, claimKey;
  // A claim without these fields, or without an open claims table, leaves both strings empty and
  // gets the placeholder name.
  if (qx::paradox::Table* claims = session().ClaimsTable; claims && claims->active()) {
    if (auto f = claims->findField("Primary Ins Last Name")) lastName = qx::db::TrimBlanks(f->asString());
    if (auto f = claims->findField("UsersClaimName")) claimKey = qx::db::TrimBlanks(f->asString());
  }
  const fs::path rtfFile = folder / (SafeExportFileName(MakeClassExportName(lastName, claimKey)) + ".rtf");

  bool written = false;
  // Called right after the job and again after the catch blocks, so a job that throws leaves
  // neither the run nor a listed form in export mode.
  const auto clearExport = [this] {
    run_.ExportMode = false;
    for (const PrintEntry& e : list_)
      if (auto* exporting = dynamic_cast<qx::print::TextExportForm*>(e.form.get())) exporting->TextExport = false;
  };
  try {
    SelectEstimatesForExport();
    if (list_.empty()) {
      ui().showMessage("Nothing to print");
    } else {
      generatingVisible_ = true;
      selected_ = 0;
      labelGen_ = "Generating " + list_.front().text;
      changed();
      loadRun();
      // Set before the run begins, because pagesMade checks it to leave the label alone.
      run_.ExportMode = true;
      qx::report::TextCanvas filer(reportSystem_.Job.setup);
      if (run_.Begin()) run_.EndAfter([&] { reportSystem_.Job.generate(filer); });
      clearExport();
      const std::string text = filer.text();
      if (!hasText(text)) {
        ui().showMessage("Nothing was exported: the claim's estimates printed no text.");
      } else {
        // The file is written only once the whole text exists, and `written` is set after it, so a
        // failure never shows the completion label.
        qx::base::writeFileAtomic(rtfFile, ConvertTextToRtf(text));
        written = true;
      }
      tellFailedEntries();
    }
  } catch (const qx::paradox::DatabaseError& e) {
    if (!e.silent()) ui().showError("The estimate data was not exported.\r\n" + std::string(e.what()));
  } catch (const std::exception& e) {
    ui().showError("The estimate data was not exported.\r\n" + std::string(e.what()));
  }
  clearExport();
  // The run holds plain pointers to the list's forms; they are dropped before the list can change.
  run_.Entries.clear();
  generatingVisible_ = false;
  if (!list_.empty()) {
    // Selecting an entry overwrites the label, so the completion text has to be set after it.
    selectEntry(0);
    if (written) {
      labelGen_ = "Class Export Complete";
      generatingVisible_ = true;
    }
  }
  changed();
}

}  // namespace qx::app
