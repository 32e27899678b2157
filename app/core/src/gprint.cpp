/*
 * Lists what the claim can print, keeps the user's print list, stores and recalls it as templates,
 * and runs the report job. fillSources builds the source tree from the factory's kinds and the
 * claim's outline; adding a node makes a print form that the list entry holds. The shown form, the
 * kept template entries and the run hold plain pointers to those forms, so they must be dropped or
 * redirected before an entry goes. listChanges_ counts changes, which tells whether a recalled
 * list is still as recalled. While printing_ is set, adding, removing, moving and storing entries
 * return at once.
 */
#include "qx/app/core/gprint.h"

#include <QDateTime>
#include <algorithm>

#include "qx/claimrun/outline.h"
#include "qx/print/print_defaults.h"
#include "qx/print/report_system.h"
#include "qx/base/format.h"
#include "qx/base/ini.h"
#include "qx/base/paths.h"
#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/db/helpers.h"
#include "qx/db/settings.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"
#include "qx/report/canvas.h"
#include "qx/report/render_image.h"
#include "qx/report/render_pdf.h"
#include "qx/report/render_text.h"

namespace qx::app {

using qx::claimrun::OutlineNode;

using namespace qx::print;
namespace fs = std::filesystem;
using qx::base::ui;
using qx::db::kGeneralDbError;
using qx::paradox::DatabaseError;
using qx::paradox::DataSetState;
using qx::paradox::Query;
using qx::paradox::Table;

namespace {

// Runs one user action: a guarded operation's silent abort ends it quietly, any other
// failure is shown with its message (the action never leaves an event handler by an
// exception).
template <class F>
void runAction(F&& action) {
  try {
    action();
  } catch (const DatabaseError& e) {
    if (!e.silent()) ui().showError(e.what());
  } catch (const std::exception& e) {
    ui().showError(e.what());
  }
}

// Makes one pass and continues after each hit in the old text, so what it inserts is not searched
// again. `from` must not be empty, or the search would stay at the same place for ever.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text, pos, std::string::npos);
  text = std::move(out);
}

using qx::paradox::abortSilentlyIf;

// Drops every stored entry of a template.  The key goes in as a parameter, never spliced
// into the statement.
void deleteTemplateItems(const std::string& dataFolder, int templateId) {
  Query q;
  q.setDatabaseName(dataFolder);
  q.setSql(std::vector<std::string>{"DELETE FROM PGTI", "  WHERE PGTID = :PGTID"});
  q.setParam("PGTID", qx::paradox::Scalar::ofNumber(templateId));
  q.execSql();
}

// An item whose data cannot be read is left out with its error shown once: a guarded
// operation's silent abort has shown its box already.
void showItemFailure(const std::string& item, const std::exception& e) {
  if (const auto* db = dynamic_cast<const DatabaseError*>(&e); db && db->silent()) return;
  ui().showError("\"" + item + "\" is left out: it could not be read.\r\n" + e.what());
}

// Binds a table to the claim's folder without opening it; opening and closing stay with the
// caller.
std::unique_ptr<Table> claimTable(const qx::db::ClaimSession& session, std::string_view tableFile) {
  auto t = std::make_unique<Table>();
  t->setDatabaseName(qx::db::GetClaimDir(session).string());
  t->setTableName(tableFile);
  return t;
}

}  // namespace

// Turns free text into part of a file name: "Smith & Sons (NY)" becomes "Smith_AND_Sons_NY_". The
// result can be empty, as for "?", so callers that need a name must supply one.
std::string CleanFileNamePart(std::string_view text) {
  std::string s(text);
  if (s.empty()) return s;
  replaceAll(s, " ", "_");
  replaceAll(s, "&", "_AND_");
  for (const char* c : {"+", "-", "=", "*", "/", "\\", "(", ")", "[", "]", "`", "\"", "'", "!", ":", "<", ">", "?",
                        "|", ",", "."})
    replaceAll(s, c, "_");
  // One pass only halves a run of underscores, so it is done twice: "____" becomes "__" and then
  // "_".
  replaceAll(s, "__", "_");
  replaceAll(s, "__", "_");
  if (!s.empty() && s[0] == '_') s.erase(0, 1);
  return s;
}

// The export renderers the screen carries, offered by the set-up while it exists.
struct GPrintScreen::Renderers {
  qx::report::PdfRenderer pdf;
  qx::report::HtmlRenderer html;
  qx::report::RtfRenderer rtf;
  qx::report::JpegRenderer jpeg;
  qx::report::TiffRenderer tiff;
  // Declared last and so destroyed first: each registration ends while its renderer still exists.
  std::vector<std::unique_ptr<qx::report::RendererRegistration>> registered;
  explicit Renderers(qx::report::RendererRegistry& registry) {
    for (qx::report::Renderer* r : std::initializer_list<qx::report::Renderer*>{&pdf, &html, &rtf, &jpeg, &tiff})
      registered.push_back(std::make_unique<qx::report::RendererRegistration>(*r, registry));
  }
};

GPrintScreen::GPrintScreen(ClaimOutlineTree& outline, TDBReportSystem& reportSystem, PrintFormFactory factory)
    : outline_(outline), reportSystem_(reportSystem), factory_(std::move(factory)), run_(reportSystem.Job) {
  // Registers with the report system's own registry when it has one, else with the shared one.
  renderers_ = std::make_unique<Renderers>(reportSystem_.Renderers ? *reportSystem_.Renderers
                                                                   : qx::report::rendererRegistry());
  // The print templates of the claim's data folder; the folder is bound when the screen
  // shows (a screen of no claim has none).
  tablePGT_ = std::make_unique<Table>();
  tablePGT_->setTableName("PGT.db");
  tablePGT_->setIndexFieldNames("Description");
  tablePGTI_ = std::make_unique<Table>();
  tablePGTI_->setTableName("PGTI.db");
  // Both callbacks capture this screen, which is why the destructor clears them first.
  run_.onItemSwitch = [this](int index) { selectEntry(index); };
  run_.onPagesMade = [this] { pagesMade(); };
}

