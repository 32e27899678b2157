/*
 * Keeps the diagram library's categories and diagrams as one flat list of rows and carries out the
 * commands that rename, move, delete, view, save and load them. LoadLists rebuilds that list from
 * the tables; the click handlers turn a category index or a grid row into a selection, and the
 * commands work on that selection. Changes go through live queries with cached updates, after
 * which the lists are read again, so object references and indexes do not outlive a command but
 * record ids do. SaveDiagramToLibrary and LoadDiagramFromLibrary run the dialog through a
 * callback, then copy the drawing between the library table and the open diagram according to
 * Result and ChosenId.
 */
#include "qx/sketch/diaglibrary.h"

#include <algorithm>

#include "qx/base/format.h"
#include "qx/base/ui.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"
#include "qx/sketch/diagramform.h"
#include "qx/sketch/kvdraw.h"

namespace qx::sketch {

namespace px = qx::paradox;

namespace {

constexpr const char* kItemObjectError = "An error occurred while Loading the Item Object";
constexpr const char* kCategoryObjectError = "An error occurred while Loading the Category Object";
constexpr const char* kItemError = "An error occurred while Loading the Item";
constexpr const char* kTemplateError = "An error occurred while Locating Template";

// Stops an empty name before a table or query is given it. The constructor and the code that opens
// the library table directly both pass through here.
std::string libraryDatabase(const std::string& name) {
  if (name.empty()) throw qx::db::DataFolderError();
  return name;
}

using qx::paradox::abortSilentlyIf;

px::Scalar idScalar(std::int32_t id) { return px::Scalar::ofNumber(id); }

// Opens the library table and finds the diagram; raises when it is gone.
std::unique_ptr<px::Table> openLibraryItem(const std::string& database, std::int32_t id, bool readOnly) {
  // The caller gets the table open and standing on the record, so its fields can be read at once.
  // When the id is not found the exception leaves through the unique_ptr, which destroys the
  // table.
  auto table = std::make_unique<px::Table>();
  table->setDatabaseName(libraryDatabase(database));
  table->setTableName(kDiagLibTable);
  table->setReadOnly(readOnly);
  table->open();
  if (!table->locate("Unique", {idScalar(id)})) throw DiagLibraryError(kTemplateError);
  return table;
}

}  // namespace

TDiagLibrary::TDiagLibrary(std::string databaseName) : databaseName_(libraryDatabase(databaseName)) {}

TDiagLibrary::~TDiagLibrary() = default;

std::string TDiagLibrary::Caption() const {
  // Maintain breaks out to the final return, which also gives a caption for a value outside the
  // three cases.
  switch (Mode) {
    case LibraryMode::Load: return "Load Diagram from Library";
    case LibraryMode::Save: return "Save Diagram to Library";
    case LibraryMode::Maintain: break;
  }
  return "Maintain Diagram Library";
}

std::unique_ptr<px::Query> TDiagLibrary::FillCategoryQuery() const {
  auto q = std::make_unique<px::Query>();
  q->setDatabaseName(databaseName_);
  // Level 10 gets the categories of all users. Others get the rows carrying their own id: UserID 7
  // ends the statement with "where userid =7 order by Name".
  if (UserLevel == 10)
    q->setSql("select * from \"DiagLibCat.db\" order by Name");
  else
    q->setSql("Select * from \"DiagLibCat.db\" where userid =" + std::to_string(UserID) + " order by Name");
  // Live makes the result editable, and cached updates hold the edits back until applyUpdates and
  // commitUpdates are called. A post alone does not reach the table.
  q->setRequestLive(true);
  q->setCachedUpdates(true);
  q->open();
  return q;
}

std::unique_ptr<px::Query> TDiagLibrary::itemQuery(std::int32_t categoryId) const {
  auto q = std::make_unique<px::Query>();
  q->setDatabaseName(databaseName_);
  // There is no order clause, so the diagrams of a category appear in the order the query returns
  // them.
  q->setSql(std::vector<std::string>{"select * from DiagLib.db where", " category = :Category"});
  q->setParam("Category", idScalar(categoryId));
  q->setRequestLive(true);
  q->setCachedUpdates(true);
  q->open();
  return q;
}

void TDiagLibrary::FormShow() {
  LoadLists();
  // lbCatBoxClick raises on an index outside the list, so an empty library must skip it.
  if (HasCategories()) lbCatBoxClick(0);
  UpdateCategoryButtons();
}

void TDiagLibrary::FormClose() {
  // categories_ holds plain pointers to objects that rows_ owns, so both lists are emptied
  // together and the pointers go first.
  categories_.clear();
  rows_.clear();
  selectedCategory_ = selectedRow_ = -1;
  CloseView();
}

// Each category row is followed directly by its diagrams. Category A with two diagrams and then an
// empty category B give rows A, a1, a2, B: Position is 0 for A and 3 for B, while categories_
// holds just A and B. The selection and the item flags are reset because they refer to the old
// rows.
void TDiagLibrary::LoadLists() {
  categories_.clear();
  rows_.clear();
  selectedCategory_ = selectedRow_ = -1;
  topRow_ = 0;
  itemEdit_ = itemLoad_ = false;
  auto categories = FillCategoryQuery();
  for (categories->first(); !categories->eof(); categories->next()) {
    auto category = std::make_unique<TIDObject>();
    category->Id = categories->fieldByName("Unique").asInteger();
    category->IsCategory = true;
    // Taken before the push, so the size is the index this category is about to get.
    category->Position = static_cast<int>(rows_.size());
    category->IsSystem = categories->fieldByName("SystemCategory").asInteger() == 1;
    category->Name = qx::base::UpperCase(categories->fieldByName("Name").asString());
    // The plain pointer is taken before the move. The object stays where it is when its unique_ptr
    // moves or rows_ grows, so the pointer remains good until rows_ is cleared.
    TIDObject* owner = category.get();
    categories_.push_back(owner);
    rows_.push_back(std::move(category));
    auto items = itemQuery(owner->Id);
    for (items->first(); !items->eof(); items->next()) {
      auto item = std::make_unique<TIDObject>();
      item->Id = items->fieldByName("Unique").asInteger();
      item->Category = owner;
      item->Name = items->fieldByName("Name").asString();
      item->IsSystem = items->fieldByName("SystemDiagram").asInteger() == 1;
      rows_.push_back(std::move(item));
    }
  }
}

TIDObject& TDiagLibrary::selectedCategoryObject() const {
  if (selectedCategory_ < 0 || selectedCategory_ >= static_cast<int>(categories_.size()))
    throw DiagLibraryError(kItemObjectError);
  return *categories_[static_cast<std::size_t>(selectedCategory_)];
}

TIDObject& TDiagLibrary::selectedItemObject() const {
  if (selectedRow_ < 0 || selectedRow_ >= static_cast<int>(rows_.size())) throw DiagLibraryError(kItemObjectError);
  return *rows_[static_cast<std::size_t>(selectedRow_)];
}

// Finds a category again after a reload, when its index may have changed but its id has not.
// Returns -1 when it is gone, which the selection reads as nothing selected.
int TDiagLibrary::categoryIndexOf(std::int32_t id) const {
  for (std::size_t i = 0; i < categories_.size(); ++i)
    if (categories_[i]->Id == id) return static_cast<int>(i);
  return -1;
}

// Relies on the row order LoadLists builds: if the next row is another category, or there is no
// next row, the category is empty.
bool TDiagLibrary::categoryHasDiagrams(const TIDObject& category) const {
  const auto next = static_cast<std::size_t>(category.Position + 1);
  return next < rows_.size() && !rows_[next]->IsCategory;
}

void TDiagLibrary::UpdateCategoryButtons() {
  // Both flags start off, so the early returns for no selection and for a system category leave
  // the two commands disabled.
  catRename_ = catDelete_ = false;
  if (!HasCategories() || selectedCategory_ < 0) return;
  if (selectedCategory_ >= static_cast<int>(categories_.size())) throw DiagLibraryError(kCategoryObjectError);
  const TIDObject& category = *categories_[static_cast<std::size_t>(selectedCategory_)];
  if (category.IsSystem) return;
  catRename_ = true;
  catDelete_ = !categoryHasDiagrams(category);
}

void TDiagLibrary::lbCatBoxClick(int index) {
  if (index < 0 || index >= static_cast<int>(categories_.size())) throw DiagLibraryError(kItemObjectError);
  selectedCategory_ = index;
  const TIDObject& category = *categories_[static_cast<std::size_t>(index)];
  // With 20 rows, 8 of them visible, and a category at 15, the top row is min(15, 12) = 12,
  // because scrolling further would run past the last row. When all rows fit, max(0, ...) keeps it
  // at 0.
  const int rows = static_cast<int>(rows_.size());
  // The category's row at the top, as far as the grid scrolls.
  topRow_ = VisibleRows > 0 ? std::min(category.Position, std::max(0, rows - VisibleRows)) : category.Position;
  // Goes to the first diagram of the category, or to the category's own row when it has none, so a
  // valid row is always selected.
  sgDiagramsSelectCell(categoryHasDiagrams(category) ? category.Position + 1 : category.Position);
  UpdateCategoryButtons();
}

void TDiagLibrary::sgDiagramsSelectCell(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) throw DiagLibraryError(kItemObjectError);
  selectedRow_ = row;
  const TIDObject& object = *rows_[static_cast<std::size_t>(row)];
  // A system diagram can be loaded but not edited; a category row allows neither.
  itemLoad_ = !object.IsCategory;
  itemEdit_ = !object.IsCategory && !object.IsSystem;
}

