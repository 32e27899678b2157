#pragma once
// The form processor: holds the claim's form tables, loads one form instance into the
// page model, renders it into a page list for a preview, answers the template
// interpreter's field lookups and keeps the loaded tree for a print job. The processing
// window is a thin view over it; the forms print item uses it alone.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "qx/forms/drawing.h"
#include "qx/report/page.h"

namespace qx::paradox {
class Table;
}
namespace qx::report {
class Canvas;
}

namespace qx::forms {

class TInterpreter2;

class TFormProcessor {
 public:
  // Makes the processor's interpreter, owned for its lifetime.
  TFormProcessor();
  // Frees the tree, flushes both tables and frees the interpreter.
  ~TFormProcessor();
  TFormProcessor(const TFormProcessor&) = delete;
  TFormProcessor& operator=(const TFormProcessor&) = delete;

  // Binds "FORM.DB" and "FORMITEM.DB" to the claim folder. A failed table operation has
  // shown its box and ends with the silent abort.
  void SetDatabase(const std::filesystem::path& folder);
  // Selects the form instance; FormIndex is -1 when "FORM.DB" has no such row.
  void SelectForm(int formIndex);
  // Reloads the tree, renders it into Pages() and calls OnRefreshed. A refresh started
  // while one runs returns at once; load errors pass on with the state restored.
  void Refresh();
  // The interpreter's field callback: a field name stands for the interpreted text of
  // the computed text of that name (exact case).
  void LookupFormField(std::string& value, bool& found, const std::string& name);
  // Prints the loaded tree on the report's current page; computed texts are evaluated by
  // this processor's interpreter, and with a form version above 1 an over-long one warns.
  void Print(qx::report::Canvas& report, int formVersion);

  // The computed text under a point of the page (inches), or null. Clicks are ignored
  // (null) while a refresh or a rendering runs.
  TDynamicText* ComputedTextAt(float x, float y);
  // Runs the editor on the computed text under the point (with the claim folder and
  // DataFolder); refreshes when it reports a change. True when a computed text was hit.
  using FieldEditor = std::function<bool(const std::filesystem::path& folder, const std::filesystem::path& dataFolder,
                                         int formIndex, int itemIndex)>;
  bool EditAt(float x, float y, const FieldEditor& editor);

  int FormIndex = -1;
  // The claim's data folder, which the field editor looks its help topic up in.
  std::filesystem::path DataFolder;
  std::unique_ptr<TDrawRoot> Root;
  bool Refreshing() const { return refreshing_; }
  bool Printing() const { return printing_; }
  bool FirstRefresh() const { return firstRefresh_; }
  // The rendering of the last refresh (one page).
  const qx::report::PageList& Pages() const { return pages_; }
  std::filesystem::path Folder() const;
  // The interpreter of this processor's form: the page model, refreshes and prints
  // evaluate its computed texts with it, field names resolving in Root.
  TInterpreter2& Interpreter() { return *interpreter_; }
  qx::paradox::Table& FormsTable() { return *formsTable_; }
  qx::paradox::Table& ItemsTable() { return *itemsTable_; }

  // Called at the end of every refresh, after the rendering; the view reads Pages()
  // afresh there (the first call after creation is told so by FirstRefresh()).
  std::function<void()> OnRefreshed;
  // The preview outlines are drawn on.
  void SetPreview(FormPreview* preview) { preview_ = preview; }
  // Preview zoom, then the outlines of the tree.
  void SetZoom(double percent);

 private:
  // What a walk of the tree draws with: the report or the preview, and the interpreter.
  FormDrawContext drawContext(qx::report::Canvas* report, FormPreview* preview, int formVersion);

  std::unique_ptr<qx::paradox::Table> formsTable_, itemsTable_;
  std::unique_ptr<TInterpreter2> interpreter_;
  qx::report::PageList pages_;
  FormPreview* preview_ = nullptr;
  bool refreshing_ = false;
  bool printing_ = false;
  bool firstRefresh_ = true;
};

}  // namespace qx::forms