GPrintScreen::~GPrintScreen() {
  run_.onItemSwitch = nullptr;
  run_.onPagesMade = nullptr;
  ListRebuilding = true;
  // The shown form belongs to a list entry, so the pointer is dropped before the list is emptied.
  shownForm_ = nullptr;
  list_.clear();
  try {
    if (tablePGT_->active()) tablePGT_->close();
    if (tablePGTI_->active()) tablePGTI_->close();
  } catch (...) {
  }
}

void GPrintScreen::changed() {
  if (onChanged) onChanged();
}

// Gives back the function that closes the wait window. Without a showWait hook it is one that does
// nothing, so callers can call it without a test.
std::function<void()> GPrintScreen::waitWindow(const std::string& caption) {
  if (showWait) return showWait(caption);
  return [] {};
}

// ------------------------------------------------------------------ available items

int GPrintScreen::addSource(std::string text, int image, int parent, std::optional<TSourceIdent> ident) {
  // The returned index identifies the node from here on: children name it as their parent, and -1
  // means top level. It holds until the sources are rebuilt.
  sources_.push_back(SourceNode{std::move(text), image, parent, ident, false});
  return static_cast<int>(sources_.size()) - 1;
}

// Gives the children in the order they were added; -1 asks for the top level. Callers rely on that
// order for the next item and for the order of a group's entries.
std::vector<int> GPrintScreen::sourceChildren(int parent) const {
  std::vector<int> out;
  for (std::size_t i = 0; i < sources_.size(); ++i)
    if (sources_[i].parent == parent) out.push_back(static_cast<int>(i));
  return out;
}

int GPrintScreen::findSource(std::string_view text) const {
  for (std::size_t i = 0; i < sources_.size(); ++i)
    if (sources_[i].text == text) return static_cast<int>(i);
  return -1;
}

// An index outside the tree clears the selection, so later uses need only test for a negative
// value.
void GPrintScreen::selectSource(int index) {
  sourceSelected_ = index >= 0 && index < static_cast<int>(sources_.size()) ? index : -1;
  changed();
}

void GPrintScreen::addGroup(std::string_view caption, std::string_view tableFile, int kind) {
  // The rows are read first: a table that cannot be read leaves its whole group out.
  std::vector<std::pair<std::string, int>> rows;
  try {
    auto table = claimTable(session(), tableFile);
    abortSilentlyIf(qx::db::GuardedOpen(table.get(), kGeneralDbError));
    for (table->first(); !table->eof(); table->next()) {
      const int id = table->fieldByName("UniqueTransaction").asInteger();
      // Rows with a negative number are not offered; findRowByDescription leaves them out in the
      // same way when a template is recalled.
      if (id < 0) continue;
      rows.emplace_back(table->fieldByName("Description").asString(), id);
    }
    abortSilentlyIf(qx::db::GuardedClose(table.get(), kGeneralDbError));
  } catch (const std::exception& e) {
    showItemFailure(std::string(caption), e);
    return;
  }
  // A table without usable rows still gives a group node. It has no identity of its own, so adding
  // it to the print list adds nothing.
  const int group = addSource(std::string(caption), 0, -1, std::nullopt);
  for (auto& [text, id] : rows) addSource(std::move(text), 1, group, TSourceIdent{kind, id, false, 0});
  sources_[static_cast<std::size_t>(group)].expanded = true;
}

// Null for a number the factory does not know; firstRowOf then answers 0, and a recalled entry is
// kept aside.
const PrintKindRow* GPrintScreen::kindRow(int kind) const {
  for (const PrintKindRow& row : factory_.kinds)
    if (row.kind == kind) return &row;
  return nullptr;
}

// Reads the component map that fillSources builds, so an answer by outline tag is only as fresh as
// the last fill.
bool GPrintScreen::holds(const PrintKindRow& row) const {
  if (row.outlineTag != 0) return componentFirstRow_.count(row.outlineTag) != 0;
  if (!row.claimFile.empty()) return qx::base::fileExistsCI(qx::db::GetClaimDir(session()) / row.claimFile);
  return true;
}

int GPrintScreen::firstRowOf(int kind) const {
  const PrintKindRow* row = kindRow(kind);
  if (!row || row->outlineTag == 0) return 0;
  const auto it = componentFirstRow_.find(row->outlineTag);
  return it == componentFirstRow_.end() ? 0 : it->second;
}

void GPrintScreen::fillSources() {
  // What the claim holds, from the outline's component items.
  componentFirstRow_.clear();
  // Outline items are numbered from 1. Only second-level items with a table and at least one child
  // enter the map, so a tag in it means the component has rows; the value is the first row's code.
  for (int i = 1; i <= outline_.itemCount(); ++i) {
    const OutlineNode& n = outline_.item(i);
    if (n.level != 2 || !n.table || outline_.directChildCount(i) < 1) continue;
    const int firstChild = outline_.firstChild(i);
    componentFirstRow_[n.tag] = firstChild > 0 ? outline_.item(firstChild).code() : 0;
  }

  sources_.clear();
  sourceSelected_ = -1;
  // Tells the view that node indexes it remembers are out of date.
  ++sourcesRevision_;
  // The factory's kinds in its order, each where the claim holds it.
  for (const PrintKindRow& row : factory_.kinds) {
    // A kind is skipped when the factory's optional `built` test refuses it or the claim does not
    // hold it.
    if ((factory_.built && !factory_.built(row.kind)) || !holds(row)) continue;
    if (row.shape == KindShape::Group) {
      addGroup(row.caption, row.rowsTable, row.kind);
    } else {
      // -1 marks a claim-wide item without a row.
      const int id = row.shape == KindShape::FirstRow ? firstRowOf(row.kind) : -1;
      addSource(row.caption, 1, -1, TSourceIdent{row.kind, id, false, 0});
    }
  }
}

