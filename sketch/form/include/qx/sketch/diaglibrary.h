#pragma once
// The diagram library: reusable sketches in the data folder's "DiagLib.db", grouped in
// the categories of "DiagLibCat.db".  TDiagLibrary is the library window's logic
// without the window: the category list, the grid of categories and their diagrams,
// the buttons' states and the commands.  The window asks its questions through the UI
// service.  Storing a diagram in the library and copying one into a diagram row are
// the diagram form's (SaveDiagramToLibrary, LoadDiagramFromLibrary).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qx::paradox {
class Query;
class Table;
}  // namespace qx::paradox

namespace qx::sketch {

class TKVDraw;

inline constexpr const char* kDiagLibTable = "DiagLib.db";
inline constexpr const char* kDiagLibCatTable = "DiagLibCat.db";

// A failure of the library shown as a plain error box; the lists stay as they were.
class DiagLibraryError : public std::runtime_error {
 public:
  explicit DiagLibraryError(const std::string& message) : std::runtime_error(message) {}
};

// One entry of the category list or of the grid.
struct TIDObject {
  std::int32_t Id = 0;  // Unique of the row
  bool IsCategory = false;
  int Position = -1;                  // a category: its row in the grid
  TIDObject* Category = nullptr;      // a diagram: its category's object
  std::string Name;                   // category names upper-cased
  bool IsSystem = false;
};

enum class LibraryMode { Maintain, Save, Load };
// How the window closed: Yes is a choice; OK ("Done") and Cancel are none.
enum class LibraryResult { None, Yes, OK, Cancel };

class TDiagLibrary {
 public:
  // databaseName: the folder holding the two tables, the data folder; an empty one
  // raises DataFolderError.
  explicit TDiagLibrary(std::string databaseName);
  ~TDiagLibrary();
  TDiagLibrary(const TDiagLibrary&) = delete;
  TDiagLibrary& operator=(const TDiagLibrary&) = delete;

  // --- Set by the caller before the window shows ------------------------------------
  LibraryMode Mode = LibraryMode::Maintain;
  // Save mode: the proposed name; after a Yes the name chosen.
  std::string Name;
  // 10 lists every user's categories; this program leaves it 0.
  int UserLevel = 0;
  std::int32_t UserID = 0;

  // --- Results --------------------------------------------------------------------
  LibraryResult Result = LibraryResult::None;
  // Save: the category chosen; load: the diagram chosen.
  std::int32_t ChosenId = 0;

  // --- Window state -------------------------------------------------------------------
  std::string Caption() const;
  const std::vector<TIDObject*>& Categories() const { return categories_; }
  const std::vector<std::unique_ptr<TIDObject>>& Rows() const { return rows_; }
  int SelectedCategory() const { return selectedCategory_; }  // list index, -1 none
  int SelectedRow() const { return selectedRow_; }            // grid row, -1 none
  int TopRow() const { return topRow_; }
  bool HasCategories() const { return !categories_.empty(); }
  // "Create Categories ..." shows without categories, "Pick a category ..." with.
  bool CreateLabelVisible() const { return !HasCategories(); }
  bool PickLabelVisible() const { return HasCategories(); }
  bool GridVisible() const { return HasCategories() && Mode != LibraryMode::Save; }
  bool ButtonPanelVisible() const { return HasCategories(); }
  bool CategoryRenameEnabled() const { return catRename_; }
  bool CategoryDeleteEnabled() const { return catDelete_; }
  bool DiagramRenameEnabled() const { return itemEdit_; }
  bool DiagramDeleteEnabled() const { return itemEdit_; }
  bool LoadEnabled() const { return itemLoad_; }
  bool ViewEnabled() const { return itemLoad_; }
  // The grid rows the window can show at once (for the scroll limit); 0 shows all.
  int VisibleRows = 0;

  // --- Handlers ---------------------------------------------------------------------
  void FormShow();
  void FormClose();
  void LoadLists();
  void UpdateCategoryButtons();
  void lbCatBoxClick(int index);
  void sgDiagramsClick(int row);
  void sgDiagramsSelectCell(int row);

  void btnCategoriesAddClick();
  void btnCategoriesRenameClick();
  void btnCategoriesDeleteClick();
  void btnDiagItemsEditClick();
  void btnDiagItemsDeleteClick();
  void btnDiagItemsSaveClick();
  void btnDiagItemsLoadClick();

  // Dragging a diagram onto another category of the list.
  bool CanStartDrag(int row) const;
  bool CanDrop(int categoryIndex) const;
  void DropOnCategory(int categoryIndex);

  // "View": the selected diagram's sketch shown read-only from the library table;
  // "Close" (CloseView) closes the table again.
  void btnViewClick();
  void CloseView();
  bool Viewing() const { return viewTable_ != nullptr; }
  TKVDraw* Viewer() const { return viewer_.get(); }

 private:
  // The live queries, opened per operation (FillCategoryQuery and the item query).
  std::unique_ptr<qx::paradox::Query> FillCategoryQuery() const;
  std::unique_ptr<qx::paradox::Query> itemQuery(std::int32_t categoryId) const;
  TIDObject& selectedCategoryObject() const;
  TIDObject& selectedItemObject() const;
  int categoryIndexOf(std::int32_t id) const;
  bool categoryHasDiagrams(const TIDObject& category) const;
  // After a diagram command: the lists rebuilt, the same category selected, no row.
  void reloadKeepingCategory(std::int32_t categoryId);
  // Locates the row by Unique, runs the change, posts, applies and commits.
  void changeRow(qx::paradox::Query& query, std::int32_t id, const std::function<void(qx::paradox::Query&)>& change);

  std::string databaseName_;
  std::vector<TIDObject*> categories_;
  std::vector<std::unique_ptr<TIDObject>> rows_;
  int selectedCategory_ = -1;
  int selectedRow_ = -1;
  int topRow_ = 0;
  bool catRename_ = false, catDelete_ = false, itemEdit_ = false, itemLoad_ = false;
  std::unique_ptr<qx::paradox::Table> viewTable_;
  std::unique_ptr<TKVDraw> viewer_;
};

// The window shown modally in a mode; returns the library's state after it closed
// (the widget layer installs the window, tests a scripted one).
using DiagLibraryRunner = std::function<void(TDiagLibrary& library)>;

// The diagram form's "Save": the drawing stored into the row, the row posted and
// back in edit, the library asked for a category and name; on Yes a new library row
// with the name, the category and the row's drawing and calculation lines.  True when
// a row was stored.
bool SaveDiagramToLibrary(qx::paradox::Table& diagram, TKVDraw& draw, const std::string& proposedName,
                          const DiagLibraryRunner& showModal, const std::string& libraryDatabase);
// The diagram form's "Load": on a Yes the chosen library diagram's drawing replaces
// the row's (its calculation lines stay) and the row is posted; the sketch component
// shows it.  A diagram no longer in the library raises DiagLibraryError and leaves
// the row as it was.  True when a drawing was loaded.
bool LoadDiagramFromLibrary(qx::paradox::Table& diagram, TKVDraw& draw, const DiagLibraryRunner& showModal,
                            const std::string& libraryDatabase);

}  // namespace qx::sketch
