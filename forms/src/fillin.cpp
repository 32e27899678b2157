#include "qx/forms/fillin.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "qx/db/guarded.h"
#include "qx/forms/drawing.h"
#include "qx/forms/interpreter.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"

namespace qx::forms {

using qx::db::kGeneralDbError;
using qx::paradox::Scalar;
using qx::paradox::Table;
using qx::paradox::Value;

bool AnswerBit(std::int32_t word, int index) {
  if (index < 0 || index >= 32) return false;
  return (static_cast<std::uint32_t>(word) >> index) & 1u;
}

void SetAnswerBit(std::int32_t& word, int index, bool on) {
  if (index < 0 || index >= 32) return;
  auto bits = static_cast<std::uint32_t>(word);
  const std::uint32_t mask = 1u << index;
  bits = on ? bits | mask : bits & ~mask;
  word = static_cast<std::int32_t>(bits);
}

std::string StoredAnswer(std::string value) {
  std::replace(value.begin(), value.end(), '\\', '/');
  return value;
}

FormHeader LookupFormHeader(Table& formTable, int formIndex) {
  FormHeader header;
  if (!formTable.findKey({Scalar::ofNumber(formIndex)})) return header;
  header.found = true;
  header.title = formTable.fieldByName("Description").asString();
  header.locked = formTable.fieldByName("LockForm").asBoolean();
  return header;
}

namespace {

void failed() { qx::paradox::abortSilently(); }

// The fields a fill-in may write, in one place for the write and for putting a row back.
const char* const kIntegerFields[3] = {"Integer1", "Integer2", "Integer3"};
const char* const kLogicalFields[3] = {"Logical1", "Logical2", "Logical3"};
const char* const kRealFields[3] = {"Real1", "Real2", "Real3"};
const char* const kFontFields[] = {"Font", "FontSize", "Bold", "Italic", "Underline", "Strikeout"};

// What one computed text's row becomes.
struct RowUpdate {
  qx::paradox::Bookmark row = 0;
  bool clearLocks = false;  // KeepLocks false: Integer3 = 0 even without a rewrite
  bool rewrite = false;
  bool anyChanged = false;
  std::string text;
  std::array<std::int32_t, 3> integers{};
  std::array<bool, 3> logicals{};
  std::array<double, 3> reals{};
  SubfieldFont font;
};

// A row's values before the fill-in, to put back when a later write fails.
struct RowBackup {
  qx::paradox::Bookmark row = 0;
  std::string text;
  std::vector<std::pair<std::string, Value>> fields;
};

RowBackup backup(Table& t, qx::paradox::Bookmark row) {
  RowBackup b;
  b.row = row;
  b.text = t.fieldByName("Text").asString();
  auto keep = [&](const char* name) { b.fields.emplace_back(name, t.fieldByName(name).value()); };
  for (const char* f : kIntegerFields) keep(f);
  for (const char* f : kLogicalFields) keep(f);
  for (const char* f : kRealFields) keep(f);
  for (const char* f : kFontFields) keep(f);
  return b;
}

// Puts rows back as they were; each row on its own, so one failure stops no other.
void restore(Table& t, const std::vector<RowBackup>& rows) {
  for (const RowBackup& b : rows) {
    try {
      if (t.state() != qx::paradox::DataSetState::Browse) t.cancel();
      t.gotoBookmark(b.row);
      t.edit();
      t.fieldByName("Text").setAsString(b.text);
      for (const auto& [name, value] : b.fields) t.fieldByName(name).setValue(value);
      t.post();
    } catch (...) {
    }
  }
}

void writeRow(Table& t, const RowUpdate& u) {
  if (qx::db::GuardedEdit(&t, kGeneralDbError)) failed();
  if (u.clearLocks) t.fieldByName("Integer3").setAsInteger(0);
  if (u.rewrite) {
    if (u.anyChanged) {
      t.fieldByName("Text").setAsString(u.text);
      for (int i = 0; i < 3; ++i) {
        t.fieldByName(kIntegerFields[i]).setAsInteger(u.integers[static_cast<std::size_t>(i)]);
        t.fieldByName(kLogicalFields[i]).setAsBoolean(u.logicals[static_cast<std::size_t>(i)]);
        t.fieldByName(kRealFields[i]).setAsFloat(u.reals[static_cast<std::size_t>(i)]);
      }
    }
    t.fieldByName("Font").setAsString(u.font.Name);
    t.fieldByName("FontSize").setAsFloat(u.font.Size);
    t.fieldByName("Bold").setAsBoolean(u.font.Bold);
    t.fieldByName("Italic").setAsBoolean(u.font.Italic);
    t.fieldByName("Underline").setAsBoolean(u.font.Underline);
    t.fieldByName("Strikeout").setAsBoolean(u.font.Strikeout);
  }
  if (qx::db::GuardedPost(&t, kGeneralDbError)) failed();
}

}  // namespace

TFillInFormForm::TFillInFormForm()
    : FormItemTable(std::make_unique<Table>()), FormTable(std::make_unique<Table>()) {
  FormItemTable->setTableName("FORMITEM.DB");
  FormTable->setTableName("FORM.DB");
}

TFillInFormForm::~TFillInFormForm() = default;

void TFillInFormForm::FillIn(const std::filesystem::path& folder, int formIndex, const TSubfieldValueProc& callback,
                             bool keepLocks) {
  using qx::db::GuardedClose;
  using qx::db::GuardedOpen;

  TInterpreter2 interpreter;

  std::string formTitle;
  if (GuardedClose(FormTable.get(), kGeneralDbError)) failed();
  FormTable->setDatabaseName(folder.string());
  if (GuardedOpen(FormTable.get(), kGeneralDbError)) failed();
  formTitle = LookupFormHeader(*FormTable, formIndex).title;
  if (GuardedClose(FormTable.get(), kGeneralDbError)) failed();

  Table& items = *FormItemTable;
  if (GuardedClose(&items, kGeneralDbError)) failed();
  items.setDatabaseName(folder.string());
  if (GuardedOpen(&items, kGeneralDbError)) failed();
  struct Closer {
    Table& t;
    ~Closer() {
      try {
        if (t.active()) {
          if (t.state() != qx::paradox::DataSetState::Browse) t.cancel();
          t.cancelRange();
          t.close();
        }
      } catch (...) {
      }
    }
  } closer{items};
  items.setRange({Scalar::ofNumber(formIndex)}, {Scalar::ofNumber(formIndex)});

  // Every answer first: an error of the callback leaves every row as it was.
  std::vector<RowUpdate> updates;
  std::vector<std::string> names, values;
  for (items.first(); !items.eof(); items.next()) {
    if (items.fieldByName("ItemType").asInteger() != kKindDynamicText) continue;
    RowUpdate u;
    u.row = items.bookmark();
    u.clearLocks = !keepLocks;
    const std::int32_t storedLocks = keepLocks ? items.fieldByName("Integer3").asInteger() : 0;
    u.integers = {items.fieldByName("Integer1").asInteger(), items.fieldByName("Integer2").asInteger(), storedLocks};
    for (int i = 0; i < 3; ++i) {
      u.logicals[static_cast<std::size_t>(i)] = items.fieldByName(kLogicalFields[i]).asBoolean();
      u.reals[static_cast<std::size_t>(i)] = items.fieldByName(kRealFields[i]).asFloat();
    }
    u.font.Name = items.fieldByName("Font").asString();
    u.font.Size = static_cast<int>(std::lround(items.fieldByName("FontSize").asFloat()));
    u.font.Bold = items.fieldByName("Bold").asBoolean();
    u.font.Italic = items.fieldByName("Italic").asBoolean();
    u.font.Underline = items.fieldByName("Underline").asBoolean();
    u.font.Strikeout = items.fieldByName("Strikeout").asBoolean();
    const std::string prompt = items.fieldByName("Prompt").asString();
    const std::string answers = items.fieldByName("Text").asString();
    interpreter.ListAnswerFields(prompt, answers, values, names);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const int index = static_cast<int>(i);
      std::string current;
      TInterpreter2::GetAnswer(current, index, answers);
      bool changed = false;
      std::optional<std::string> pValue;
      std::string sValue;
      callback(names[i], formTitle, index, u.font, u.reals, u.logicals, u.integers, changed, pValue, sValue);
      const bool locked = keepLocks && AnswerBit(storedLocks, index);
      if (!locked && changed) {
        u.text += StoredAnswer(pValue ? *pValue : sValue);
        u.anyChanged = true;
        u.rewrite = true;
      } else {
        u.text += current;
      }
      u.text += "\\\r\n";
      if (!keepLocks) {
        u.rewrite = true;
        u.integers[2] = 0;
      }
    }
    if (u.rewrite || u.clearLocks) updates.push_back(std::move(u));
  }

  // Then the writes; a failure puts back the rows written so far.
  std::vector<RowBackup> written;
  try {
    for (const RowUpdate& u : updates) {
      items.gotoBookmark(u.row);
      RowBackup b = backup(items, u.row);
      writeRow(items, u);
      written.push_back(std::move(b));
    }
  } catch (...) {
    restore(items, written);
    throw;
  }
}

void FillInForm(const std::filesystem::path& folder, int formIndex, bool keepLocks,
                const TSubfieldValueProc& callback) {
  TFillInFormForm form;
  form.FillIn(folder, formIndex, callback, keepLocks);
}

}  // namespace qx::forms