void GPrintScreen::FormShow() {
  // The sources are filled before the template table is opened, so a failed open still leaves them
  // listed. The selection follows last, because fillSources resets it.
  runAction([&] {
    ListRebuilding = false;
    fillSources();
    // Both tables get their folder here, but only the templates are opened; the entries table is
    // opened while a template is stored.
    for (Table* t : {tablePGT_.get(), tablePGTI_.get()}) t->setDatabaseName(dataFolder());
    abortSilentlyIf(qx::db::GuardedOpen(tablePGT_.get(), kGeneralDbError));
    sourceSelected_ = sources_.empty() ? -1 : 0;
    FloodPolicy = qx::db::IsFloodPolicy(session());
    helpContext_ = qx::db::GetHelpTopic(dataFolder(), "Global Print Screen");
  });
  changed();
}

// Refused while a job runs. The shown form is released before the list that holds it is cleared,
// and the kept entries go too because they point into it.
void GPrintScreen::FormClose() {
  if (printing_) return;
  releasePanel();
  ListRebuilding = true;
  list_.clear();
  ++listChanges_;
  kept_.clear();
  selected_ = -1;
  sources_.clear();
  sourceSelected_ = -1;
  ++sourcesRevision_;
  runAction([&] { abortSilentlyIf(qx::db::GuardedClose(tablePGT_.get(), kGeneralDbError)); });
  changed();
}

bool GPrintScreen::exportDataVisible() const { return session().EditionCode == 4; }

std::string GPrintScreen::dataFolder() const { return qx::db::RequireDataFolder(session()).string(); }

qx::db::ClaimSession& GPrintScreen::session() const {
  // A screen over an outline of no claim reads as no claim open.
  return outline_.session ? *outline_.session : noClaim_;
}

// Gives null when the factory has no maker or makes no form. A form that already has a session
// keeps it.
std::unique_ptr<TForm_VKRPrint> GPrintScreen::createForm(const TSourceIdent& source) {
  if (!factory_.create) return nullptr;
  std::unique_ptr<TForm_VKRPrint> form = factory_.create(&source, &session());
  if (form && !form->HasSession()) form->SetSession(&session());
  return form;
}

// ------------------------------------------------------------------ the print list

std::unique_ptr<TForm_VKRPrint> GPrintScreen::makeForm(const TSourceIdent& source, const std::string& text,
                                                      bool& failed) {
  // Null has two meanings that callers must tell apart: with `failed` set the error has been
  // shown, without it there is no form for this kind.
  failed = false;
  try {
    return createForm(source);
  } catch (const std::exception& e) {
    failed = true;
    showItemFailure(text, e);
    return nullptr;
  }
}

// Inserts one entry and moves the caller's place along. `before` counts up after each insert, so a
// group dropped at 2 lands at 2, 3 and 4 in its own order; a negative or too large place appends.
// `last` is set only on success.
GPrintScreen::Insert GPrintScreen::insertEntry(const SourceNode& node, int& before, int& last) {
  if (!node.ident) return Insert::NoForm;
  bool failed = false;
  auto form = makeForm(*node.ident, node.text, failed);
  if (failed) return Insert::Failed;
  if (!form) return Insert::NoForm;
  const int at = before < 0 || before > static_cast<int>(list_.size()) ? static_cast<int>(list_.size()) : before;
  list_.insert(list_.begin() + at, PrintEntry{node.text, 1, std::move(form), false, std::nullopt});
  ++listChanges_;
  // An insert at or above the selected entry pushes it down, so the index follows it.
  if (selected_ >= at) ++selected_;
  last = at;
  if (before >= 0) ++before;
  return Insert::Added;
}

// A single item is inserted itself, a group through its children. The rows of a group share one
// kind, so the loop stops at the first that has no form, while one that failed is only passed
// over. The last entry added becomes the selected one.
void GPrintScreen::AddToPrintList(int sourceNode, int before) {
  if (printing_) return;
  if (sourceNode < 0 || sourceNode >= static_cast<int>(sources_.size())) return;
  int last = -1;
  try {
    const std::vector<int> children = sourceChildren(sourceNode);
    if (children.empty()) {
      insertEntry(sources_[static_cast<std::size_t>(sourceNode)], before, last);
    } else {
      // An item whose form cannot be made is left out (its error shown); the rest
      // of the group still comes.
      for (int child : children)
        if (insertEntry(sources_[static_cast<std::size_t>(child)], before, last) == Insert::NoForm) break;
    }
  } catch (...) {
    // An entry that cannot be inserted stops the adding; what was added stays.
  }
  if (last >= 0) selectEntry(last);
  excludeEnabled_ = true;
  changed();
}

void GPrintScreen::AddPrintItem1Click() { AddToPrintList(sourceSelected_, -1); }

