#pragma once
// The Global Print Screen's logic: the claim's available print items, the ordered
// print list with one print form per entry, the options panel, print templates and the
// print run over the list as one report job.  The Qt window (gprint_window.h) only
// mirrors this model and forwards the user's actions to it.
#include <functional>
#include <memory>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qx/app/core/printkinds.h"
#include "qx/db/claimsession.h"
#include "qx/paradox/value.h"
#include "qx/print/printform.h"
#include "qx/print/printrun.h"

namespace qx::paradox {
class Table;
class Query;
}  // namespace qx::paradox
namespace qx::report {
class Canvas;
}

namespace qx::print {
class TDBReportSystem;
}
namespace qx::claimrun {
class ClaimOutlineTree;
}

namespace qx::app {

using qx::print::TDBReportSystem;
using qx::print::TForm_VKRPrint;
using qx::print::TSourceIdent;
// The screen lists what the claim run's outline holds.
using qx::claimrun::ClaimOutlineTree;

// Makes the print form of a source's kind, printing from session; null for a kind
// without one.
std::unique_ptr<TForm_VKRPrint> CreatePrintItemForm(const TSourceIdent* source,
                                                    qx::db::ClaimSession* session = nullptr);
// True when this build has a print form for the kind.
bool PrintKindBuilt(int kind);

// What the screen lists and makes its print forms with; tests put their own forms in.
struct PrintFormFactory {
  // The kinds listed, in the screen's order, each saying how it is listed and recalled.
  std::vector<PrintKindRow> kinds = PrintKindTable();
  std::function<std::unique_ptr<TForm_VKRPrint>(const TSourceIdent*, qx::db::ClaimSession*)> create =
      CreatePrintItemForm;
  std::function<bool(int kind)> built = PrintKindBuilt;

  // A factory over a table of its own: its rows' makers make the forms, and only its
  // kinds are built.
  static PrintFormFactory Over(std::vector<PrintKindRow> kinds);
};

// One node of the available items: a group (image 0, no identity) or an item.
struct SourceNode {
  std::string text;
  int image = 1;
  int parent = -1;  // index of its group, -1 at the top
  std::optional<TSourceIdent> ident;
  bool expanded = false;
};

// One entry of the print list.
struct PrintEntry {
  std::string text;
  int image = 1;
  // Shared with a running job, which keeps every form it prints until it ends.
  std::shared_ptr<TForm_VKRPrint> form;
  // An entry recalled from a template keeps the stored options it came with (none:
  // null); they are stored again as they were while the user has not changed them.
  bool recalled = false;
  std::optional<std::vector<std::uint8_t>> recalledOptions;
};

enum class GPrintTree { Source, Dest };

// CleanFileNamePart: a text made safe as part of a file name.
std::string CleanFileNamePart(std::string_view text);

class GPrintScreen {
 public:
  GPrintScreen(ClaimOutlineTree& outline, TDBReportSystem& reportSystem, PrintFormFactory factory = {});
  ~GPrintScreen();
  GPrintScreen(const GPrintScreen&) = delete;
  GPrintScreen& operator=(const GPrintScreen&) = delete;

  // --- Window events -------------------------------------------------------------
  // Fills the available items and opens the template table.  A group whose table
  // cannot be read is left out with its error shown once; a failure of the template
  // table has shown its box and ends the handler silently.
  void FormShow();
  // Frees the print forms and closes the template table.
  void FormClose();

  // --- Available items -----------------------------------------------------------
  const std::vector<SourceNode>& sources() const { return sources_; }
  // Indexes of the children of a group (-1: the top nodes), in order.
  std::vector<int> sourceChildren(int parent) const;
  int sourceSelected() const { return sourceSelected_; }
  // Changes whenever the available items are filled again.
  int sourcesRevision() const { return sourcesRevision_; }
  void selectSource(int index);
  // Finds a node by its text (first match); -1 when none.
  int findSource(std::string_view text) const;

