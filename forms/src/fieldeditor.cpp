#include "qx/forms/fieldeditor.h"

#include "qx/base/format.h"
#include "qx/base/ui.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/db/helpers.h"
#include "qx/forms/fillin.h"
#include "qx/forms/interpreter.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"

namespace qx::forms {

using qx::db::kGeneralDbError;
using qx::paradox::DataSetState;
using qx::paradox::Scalar;
using qx::paradox::Table;

namespace {

FieldEditDialog& installedDialog() {
  static FieldEditDialog dialog;
  return dialog;
}

void failed() { qx::paradox::abortSilently(); }

void bind(Table& table, const std::filesystem::path& folder) {
  if (qx::db::GuardedClose(&table, kGeneralDbError)) failed();
  table.setDatabaseName(folder.string());
  if (qx::db::GuardedOpen(&table, kGeneralDbError)) failed();
}

// Answer types, the low four bits of Subfield00_07 for the first answer.
constexpr int kAnswerText = 0;
constexpr int kAnswerMoney = 1;

}  // namespace

void SetFieldEditDialog(FieldEditDialog dialog) { installedDialog() = std::move(dialog); }
const FieldEditDialog& InstalledFieldEditDialog() { return installedDialog(); }

TFormFieldEditor::TFormFieldEditor()
    : formTable_(std::make_unique<Table>()), itemTable_(std::make_unique<Table>()), editTable_(std::make_unique<Table>()) {
  formTable_->setTableName("FORM.DB");
  itemTable_->setTableName("FORMITEM.DB");
  editTable_->setTableName("FORMEDIT.DB");
}

TFormFieldEditor::~TFormFieldEditor() {
  try {
    closeAll(true);
  } catch (...) {
  }
}

void TFormFieldEditor::closeAll(bool cancelItem) {
  // A cancel never posts: the row stays exactly as it was.
  if (cancelItem && itemTable_->active() && itemTable_->state() != DataSetState::Browse) itemTable_->cancel();
  for (Table* t : {itemTable_.get(), editTable_.get(), formTable_.get()})
    if (t->active()) {
      if (t->state() != DataSetState::Browse) t->cancel();
      t->close();
    }
  if (editTable_->exclusive()) editTable_->setExclusive(false);
  open_ = false;
}

bool TFormFieldEditor::Prepare(const std::filesystem::path& folder, int formIndex, int itemIndex) {
  closeAll(true);
  page_ = Page::None;
  name_.clear();
  singleText_.clear();
  previous_.clear();
  hadBackslash_ = false;
  edited_ = false;
  moneyText_.clear();
  rows_.clear();
  originals_.clear();

  struct Abort {
    TFormFieldEditor& e;
    bool done = false;
    ~Abort() {
      if (!done) try {
          e.closeAll(true);
        } catch (...) {
        }
    }
  } abort{*this};

  bind(*formTable_, folder);
  const FormHeader header = LookupFormHeader(*formTable_, formIndex);
  if (!header.found) qx::db::DebugMessage(qx::base::Format("Can't find Form Instance %d", {std::int64_t{formIndex}}));
  if (header.locked) {
    qx::base::ui().showWarning("Form contents are locked!");
    return false;
  }

  bind(*itemTable_, folder);
  if (qx::db::GuardedClose(editTable_.get(), kGeneralDbError)) failed();
  editTable_->setExclusive(true);
  editTable_->setDatabaseName(folder.string());
  if (qx::db::GuardedOpen(editTable_.get(), kGeneralDbError)) failed();
  editTable_->emptyTable();

  if (!itemTable_->findKey({Scalar::ofNumber(formIndex), Scalar::ofNumber(itemIndex)})) return false;
  if (itemTable_->fieldByName("Logical2").asBoolean()) return false;

  const std::string prompt = itemTable_->fieldByName("Prompt").asString();
  const std::string text = itemTable_->fieldByName("Text").asString();
  std::vector<std::string> names, values;
  TInterpreter2().ListAnswerFields(prompt, text, values, names);
  if (names.empty()) return false;

  if (names.size() == 1) {
    const int type = itemTable_->fieldByName("Subfield00_07").asInteger() & 0x0F;
    const std::string::size_type slash = text.find('\\');
    if (type == kAnswerMoney) {
      page_ = Page::Money;
      name_ = names[0];
      previous_ = text.substr(0, slash);
      const auto amount = qx::db::TryParseMoneyText(previous_);
      moneyText_ = TInterpreter2::MoneyText(amount.value_or(0));
    } else if (type == kAnswerText) {
      if (qx::db::IsBlank(names[0])) return false;
      if (qx::db::GuardedEdit(itemTable_.get(), kGeneralDbError)) failed();
      page_ = Page::Single;
      name_ = names[0];
      hadBackslash_ = slash != std::string::npos;
      previous_ = text.substr(0, slash);
      singleText_ = previous_;
    }
  } else {
    page_ = Page::Multiple;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (qx::db::GuardedAppend(editTable_.get(), kGeneralDbError)) failed();
      editTable_->fieldByName("ExternalDataName").setAsString(names[i].substr(0, 32));
      const std::string shown = values[i].substr(0, kGridTextSize);
      editTable_->fieldByName("ExternalDataText").setAsString(shown);
      editTable_->fieldByName("ExternalDataTextOriginal").setAsString(shown);
      if (qx::db::GuardedPost(editTable_.get(), kGeneralDbError)) failed();
      rows_.push_back({names[i], shown});
      originals_.push_back(values[i]);
    }
  }
  open_ = true;
  abort.done = true;
  return true;
}