void GPrintScreen::IncludeBtnClick() {
  if (printing_) return;
  const int added = sourceSelected_;
  AddToPrintList(added, -1);
  if (added < 0) return;
  // On to the next item, or past the group when this was its last one.
  const auto nextSibling = [this](int node) {
    const auto siblings = sourceChildren(sources_[static_cast<std::size_t>(node)].parent);
    const auto it = std::find(siblings.begin(), siblings.end(), node);
    return it != siblings.end() && it + 1 != siblings.end() ? *(it + 1) : -1;
  };
  int next = nextSibling(added);
  const int parent = sources_[static_cast<std::size_t>(added)].parent;
  // After the last row of a group the selection goes on to the node after the group. When nothing
  // follows there either, it stays where it was.
  if (next < 0 && parent >= 0) next = nextSibling(parent);
  if (next >= 0) sourceSelected_ = next;
  changed();
}

// Must run before a form leaves the list, because shownForm_ does not own what it points to.
void GPrintScreen::releasePanel() { shownForm_ = nullptr; }

// Expects a valid index and leaves nothing selected; the caller picks the next entry.
void GPrintScreen::removeEntry(int index) {
  if (printing_) return;
  ListRebuilding = true;
  releasePanel();
  // Entries kept aside after this one now follow the entry before it.
  const TForm_VKRPrint* previous = index > 0 ? list_[static_cast<std::size_t>(index) - 1].form.get() : nullptr;
  // With entries A and B and a kept one after B, removing B ties it to A. Removing A as well ties
  // it to null, which stands for the place before the first entry. This has to come before the
  // erase, while the form can still be compared.
  for (KeptTemplateEntry& kept : kept_)
    if (kept.after == list_[static_cast<std::size_t>(index)].form.get()) kept.after = previous;
  list_.erase(list_.begin() + index);
  ++listChanges_;
  selected_ = -1;
  ListRebuilding = false;
  if (list_.empty()) excludeEnabled_ = false;
}

void GPrintScreen::ExcludeBtnClick() {
  if (printing_ || selected_ < 0 || selected_ >= static_cast<int>(list_.size())) return;
  const int index = selected_;
  removeEntry(index);
  // Selects the entry above the removed one; when the first was removed, the one that moved up
  // into its place.
  selectEntry(list_.empty() ? -1 : index > 0 ? index - 1 : 0);
}

void GPrintScreen::confirmRemove(int index) {
  if (printing_ || index < 0 || index >= static_cast<int>(list_.size())) return;
  const std::string text = list_[static_cast<std::size_t>(index)].text;
  if (ui().messageBox(qx::base::MsgKind::Confirmation, "Remove " + text + " from Print List",
                      qx::base::MsgButtons::YesNo) != qx::base::MsgResult::Yes)
    return;
  // Reached only after a Yes; any other answer leaves list and selection as they are.
  removeEntry(index);
  selectEntry(list_.empty() ? -1 : 0);
}

void GPrintScreen::RemovePrintItem1Click() { confirmRemove(selected_); }

void GPrintScreen::moveEntry(int from, int before) {
  const int n = static_cast<int>(list_.size());
  if (printing_ || from < 0 || from >= n || before < 0 || before >= n || from == before) return;
  // Remembered by form, not by index, because the indexes shift; the loop below finds it again.
  TForm_VKRPrint* selectedForm = selected_ >= 0 ? list_[static_cast<std::size_t>(selected_)].form.get() : nullptr;
  PrintEntry moving = std::move(list_[static_cast<std::size_t>(from)]);
  list_.erase(list_.begin() + from);
  // Taking the entry out shifts the later places up by one. In A B C D, moving 0 before 2 inserts
  // at 1 and gives B A C D; moving 3 before 1 needs no correction and gives A D B C.
  const int at = before > from ? before - 1 : before;
  list_.insert(list_.begin() + at, std::move(moving));
  ++listChanges_;
  selected_ = -1;
  for (int i = 0; i < n; ++i)
    if (list_[static_cast<std::size_t>(i)].form.get() == selectedForm) selected_ = i;
  changed();
}

void GPrintScreen::MoveUpClick() {
  if (selected_ > 0) moveEntry(selected_, selected_ - 1);
}

// Moves the entry below up over the selected one. moveEntry accepts only places before an existing
// entry, so this way also reaches the end of the list.
void GPrintScreen::MoveDownClick() {
  if (selected_ >= 0 && selected_ + 1 < static_cast<int>(list_.size())) moveEntry(selected_ + 1, selected_);
}

// Refuses only a drag that starts and ends in the source tree.
bool GPrintScreen::DragOver(GPrintTree target, GPrintTree from) {
  return target == GPrintTree::Dest || from == GPrintTree::Dest;
}

// A source dropped where there is no entry is appended, while a list entry dropped there stays
// where it was.
void GPrintScreen::DropOnDest(GPrintTree from, int node, int target) {
  if (from == GPrintTree::Source) {
    AddToPrintList(node, target);
  } else if (target >= 0) {
    moveEntry(node, target);
  }
}

// Dragging an entry back to the sources means removing it, after the same question as the menu
// command.
void GPrintScreen::DropOnSource(int entry) { confirmRemove(entry); }

void GPrintScreen::TreeMouseUp(GPrintTree tree, int node) {
  // A click ends the display of a finished run's label.
  generatingVisible_ = false;
  if (tree == GPrintTree::Source)
    selectSource(node);
  else
    selectEntry(node);
  changed();
}

// An index outside the list becomes -1, so callers may pass 0 for a list that could be empty.
void GPrintScreen::selectEntry(int index) {
  selected_ = index >= 0 && index < static_cast<int>(list_.size()) ? index : -1;
  TV_DestChange();
}