  // --- The print list --------------------------------------------------------------
  const std::vector<PrintEntry>& printList() const { return list_; }
  int selected() const { return selected_; }
  // The user selected an entry (-1: none): the options panel follows.
  void selectEntry(int index);

  // Adds a source node (a group: each child) before entry `before` (-1: at the end).
  // An item whose print form cannot be made is left out with its error shown once.
  void AddToPrintList(int sourceNode, int before);
  void AddPrintItem1Click();
  void IncludeBtnClick();
  void ExcludeBtnClick();
  void RemovePrintItem1Click();
  void MoveUpClick();
  void MoveDownClick();
  // Drag and drop: whether target accepts a drag from source, and the drops.  node is
  // the dragged node of `from`; target the list entry under the mouse (-1: none).
  static bool DragOver(GPrintTree target, GPrintTree from);
  void DropOnDest(GPrintTree from, int node, int target);
  void DropOnSource(int entry);
  // A mouse button released over a tree: hides the "Generating" panel and selects the
  // node under the mouse (-1 clears the selection).
  void TreeMouseUp(GPrintTree tree, int node);

  bool excludeEnabled() const { return excludeEnabled_; }
  bool floodPolicy() const { return FloodPolicy; }
  bool exportDataVisible() const;
  int helpContext() const { return helpContext_; }

  // --- Options panel -------------------------------------------------------------
  // The print form docked in the panel (null: empty panel).
  TForm_VKRPrint* shownForm() const { return shownForm_; }
  const std::string& labelGen() const { return labelGen_; }
  bool generatingVisible() const { return generatingVisible_; }

  // --- Templates -----------------------------------------------------------------
  // Rows of "PGT.db" in Description order and the current one (-1: none).
  std::vector<std::string> templateNames();
  int currentTemplate();
  void selectTemplate(int row);
  void BitBtn_NewClick();
  void BitBtn_StoreClick();
  void BitBtn_RecallClick();
  // The template entries the last Recall could not put on the list because their data
  // could not be read (their errors were shown), in template order.
  const std::vector<std::string>& recallFailures() const { return recallFailures_; }
  void BitBtn_DeleteClick();
  void StoreTemplateItems();

  // --- Print run -----------------------------------------------------------------
  void BitBtn_PrintClick();
  // True while a job runs: the list, the templates and the screen itself stay as they
  // are until it ends (only the status window's Cancel acts).
  bool printing() const { return printing_; }
  // The run over the print list; it holds the report system's four job events while
  // the screen exists.
  qx::print::PrintRun& printRun() { return run_; }
  // The proposed output file name of the claim at this moment.
  std::string AutomaticOutputFileName() const;
  // The job's title, which the print service shows and a PDF or HTML file carries: the
  // claim and what the job prints, the recalled template's name while the list is as
  // recalled, else the entries' texts (those beyond the longest title a print service
  // takes are counted: "... and 3 more").
  std::string JobTitle() const;

  // --- Flood-claim audit and estimate data export -----------------------------------
  // Runs the flood audit and prints its findings through the report system (a box when
  // there are none).
  void Btn_FloodClick();
  // The claim's estimates in their text-export layout as one RTF file in the export
  // folder; the print list then holds the estimates.
  void Btn_PrinttoFileClick();
  // Replaces the print list with the claim's building, contents, APS and ALE items.
  void SelectEstimatesForExport();
  // Where "QTWPath.ini" is read (empty: the program's folder).
  std::filesystem::path ExportIniPath;

  // The id of the first row of the outline component a kind is listed by (0: the
  // claim holds none, or the kind has no component), as the list was last filled.
  int firstRowOf(int kind) const;

  bool ListRebuilding = false;
  bool FloodPolicy = false;

  // Told after every change the window must show (trees, selection, panel, buttons).
  std::function<void()> onChanged;
  // Runs the wait window around a long step; tests leave it empty.
  std::function<std::function<void()>(const std::string& caption)> showWait;

  qx::paradox::Table& templateTable() { return *tablePGT_; }