void TDiagLibrary::sgDiagramsClick(int row) {
  sgDiagramsSelectCell(row);
  const TIDObject& object = *rows_[static_cast<std::size_t>(row)];
  // A diagram row leads to its owner, so clicking anywhere in the grid also moves the category
  // selection along.
  const TIDObject* category = object.IsCategory ? &object : object.Category;
  if (!category) throw DiagLibraryError(kItemObjectError);
  selectedCategory_ = categoryIndexOf(category->Id);
  UpdateCategoryButtons();
}

// The shared path for renaming, moving and deleting. The row is located first, so change acts on
// the right record, and the cached update is applied and committed last. If change throws, neither
// of those two steps runs.
void TDiagLibrary::changeRow(px::Query& query, std::int32_t id, const std::function<void(px::Query&)>& change) {
  if (!query.locate("Unique", {idScalar(id)})) throw DiagLibraryError(kItemError);
  change(query);
  query.applyUpdates();
  query.commitUpdates();
}

void TDiagLibrary::reloadKeepingCategory(std::int32_t categoryId) {
  // LoadLists clears the selection and just the category is put back. No grid row is selected
  // afterwards, so the item commands raise until one is picked.
  LoadLists();
  selectedCategory_ = categoryIndexOf(categoryId);
  UpdateCategoryButtons();
}