void GPrintScreen::TV_DestChange() {
  // While the list is rebuilt, index and forms do not match yet. Whoever sets the flag must clear
  // it and then select an entry, or the old display stays.
  if (ListRebuilding) return;
  if (selected_ >= 0 && list_[static_cast<std::size_t>(selected_)].form) {
    const PrintEntry& e = list_[static_cast<std::size_t>(selected_)];
    labelGen_ = "Generating " + e.text;
    releasePanel();
    shownForm_ = e.form.get();
  } else {
    labelGen_ = "Generating...";
    releasePanel();
  }
  changed();
}

// ------------------------------------------------------------------ templates

std::vector<std::string> GPrintScreen::templateNames() {
  std::vector<std::string> out;
  Table& t = *tablePGT_;
  if (!t.active() || t.isEmpty()) return out;
  // Reading the names moves the table's cursor, and the cursor is the chosen template, so it is
  // put back.
  const auto mark = t.bookmark();
  for (t.first(); !t.eof(); t.next()) out.push_back(t.fieldByName("Description").asString());
  t.gotoBookmark(mark);
  return out;
}

int GPrintScreen::currentTemplate() {
  Table& t = *tablePGT_;
  if (!t.active() || t.isEmpty()) return -1;
  // Record numbers start at 1, rows on the screen at 0; selectTemplate goes the other way by
  // stepping from the first record.
  return t.recNo() - 1;
}

void GPrintScreen::selectTemplate(int row) {
  Table& t = *tablePGT_;
  if (printing_ || !t.active() || row < 0) return;
  t.first();
  t.moveBy(row);
  changed();
}

std::string GPrintScreen::currentTemplateId() { return tablePGT_->fieldByName("PGTID").asString(); }

void GPrintScreen::StoreTemplateItems() {
  if (printing_) return;
  runAction([&] {
    Table& pgt = *tablePGT_;
    if (!pgt.active() || pgt.isEmpty()) return;
    const auto closeWait = waitWindow("Storing Global Print Template");
    // Closes the wait window on each way out, also when a guarded operation throws.
    struct Closer {
      std::function<void()> f;
      ~Closer() { f(); }
    } closer{closeWait};
    const std::string id = currentTemplateId();
    const int idValue = pgt.fieldByName("PGTID").asInteger();

    // The stored entries are replaced as a whole: the old ones go first, then the list is written
    // in order.
    deleteTemplateItems(dataFolder(), idValue);

    Table& pgti = *tablePGTI_;
    abortSilentlyIf(qx::db::GuardedOpen(&pgti, kGeneralDbError));
    // Kept entries are written back in their old places. If a template held X, A, Y, B and X and Y
    // were kept aside, X hangs on null and Y on A, so the order X, A, Y, B is stored again.
    const auto storeKeptAfter = [&](const TForm_VKRPrint* entry) {
      for (const KeptTemplateEntry& kept : kept_)
        if (kept.after == entry) storeKeptEntry(pgti, id, kept);
    };
    storeKeptAfter(nullptr);
    for (const PrintEntry& e : list_) {
      abortSilentlyIf(qx::db::GuardedAppend(&pgti, kGeneralDbError));
      pgti.fieldByName("PGTID").setAsString(id);
      pgti.fieldByName("Description").setAsString(e.text);
      pgti.fieldByName("PrtType").setAsInteger(e.form ? e.form->PrintKind : 0);
      auto field = pgti.fieldByName("StoredOptions");
      storeEntryOptions(field, e);
      abortSilentlyIf(qx::db::GuardedPost(&pgti, kGeneralDbError));
      storeKeptAfter(e.form.get());
    }
    abortSilentlyIf(qx::db::GuardedClose(&pgti, kGeneralDbError));
  });
  selectEntry(list_.empty() ? -1 : 0);
}

// Writes an entry's options into the record being added, which must already be open for writing.
// An entry the user added just saves its form's settings; a recalled one keeps its old bytes
// unless the settings really changed.
void GPrintScreen::storeEntryOptions(qx::paradox::Field& field, const PrintEntry& e) {
  const auto setRecalled = [&] {
    if (e.recalledOptions) field.setAsBytes(*e.recalledOptions);
    else field.clear();
  };
  if (!e.form) return;
  if (!e.recalled) {
    e.form->SaveOptions(field);
    return;
  }
  // What the form writes now, against what a fresh form of its kind writes from the
  // recalled options: equal, the user changed nothing and the recalled bytes stay.
  setRecalled();
  e.form->SaveOptions(field);
  const bool nowNull = field.isNull();
  const std::vector<std::uint8_t> now = field.asBytes();
  // The field serves as scratch space. Both forms save over the same recalled bytes, so a
  // difference can come only from the settings, not from what was in the field before.
  setRecalled();
  const TSourceIdent source{e.form->PrintKind, e.form->ItemID, false, 0};
  std::unique_ptr<TForm_VKRPrint> fresh;
  try {
    // When no second form can be made there is nothing to compare with; the entry then counts as
    // changed and its present settings are stored.
    fresh = createForm(source);
  } catch (const std::exception&) {
    fresh.reset();
  }
  bool unchanged = false;
  if (fresh) {
    fresh->LoadOptions(field);
    setRecalled();
    fresh->SaveOptions(field);
    unchanged = field.isNull() == nowNull && field.asBytes() == now;
  }
  if (unchanged) {
    setRecalled();
  } else if (nowNull) {
    field.clear();
  } else {
    field.setAsBytes(now);
  }
}

void GPrintScreen::storeKeptEntry(Table& pgti, const std::string& id, const KeptTemplateEntry& kept) {
  abortSilentlyIf(qx::db::GuardedAppend(&pgti, kGeneralDbError));
  pgti.fieldByName("PGTID").setAsString(id);
  // Description and type are put back as raw values, without going through text or a number, so a
  // null stays null.
  pgti.fieldByName("Description").setValue(kept.description);
  pgti.fieldByName("PrtType").setValue(kept.kind);
  if (kept.options)
    pgti.fieldByName("StoredOptions").setAsBytes(*kept.options);
  else
    pgti.fieldByName("StoredOptions").clear();
  abortSilentlyIf(qx::db::GuardedPost(&pgti, kGeneralDbError));
}