 private:
  void changed();
  void fillSources();
  void addGroup(std::string_view caption, std::string_view tableFile, int kind);
  // The factory's row of a kind; null for a kind it does not list.
  const PrintKindRow* kindRow(int kind) const;
  // Whether the claim holds a kind's items (its outline component as the list was last
  // filled, or its file now).
  bool holds(const PrintKindRow& row) const;
  // How a recalled template entry of a kind comes back: its item, or none (`keep`:
  // kept aside rather than dropped).
  std::optional<TSourceIdent> recalledSource(int kind, const std::string& description, bool& keep);
  int addSource(std::string text, int image, int parent, std::optional<TSourceIdent> ident);
  void TV_DestChange();
  void releasePanel();
  void removeEntry(int index);
  void confirmRemove(int index);
  void moveEntry(int from, int before);
  // A print form for an item; an item whose form cannot be made (its data cannot be
  // read) has its error shown once, sets failed and gives none.
  std::unique_ptr<TForm_VKRPrint> makeForm(const TSourceIdent& source, const std::string& text, bool& failed);
  // The claim the outline was built over, and a form made by the factory printing from it.
  qx::db::ClaimSession& session() const;
  // The claim's data folder, of the print templates and the help table; DataFolderError
  // for a screen of no claim.
  std::string dataFolder() const;
  std::unique_ptr<TForm_VKRPrint> createForm(const TSourceIdent& source);
  enum class Insert { Added, NoForm, Failed };
  Insert insertEntry(const SourceNode& node, int& before, int& last);
  bool findRowByDescription(std::string_view tableFile, const std::string& description, int& id);
  std::string currentTemplateId();
  std::function<void()> waitWindow(const std::string& caption);

  // A recalled template entry that this program cannot put in the print list (its kind
  // has no print form here, or the list never takes that kind).  It is stored again
  // unchanged with the list, at the place it was recalled at, so the shared template
  // keeps it, after the list entry it followed (it moves with that entry).
  struct KeptTemplateEntry {
    const TForm_VKRPrint* after = nullptr;  // the entry it follows (null: the start)
    qx::paradox::Value description;
    qx::paradox::Value kind;
    std::optional<std::vector<std::uint8_t>> options;  // empty: null
  };
  void storeKeptEntry(qx::paradox::Table& pgti, const std::string& id, const KeptTemplateEntry& kept);
  void storeEntryOptions(qx::paradox::Field& field, const PrintEntry& entry);
  // The print list handed to the print run.
  void loadRun();
  // One box that names the entries of the last job that could not be printed.
  void tellFailedEntries();
  // The job's pages are made: the "Generating" label says where they go now.
  void pagesMade();

  ClaimOutlineTree& outline_;
  // The session of a screen over an outline of no claim: its claim readers say none is
  // open.  The screen's own, so nothing a form of another screen sets in it is seen here.
  mutable qx::db::ClaimSession noClaim_;
  TDBReportSystem& reportSystem_;
  PrintFormFactory factory_;
  std::vector<SourceNode> sources_;
  std::vector<PrintEntry> list_;
  bool printing_ = false;
  std::vector<KeptTemplateEntry> kept_;
  std::vector<std::string> recallFailures_;
  // Changes of the print list so far, and the template last recalled with the count
  // its list was made at.
  int listChanges_ = 0;
  std::string recalledName_;
  int recalledAt_ = -1;
  int sourceSelected_ = -1;
  int sourcesRevision_ = 0;
  int selected_ = -1;
  bool excludeEnabled_ = false;
  TForm_VKRPrint* shownForm_ = nullptr;
  std::string labelGen_ = "Generating...";
  bool generatingVisible_ = false;
  int helpContext_ = 0;
  // The first row's id of each outline component that holds rows, by its tag.
  std::map<int, int> componentFirstRow_;
  std::unique_ptr<qx::paradox::Table> tablePGT_, tablePGTI_;
  struct Renderers;
  std::unique_ptr<Renderers> renderers_;
  qx::print::PrintRun run_;
};

}  // namespace qx::app