// --- Category commands -------------------------------------------------------------------

void TDiagLibrary::btnCategoriesAddClick() {
  std::string name;
  if (!qx::base::ui().inputQuery("Add New Category", "Enter a Name for a New Category", name)) return;
  auto q = FillCategoryQuery();
  q->append();
  q->fieldByName("Name").setAsString(name);
  q->fieldByName("UserID").setAsInteger(UserID);
  q->post();
  q->applyUpdates();
  q->commitUpdates();
  // The query is released before LoadLists opens its own on the same table.
  q.reset();
  LoadLists();
  // The list is sorted by name, so the category selected here is the first one and not necessarily
  // the new one.
  if (HasCategories()) lbCatBoxClick(0);
  UpdateCategoryButtons();
}

void TDiagLibrary::btnCategoriesRenameClick() {
  // The id is copied because LoadLists destroys the object it came from.
  const std::int32_t id = selectedCategoryObject().Id;
  std::string name;
  if (!qx::base::ui().inputQuery("Rename Category", "Enter a New Name for the Category", name)) return;
  changeRow(*FillCategoryQuery(), id, [&](px::Query& q) {
    q.edit();
    q.fieldByName("Name").setAsString(name);
    q.post();
  });
  LoadLists();
  // A new name can move the category within the sorted list, so it is looked up by id and not by
  // its old index.
  const int index = categoryIndexOf(id);
  if (index >= 0) lbCatBoxClick(index);
  UpdateCategoryButtons();
}