void GPrintScreen::BitBtn_NewClick() {
  if (printing_) return;
  runAction([&] {
    std::string name;
    while (true) {
      // An empty name asks again; only cancelling the box leaves.
      name.clear();
      if (!ui().inputQuery("Print Template", "Enter Template Name", name)) return;
      if (!name.empty()) break;
    }
    Table& pgt = *tablePGT_;
    std::optional<qx::paradox::Bookmark> replace;
    for (pgt.first(); !pgt.eof(); pgt.next()) {
      if (!qx::base::SameText(pgt.fieldByName("Description").asString(), name)) continue;
      if (ui().messageBox(qx::base::MsgKind::Warning,
                          "Template: " + name + " already exists.\r\nDo you want to overwrite it?",
                          qx::base::MsgButtons::OKCancel) != qx::base::MsgResult::OK)
        return;
      // The place is only marked here; the record is removed further down, once a pending edit has
      // been posted.
      replace = pgt.bookmark();
      break;
    }
    if (pgt.state() == DataSetState::Edit || pgt.state() == DataSetState::Insert)
      abortSilentlyIf(qx::db::GuardedPost(&pgt, kGeneralDbError));
    if (replace) {
      pgt.gotoBookmark(*replace);
      // The replaced template's entries go with it; left behind they would belong to
      // no template.
      deleteTemplateItems(dataFolder(), pgt.fieldByName("PGTID").asInteger());
      abortSilentlyIf(qx::db::GuardedDelete(&pgt, kGeneralDbError));
    }
    abortSilentlyIf(qx::db::GuardedAppend(&pgt, kGeneralDbError));
    pgt.fieldByName("Description").setAsString(name);
    // The record must be posted and current before the entries are stored, since
    // StoreTemplateItems reads its PGTID from there.
    abortSilentlyIf(qx::db::GuardedPost(&pgt, kGeneralDbError));
    changed();
    StoreTemplateItems();
  });
  changed();
}

void GPrintScreen::BitBtn_StoreClick() {
  if (printing_) return;
  runAction([&] {
    Table& pgt = *tablePGT_;
    // With no template to overwrite the name stays empty, and StoreTemplateItems returns without
    // storing.
    const std::string name =
        pgt.active() && !pgt.isEmpty() ? pgt.fieldByName("Description").asString() : std::string();
    if (ui().messageBox(qx::base::MsgKind::Warning,
                        "This will overwrite the existing template: " + name + "\r\nDo you want to overwrite it?",
                        qx::base::MsgButtons::YesNo) == qx::base::MsgResult::Yes)
      StoreTemplateItems();
  });
  changed();
}

void GPrintScreen::BitBtn_DeleteClick() {
  if (printing_) return;
  runAction([&] {
    Table& pgt = *tablePGT_;
    if (!pgt.active() || pgt.isEmpty()) return;
    if (ui().messageBox(qx::base::MsgKind::Warning,
                        "Deleting the existing template: " + pgt.fieldByName("Description").asString() +
                            "\r\nAre you sure?",
                        qx::base::MsgButtons::YesNo) == qx::base::MsgResult::Yes) {
      // Entries first, then the template: after the second delete the key could no longer be read
      // from the record.
      deleteTemplateItems(dataFolder(), pgt.fieldByName("PGTID").asInteger());
      abortSilentlyIf(qx::db::GuardedDelete(&pgt, kGeneralDbError));
    }
    selectEntry(list_.empty() ? -1 : 0);
  });
  changed();
}

// Takes the first row whose description matches exactly and leaves `id` untouched when there is
// none. Rows are found by text because a template may be recalled in another claim, where the
// numbers differ.
bool GPrintScreen::findRowByDescription(std::string_view tableFile, const std::string& description, int& id) {
  auto table = claimTable(session(), tableFile);
  abortSilentlyIf(qx::db::GuardedOpen(table.get(), kGeneralDbError));
  bool found = false;
  for (table->first(); !table->eof(); table->next()) {
    const int rowId = table->fieldByName("UniqueTransaction").asInteger();
    if (rowId >= 0 && table->fieldByName("Description").asString() == description) {
      id = rowId;
      found = true;
      break;
    }
  }
  abortSilentlyIf(qx::db::GuardedClose(table.get(), kGeneralDbError));
  return found;
}

// Has three outcomes: a source to print, nothing with `keep` set for an entry to be stored again
// unread, and nothing without `keep` for an entry this claim cannot serve, which is dropped.
std::optional<TSourceIdent> GPrintScreen::recalledSource(int kind, const std::string& description, bool& keep) {
  keep = false;
  TSourceIdent source{kind, -1, false, 0};
  const PrintKindRow* row = kindRow(kind);
  if (!row || row->recall == KindRecall::KeptAside) {
    keep = true;
    return std::nullopt;
  }
  // Tested before the claim is asked, so such an entry comes back even when the claim does not
  // hold the kind.
  if (row->recall == KindRecall::Always) return source;
  if (!holds(*row)) return std::nullopt;
  switch (row->shape) {
    case KindShape::Group:
      if (!findRowByDescription(row->rowsTable, description, source.ID)) return std::nullopt;
      break;
    case KindShape::FirstRow: source.ID = firstRowOf(kind); break;
    case KindShape::Item: break;
  }
  return source;
}

