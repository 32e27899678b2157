#pragma once
// The field editor: the user changes the answers of one computed text of a claim form
// by hand. A changed answer is locked (its bit in the item's Integer3), so the fill-in
// keeps it from then on. The model prepares one of three pages (a single text answer, a
// single money answer, a grid of several answers), takes the user's edits and commits
// or cancels them; the dialog over it is installed by the window layer.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qx::paradox {
class Table;
}

namespace qx::forms {

class TFormFieldEditor {
 public:
  enum class Page { None, Single, Multiple, Money };
  struct Row {
    std::string Name;
    std::string Text;  // as the grid shows it (255 characters at most)
  };

  TFormFieldEditor();
  // Closes whatever is still open without posting.
  ~TFormFieldEditor();
  TFormFieldEditor(const TFormFieldEditor&) = delete;
  TFormFieldEditor& operator=(const TFormFieldEditor&) = delete;

  // Opens the tables of the claim folder and prepares the page for the item. False
  // when there is nothing to edit (a locked form, after its box; a missing item row, a
  // read-only field, no answer fields, a single blank name); the tables are then
  // closed. A failed table operation has shown its box and ends with the silent abort.
  bool Prepare(const std::filesystem::path& folder, int formIndex, int itemIndex);

  // The claim's data folder, where the dialog's help topic is looked up.
  std::filesystem::path DataFolder;

  Page page() const { return page_; }
  // The subfield name on the single and money pages.
  const std::string& Name() const { return name_; }

  // "Single": the bare answer; a change sets the edited flag.
  const std::string& SingleText() const { return singleText_; }
  void SetSingleText(const std::string& text);
  bool Edited() const { return edited_; }

  // "Money": the amount as shown.
  const std::string& MoneyText() const { return moneyText_; }
  void SetMoneyText(const std::string& text) { moneyText_ = text; }

  // "Multiple": one row per answer field; a text is kept as the scratch table keeps it.
  const std::vector<Row>& Rows() const { return rows_; }
  void SetRowText(std::size_t row, const std::string& text);

  // OK: writes the answers back, sets the lock bits of the changed ones and closes.
  // True when an answer was changed.
  bool Commit();
  // Cancel or closing: the item row is left exactly as it was.
  void Cancel();

  // Called after a successful edit when set.
  std::function<void()> OnFormFieldEdited;

  // The scratch table's text width.
  static constexpr std::size_t kGridTextSize = 255;

 private:
  void closeAll(bool cancelItem);

  std::unique_ptr<qx::paradox::Table> formTable_, itemTable_, editTable_;
  Page page_ = Page::None;
  std::string name_;
  std::string singleText_, previous_;
  bool hadBackslash_ = false;
  bool edited_ = false;
  std::string moneyText_;
  std::vector<Row> rows_;
  std::vector<std::string> originals_;  // the full answers, for rows left unchanged
  bool open_ = false;
};

// Shows a prepared editor modally; true for OK. The window layer installs the dialog;
// without one the edit is cancelled.
using FieldEditDialog = std::function<bool(TFormFieldEditor&)>;
void SetFieldEditDialog(FieldEditDialog dialog);
const FieldEditDialog& InstalledFieldEditDialog();

// Prepares the editor, shows the dialog and commits or cancels; true when an answer
// was changed.
bool EditFormField(const std::filesystem::path& folder, const std::filesystem::path& dataFolder, int formIndex,
                   int itemIndex);

}  // namespace qx::forms