void TDiagLibrary::btnCategoriesDeleteClick() {
  const TIDObject& category = selectedCategoryObject();
  if (category.IsSystem) {
    qx::base::ui().showError("You cannot delete a SYSTEM category.");
    return;
  }
  // Its diagrams would be left without a category.
  if (categoryHasDiagrams(category)) return;
  if (!qx::base::ui().confirm("Delete Category:" + category.Name + "?")) return;
  // The category reference is used up to here and no later, since LoadLists frees the object.
  changeRow(*FillCategoryQuery(), category.Id, [](px::Query& q) { q.remove(); });
  LoadLists();
  if (HasCategories()) lbCatBoxClick(0);
  UpdateCategoryButtons();
}

// --- Diagram commands --------------------------------------------------------------------

void TDiagLibrary::btnDiagItemsEditClick() {
  const TIDObject& item = selectedItemObject();
  if (item.IsCategory || item.IsSystem) return;
  // Both ids are copied before the reload frees the item. Category is set for every row that is
  // not itself a category, so it can be followed after the test above.
  const std::int32_t id = item.Id, categoryId = item.Category->Id;
  std::string name;
  if (!qx::base::ui().inputQuery("Rename Diagram", "Enter a new name for the Diagram", name)) return;
  changeRow(*itemQuery(categoryId), id, [&](px::Query& q) {
    q.edit();
    q.fieldByName("Name").setAsString(name);
    q.post();
  });
  reloadKeepingCategory(categoryId);
}

void TDiagLibrary::btnDiagItemsDeleteClick() {
  const TIDObject& item = selectedItemObject();
  if (item.IsCategory || item.IsSystem) return;
  const std::int32_t id = item.Id, categoryId = item.Category->Id;
  if (!qx::base::ui().confirm("Delete Diagram:" + item.Name + "?")) return;
  changeRow(*itemQuery(categoryId), id, [](px::Query& q) { q.remove(); });
  reloadKeepingCategory(categoryId);
}

bool TDiagLibrary::CanStartDrag(int row) const {
  // A drag has to start on the row already selected, because DropOnCategory moves the selected
  // item and is not told a row.
  if (row != selectedRow_ || row < 0 || row >= static_cast<int>(rows_.size())) return false;
  const TIDObject& item = *rows_[static_cast<std::size_t>(row)];
  return !item.IsCategory && !item.IsSystem;
}

bool TDiagLibrary::CanDrop(int categoryIndex) const {
  // Passing the selected row makes the equality test in CanStartDrag hold, which leaves its range,
  // category and system checks to decide. The current category is refused as a target.
  return CanStartDrag(selectedRow_) && categoryIndex >= 0 && categoryIndex < static_cast<int>(categories_.size()) &&
         categoryIndex != selectedCategory_;
}

void TDiagLibrary::DropOnCategory(int categoryIndex) {
  if (!CanDrop(categoryIndex)) return;
  const TIDObject& item = selectedItemObject();
  const std::int32_t id = item.Id, from = item.Category->Id;
  const std::int32_t to = categories_[static_cast<std::size_t>(categoryIndex)]->Id;
  // The query is opened on the old category, where the row still is. Afterwards the view stays on
  // that category and does not follow the diagram.
  changeRow(*itemQuery(from), id, [&](px::Query& q) {
    q.edit();
    q.fieldByName("Category").setAsInteger(to);
    q.post();
  });
  reloadKeepingCategory(from);
}

void TDiagLibrary::btnDiagItemsSaveClick() {
  // ChosenId carries a category id here and a diagram id in btnDiagItemsLoadClick. The function
  // that ran the dialog reads it according to the Mode it set.
  ChosenId = selectedCategoryObject().Id;
  Result = LibraryResult::Yes;
}