void GPrintScreen::BitBtn_RecallClick() {
  if (printing_) return;
  qx::base::ErrorsOnce errorsOnce;
  // Cleared first, so a recall that fails halfway does not lend its name to the job title.
  recalledName_.clear();
  runAction([&] {
    Table& pgt = *tablePGT_;
    if (!pgt.active() || pgt.isEmpty()) return;
    const auto closeWait = waitWindow("Recalling Global Print Template");
    struct Cleanup {
      GPrintScreen& s;
      std::function<void()> closeWait;
      ~Cleanup() {
        // Must be reset before the selection at the end of the method, or TV_DestChange would
        // return without showing the entry.
        s.ListRebuilding = false;
        closeWait();
      }
    } cleanup{*this, closeWait};
    ListRebuilding = true;
    releasePanel();
    // The kept entries are cleared along with the list, as they point at its forms.
    list_.clear();
    kept_.clear();
    recallFailures_.clear();
    selected_ = -1;

    Query q;
    q.setDatabaseName(dataFolder());
    q.setSql(std::vector<std::string>{"SELECT * FROM PGTI", "  WHERE PGTID = :PGTID"});
    q.setParam("PGTID", qx::paradox::Scalar::ofNumber(pgt.fieldByName("PGTID").asInteger()));
    q.open();
    for (q.first(); !q.eof(); q.next()) {
      const std::string description = q.fieldByName("Description").asString();
      // An entry of a kind the list never takes, or without a print form here, is kept
      // aside and stored again as it was; one whose row this claim lacks is dropped.
      // An entry whose data cannot be read is kept aside too, after its error, and the
      // rest of the template still comes.
      auto field = q.fieldByName("StoredOptions");
      const auto options = field.isNull() ? std::nullopt : std::optional(field.asBytes());
      const auto keep = [&] {
        // Ties the kept entry to the last form listed so far, or to null before the first; this is
        // how StoreTemplateItems finds its place again.
        kept_.push_back(KeptTemplateEntry{list_.empty() ? nullptr : list_.back().form.get(),
                                          q.fieldByName("Description").value(),
                                          q.fieldByName("PrtType").value(), options});
      };
      const auto fail = [&] {
        recallFailures_.push_back(description);
        keep();
      };
      bool keptAside = false;
      std::optional<TSourceIdent> source;
      try {
        source = recalledSource(q.fieldByName("PrtType").asInteger(), description, keptAside);
      } catch (const std::exception& e) {
        showItemFailure(description, e);
        fail();
        continue;
      }
      if (!source) {
        if (keptAside) keep();
        continue;
      }
      bool failed = false;
      auto form = makeForm(*source, description, failed);
      if (!form) {
        if (failed) fail();
        else keep();
        continue;
      }
      try {
        form->LoadOptions(field);
      } catch (const std::exception& e) {
        showItemFailure(description, e);
        // The form made for this entry is thrown away, but its options were copied before and are
        // kept with the entry.
        fail();
        continue;
      }
      // Keeps the stored bytes beside the form, so that storing again can tell an untouched entry
      // from a changed one.
      list_.push_back(PrintEntry{description, 1, std::move(form), true, options});
      excludeEnabled_ = true;
    }
    q.close();
    recalledName_ = pgt.fieldByName("Description").asString();
    // Records the count this recall produced. A later insert, removal or move raises the count,
    // and JobTitle then stops using the template's name.
    recalledAt_ = ++listChanges_;
  });
  selectEntry(list_.empty() ? -1 : 0);
}

// ------------------------------------------------------------------ the print run

std::string GPrintScreen::AutomaticOutputFileName() const {
  std::string claimName, insuredLast;
  if (Table* claims = session().ClaimsTable; claims && claims->active()) {
    claimName = claims->fieldByName("UsersClaimName").asString();
    insuredLast = claims->fieldByName("Primary Ins Last Name").asString();
  }
  // A claim "CLM 12/3" without an insured name gives "CLM_12_3_NoPrimIns_" and the time to the
  // second. The placeholder also covers a claim name of which cleaning leaves nothing.
  std::string part1 = CleanFileNamePart(claimName);
  if (part1.empty()) part1 = "NoUserClaimNumber";
  const std::string part2 =
      !insuredLast.empty() ? CleanFileNamePart(qx::db::GetPartyName(session(), 1, true)) : "NoPrimIns";
  const std::string part3 = QDateTime::currentDateTime().toString("yyyyMMdd_HHmmss").toStdString();
  return part1 + "_" + part2 + "_" + part3;
}

std::string GPrintScreen::JobTitle() const {
  std::string claim;
  if (Table* claims = session().ClaimsTable; claims && claims->active()) {
    // Falls back from the user's claim name to the claim number and then to the word "Claim", so
    // the title is never empty.
    claim = qx::db::TrimBlanks(claims->fieldByName("UsersClaimName").asString());
    if (claim.empty()) claim = qx::db::TrimBlanks(claims->fieldByName("ClaimNumber").asString());
  }
  std::string title = claim.empty() ? std::string("Claim") : claim;
  if (list_.empty()) return title;
  // A template's list as recalled is the template.
  if (!recalledName_.empty() && recalledAt_ == listChanges_) return title + " - " + recalledName_;
  // Else the entries, as many as the longest job name a print service takes leaves
  // room for; those that do not fit are counted.
  constexpr std::size_t kLongestTitle = 255, kCountRoom = 16;
  title += " - ";
  for (std::size_t i = 0; i < list_.size(); ++i) {
    const std::string name = (i > 0 ? ", " : "") + list_[i].text;
    const bool last = i + 1 == list_.size();
    // Room for the closing count is held back unless this is the last entry. At 230 characters a
    // name of 12 with more to come needs 258 and is counted instead, while as the last one it
    // makes 242 and fits. Stopping at index 7 of 10 reads "and 3 more".
    if (title.size() + name.size() + (last ? 0 : kCountRoom) > kLongestTitle) {
      title += " and " + std::to_string(list_.size() - i) + " more";
      break;
    }
    title += name;
  }
  return title;
}