void TFormFieldEditor::SetSingleText(const std::string& text) {
  if (text == singleText_) return;
  singleText_ = text;
  edited_ = true;
}

void TFormFieldEditor::SetRowText(std::size_t row, const std::string& text) {
  if (row >= rows_.size() || !editTable_->active()) return;
  const std::string kept = text.substr(0, kGridTextSize);
  editTable_->first();
  editTable_->moveBy(static_cast<int>(row));
  if (qx::db::GuardedEdit(editTable_.get(), kGeneralDbError)) failed();
  editTable_->fieldByName("ExternalDataText").setAsString(kept);
  if (qx::db::GuardedPost(editTable_.get(), kGeneralDbError)) failed();
  rows_[row].Text = kept;
}

void TFormFieldEditor::Cancel() { closeAll(true); }

bool TFormFieldEditor::Commit() {
  if (!open_) return false;
  struct Abort {
    TFormFieldEditor& e;
    ~Abort() {
      try {
        e.closeAll(true);
      } catch (...) {
      }
    }
  } abort{*this};

  bool result = false;
  if (page_ != Page::None)
    if (qx::db::GuardedEdit(itemTable_.get(), kGeneralDbError)) failed();
  auto text = itemTable_->fieldByName("Text");
  auto locks = itemTable_->fieldByName("Integer3");
  bool markSingle = false;

  switch (page_) {
    case Page::Money: {
      const auto entered = qx::db::TryParseMoneyText(moneyText_);
      const auto before = qx::db::TryParseMoneyText(previous_);
      if (!entered) {
        qx::base::ui().showError("This Entry MUST be a Numeric Value");
      } else {
        text.setAsString(moneyText_);
        // An entry that replaces an answer which was no amount at all is a change.
        markSingle = !before || *before != *entered;
      }
      break;
    }
    case Page::Single:
      if (hadBackslash_) {
        markSingle = singleText_ != previous_;
        text.setAsString(singleText_ + "\\");
      } else {
        markSingle = edited_;
        text.setAsString(singleText_);
      }
      break;
    case Page::Multiple: {
      std::int32_t bits = locks.asInteger();
      std::string answers;
      int i = 0;
      for (editTable_->first(); !editTable_->eof(); editTable_->next(), ++i) {
        const std::string shown = editTable_->fieldByName("ExternalDataText").asString();
        const bool changed = shown != editTable_->fieldByName("ExternalDataTextOriginal").asString();
        if (changed) {
          SetAnswerBit(bits, i, true);
          result = true;
        }
        // A row left alone keeps its whole answer, longer than the grid shows or not.
        const std::string& value =
            !changed && static_cast<std::size_t>(i) < originals_.size() ? originals_[static_cast<std::size_t>(i)] : shown;
        answers += value + "\\\r\n";
      }
      locks.setAsInteger(bits);
      text.setAsString(answers);
      break;
    }
    case Page::None:
      break;
  }
  if (markSingle) {
    locks.setAsInteger(1);
    result = true;
  }

  if (page_ != Page::None) {
    if (qx::db::GuardedPost(itemTable_.get(), kGeneralDbError)) failed();
    if (qx::db::GuardedPost(editTable_.get(), kGeneralDbError)) failed();
    if (OnFormFieldEdited) OnFormFieldEdited();
  }
  return result;
}

bool EditFormField(const std::filesystem::path& folder, const std::filesystem::path& dataFolder, int formIndex,
                   int itemIndex) {
  TFormFieldEditor editor;
  editor.DataFolder = dataFolder;
  if (!editor.Prepare(folder, formIndex, itemIndex)) return false;
  const FieldEditDialog& dialog = installedDialog();
  if (!dialog || !dialog(editor)) {
    editor.Cancel();
    return false;
  }
  return editor.Commit();
}

}  // namespace qx::forms