void TDiagLibrary::btnDiagItemsLoadClick() {
  const TIDObject& item = selectedItemObject();
  if (item.IsCategory) {
    qx::base::ui().showError(
        "Cannot load a category into current diagram.  Please select a \ndiagram template to load into current "
        "diagram.");
    return;
  }
  ChosenId = item.Id;
  Result = LibraryResult::Yes;
}

void TDiagLibrary::btnViewClick() {
  const TIDObject& item = selectedItemObject();
  if (item.IsCategory) return;
  CloseView();
  auto table = openLibraryItem(databaseName_, item.Id, true);
  // Declared after the table, so if a step below throws, the viewer is destroyed before the table
  // it points to.
  auto viewer = std::make_unique<TKVDraw>();
  viewer->ViewOnly = true;
  viewer->SetReadOnly(true);
  viewer->SetDataSource(table.get());
  viewer->SetDataField("DiagramBlob");
  // A view never writes into the library.
  viewer->SetStoringSuspended(true);
  viewer->DataChange();
  // Moving the unique_ptr does not move the table, so the pointer given to the viewer stays good.
  viewTable_ = std::move(table);
  viewer_ = std::move(viewer);
}

void TDiagLibrary::CloseView() {
  // The viewer goes first because it holds a plain pointer to viewTable_. With no view open this
  // does nothing.
  viewer_.reset();
  if (viewTable_) viewTable_->close();
  viewTable_.reset();
}

// --- The diagram form's two buttons --------------------------------------------------

bool SaveDiagramToLibrary(px::Table& diagram, TKVDraw& draw, const std::string& proposedName,
                          const DiagLibraryRunner& showModal, const std::string& libraryDb) {
  draw.Changed();
  // The diagram row is posted and put straight back into edit, so the user can go on drawing
  // whether or not the dialog is confirmed.
  abortSilentlyIf(qx::db::GuardedPost(&diagram, qx::db::kGeneralDbError));
  abortSilentlyIf(qx::db::GuardedEdit(&diagram, qx::db::kGeneralDbError));
  TDiagLibrary library(libraryDb);
  library.Mode = LibraryMode::Save;
  library.Name = proposedName;
  showModal(library);
  // On any other result nothing is added to the library, though the diagram row has already been
  // posted above.
  if (library.Result != LibraryResult::Yes) return false;
  px::Table lib;
  lib.setDatabaseName(libraryDatabase(libraryDb));
  lib.setTableName(kDiagLibTable);
  lib.open();
  try {
    lib.append();
    // Read back from the dialog and not from proposedName, so a name changed there is the one
    // stored.
    lib.fieldByName("Name").setAsString(library.Name);
    lib.fieldByName("Category").setAsInteger(library.ChosenId);
    lib.fieldByName("DiagramBlob").setAsBytes(diagram.fieldByName("DiagramBlob").asBytes());
    lib.fieldByName("Calc").setAsString(diagram.fieldByName("Calc").asString());
    lib.post();
  } catch (...) {
    // A failure can also come from append or after the post, so the new record is cancelled only
    // while the table is still inserting. The error is then passed on.
    if (lib.state() == px::DataSetState::Insert) lib.cancel();
    lib.close();
    throw;
  }
  lib.close();
  return true;
}

bool LoadDiagramFromLibrary(px::Table& diagram, TKVDraw& draw, const DiagLibraryRunner& showModal,
                            const std::string& libraryDb) {
  TDiagLibrary library(libraryDb);
  library.Mode = LibraryMode::Load;
  showModal(library);
  if (library.Result != LibraryResult::Yes) return false;
  auto lib = openLibraryItem(libraryDb, library.ChosenId, true);
  // The bytes are copied out so the library can be closed before the diagram row is touched.
  const std::vector<std::uint8_t> bytes = lib->fieldByName("DiagramBlob").asBytes();
  lib->close();
  abortSilentlyIf(qx::db::GuardedEdit(&diagram, kDiagEdit));
  diagram.fieldByName("DiagramBlob").setAsBytes(bytes);
  abortSilentlyIf(qx::db::GuardedPost(&diagram, kDiagPost));
  // Runs after the post, so the component shows the drawing now stored in the row.
  draw.DataChange();
  return true;
}

}  // namespace qx::sketch
