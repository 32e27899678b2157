#include "qx/forms/processor.h"

#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/forms/interpreter.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"
#include "qx/report/canvas.h"

namespace qx::forms {

using qx::db::kGeneralDbError;
using qx::paradox::Scalar;
using qx::paradox::Table;

namespace {

void failed() { qx::paradox::abortSilently(); }

// Restores a flag however a block ends.
struct FlagScope {
  bool& flag;
  explicit FlagScope(bool& f) : flag(f) { flag = true; }
  ~FlagScope() { flag = false; }
};

}  // namespace

TFormProcessor::TFormProcessor()
    : formsTable_(std::make_unique<Table>()),
      itemsTable_(std::make_unique<Table>()),
      interpreter_(std::make_unique<TInterpreter2>()) {
  formsTable_->setTableName("FORM.DB");
  itemsTable_->setTableName("FORMITEM.DB");
  Root = std::make_unique<TDrawPage>();
}

TFormProcessor::~TFormProcessor() {
  Root.reset();
  for (Table* t : {formsTable_.get(), itemsTable_.get()}) {
    try {
      if (t->active()) qx::db::FlushAndRefresh(t);
    } catch (...) {
      // Nothing of the tables is pending here; a failing flush must not end the print.
    }
  }
}

std::filesystem::path TFormProcessor::Folder() const { return itemsTable_->databaseName(); }

void TFormProcessor::SetDatabase(const std::filesystem::path& folder) {
  if (qx::db::GuardedClose(formsTable_.get(), kGeneralDbError)) failed();
  if (qx::db::GuardedClose(itemsTable_.get(), kGeneralDbError)) failed();
  formsTable_->setDatabaseName(folder.string());
  itemsTable_->setDatabaseName(folder.string());
  if (qx::db::GuardedOpen(formsTable_.get(), kGeneralDbError)) failed();
  if (qx::db::GuardedOpen(itemsTable_.get(), kGeneralDbError)) failed();
}

void TFormProcessor::SelectForm(int formIndex) {
  const std::string previousIndex = formsTable_->indexName();
  if (qx::db::GuardedSetIndex(formsTable_.get(), "", kGeneralDbError)) failed();
  FormIndex = formIndex;
  if (!formsTable_->findKey({Scalar::ofNumber(formIndex)})) {
    FormIndex = -1;
    return;
  }
  if (qx::db::GuardedSetIndex(formsTable_.get(), previousIndex, kGeneralDbError)) failed();
}

void TFormProcessor::Refresh() {
  if (refreshing_) return;
  FlagScope refreshing(refreshing_);
  struct CursorScope {
    int previous = qx::db::SetHourglass();
    ~CursorScope() { qx::db::RestoreCursor(previous); }
  } cursor;

  LoadFormTree(Root, *itemsTable_, FormIndex);
  interpreter_->SetFieldCallback(
      [this](std::string& value, bool& found, const std::string& name) { LookupFormField(value, found, name); });

  {
    FlagScope printing(printing_);
    qx::report::PageList pages;
    qx::report::Canvas canvas(pages);
    canvas.beginJob();
    Root->Print(drawContext(&canvas, nullptr, 0));
    canvas.endJob();
    pages_ = std::move(pages);
  }

  if (OnRefreshed) OnRefreshed();
  firstRefresh_ = false;
}

void TFormProcessor::SetZoom(double percent) {
  if (!preview_) return;
  preview_->zoomFactor = percent;
  if (Root) Root->DrawPreview(drawContext(nullptr, preview_, 0));
}

void TFormProcessor::Print(qx::report::Canvas& report, int formVersion) {
  if (Root) Root->Print(drawContext(&report, nullptr, formVersion));
}

FormDrawContext TFormProcessor::drawContext(qx::report::Canvas* report, FormPreview* preview, int formVersion) {
  return {report, preview, formVersion, interpreter_.get()};
}

void TFormProcessor::LookupFormField(std::string& value, bool& found, const std::string& name) {
  found = false;
  TDrawRoot* node = Root ? Root->FindByName(name) : nullptr;
  auto* text = dynamic_cast<TDynamicText*>(node);
  if (!text) return;
  std::string buffer;
  interpreter_->Interpret(buffer, text->Prompt, text->Text);
  value = buffer;
  found = true;
}

TDynamicText* TFormProcessor::ComputedTextAt(float x, float y) {
  if (refreshing_ || printing_ || !Root) return nullptr;
  return dynamic_cast<TDynamicText*>(Root->FindItemAtXY(x, y));
}

bool TFormProcessor::EditAt(float x, float y, const FieldEditor& editor) {
  TDynamicText* text = ComputedTextAt(x, y);
  if (!text || text->Kind != kKindDynamicText) return false;
  if (editor && editor(Folder(), DataFolder, FormIndex, text->ItemIndex)) Refresh();
  return true;
}

}  // namespace qx::forms