// Hands the run plain pointers and texts in list order, so its entry numbers are also list
// indexes; stopNote relies on that. The list must not change until the entries are cleared again.
void GPrintScreen::loadRun() {
  run_.Entries.clear();
  run_.EntryTexts.clear();
  for (const PrintEntry& e : list_) {
    run_.Entries.push_back(e.form.get());
    run_.EntryTexts.push_back(e.text);
  }
}

void GPrintScreen::pagesMade() {
  // The text export has no output of its own to name; the preview shows its pages itself.
  if (run_.ExportMode) return;
  std::string label;
  // The queue is tested before the destination, so its label wins over the printer's and the
  // file's. When none applies the label stays as it was.
  if (reportSystem_.queueChosen()) {
    label = "Writing to the print queue";
  } else if (reportSystem_.ReportDestination == ReportDest::Printer) {
    label = "Printing on " + reportSystem_.Printer.deviceName();
  } else if (reportSystem_.ReportDestination == ReportDest::File) {
    label = "Writing " + reportSystem_.OutputPath().string();
  }
  if (label.empty()) return;
  labelGen_ = label;
  changed();
}

void GPrintScreen::tellFailedEntries() {
  // One box reports both failed entries and pictures that could not be drawn, and nothing is shown
  // when there are neither.
  if (!run_.Failures.empty() || !run_.PicturesNotDrawn.empty()) ui().messageBox(qx::base::MsgKind::Warning, run_.FailureSummary(), qx::base::MsgButtons::OK);
}

void GPrintScreen::BitBtn_PrintClick() {
  if (printing_) return;
  // A table that several entries read is told missing once.
  qx::base::ErrorsOnce errorsOnce;
  run_.ExportMode = false;
  // Which entry a failed job stopped at, for the box: the report is made whole before
  // it goes anywhere, so nothing has been printed or written then.
  std::string stoppedAt;
  // The job keeps what it prints until it ends, whatever happens to the list.
  std::vector<std::shared_ptr<TForm_VKRPrint>> held;
  // The data folder's holder tells another copy that it prints while the job runs.
  struct JobEnd {
    // Both are references, so the end of the method resets the screen's own flag on each path.
    bool& printing;
    qx::db::ClaimSession& session;
    bool told = false;
    void begin() {
      printing = true;
      if (session.PrintingChanged) session.PrintingChanged(true);
      told = true;
    }
    ~JobEnd() {
      printing = false;
      // Sent only if the start was told, so an empty list sends no notice at all.
      if (told && session.PrintingChanged) session.PrintingChanged(false);
    }
  } jobEnd{printing_, session()};
  const auto stopNote = [this]() -> std::string {
    // Turns the run's stop index into a sentence counted from 1; without a valid index it is
    // empty, and the box shows just the error.
    const auto i = static_cast<std::size_t>(run_.StoppedAt);
    if (run_.StoppedAt < 0 || i >= list_.size()) return {};
    return "Printing stopped at \"" + list_[i].text + "\" (entry " + std::to_string(i + 1) + " of " +
           std::to_string(list_.size()) + "); nothing was printed or written.\r\n";
  };
  try {
    if (list_.empty()) {
      ui().showMessage("Nothing to print");
    } else {
      generatingVisible_ = true;
      jobEnd.begin();
      loadRun();
      // Shares ownership of the forms, so the run's plain pointers stay good until the method
      // returns.
      for (const PrintEntry& e : list_) held.push_back(e.form);
      run_.Begin();

      {
        const fs::path defaults =
            reportSystem_.DefaultsPath.empty() ? printDefaultsPath() : reportSystem_.DefaultsPath;
        qx::base::IniFile ini(defaults);
        try {
          makePrintDefaultsFolder(defaults);
          // An empty name is written as well when automatic names are off, so a name left by an
          // earlier job is not used again.
          ini.writeString(
              session().CurrentUserName, prtkey::OutFileName,
              qx::db::ReadUserBool(session(), "AutoCreateFN", false) ? AutomaticOutputFileName() : std::string());
        } catch (const std::exception&) {
          // Without a writable defaults file the job still runs, only without a name.
        }
      }

      reportSystem_.PrintTitle = JobTitle();
      try {
        run_.EndAfter([&] { reportSystem_.ExecuteForUser(session()); });
      } catch (...) {
        // Only a failure of the job itself gets the note; errors from the steps before it are
        // shown without one.
        stoppedAt = stopNote();
        throw;
      }
      // Lost pictures are handed to the run first, so that the one summary box includes them.
      for (const auto& lost : reportSystem_.ImageFailures) run_.PictureLost(lost.page, lost.reason);
      // A cancelled job or failed output shows no summary of entries.
      if (!reportSystem_.Cancelled && !reportSystem_.OutputFailed) tellFailedEntries();
    }
  } catch (const DatabaseError& e) {
    if (!e.silent()) ui().showError(stoppedAt + e.what());
  } catch (const std::exception& e) {
    ui().showError(stoppedAt + e.what());
  }
  run_.Entries.clear();
  // Reset here and not left to jobEnd, so that the refresh caused by the selection below already
  // finds the job over.
  printing_ = false;
  generatingVisible_ = false;
  selectEntry(list_.empty() ? -1 : 0);
}

}  // namespace qx::app
