#pragma once
// Fill-in: recomputes the answers of the computed texts of one form instance from a
// value callback and writes them, with the callback's other outputs, back to the
// "FORMITEM.DB" rows.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qx::paradox {
class Table;
}

namespace qx::forms {

// The computed text's font as the callback sees it; the callback may change it.
struct SubfieldFont {
  std::string Name = "Arial";
  int Size = 10;
  bool Bold = false, Italic = false, Underline = false, Strikeout = false;
};

// The value callback. Integers[0] holds the computed bits (Integer1), Integers[2] the
// locks set by hand (Integer3). Changed is set when the callback supplies a value, in
// PValue (multi-line values) or else in SValue.
using TSubfieldValueProc = std::function<void(
    const std::string& name, const std::string& formTitle, int index, SubfieldFont& font,
    std::array<double, 3>& reals, std::array<bool, 3>& logicals, std::array<std::int32_t, 3>& integers,
    bool& changed, std::optional<std::string>& pValue, std::string& sValue)>;

// Bit i of an answer word (Integer1: computed, Integer3: locked). Answers 32 and above
// have no bit: they read as clear and are never marked.
bool AnswerBit(std::int32_t word, int index);
void SetAnswerBit(std::int32_t& word, int index, bool on);

// An answer as it is stored: a backslash would end it early and shift every later
// answer, so it is kept as "/".
std::string StoredAnswer(std::string value);

// The "FORM.DB" row of a form instance. A missing row gives an empty title and not
// locked.
struct FormHeader {
  bool found = false;
  std::string title;  // Description
  bool locked = false;  // LockForm
};
FormHeader LookupFormHeader(qx::paradox::Table& formTable, int formIndex);

// Carries the two tables of a fill-in.
class TFillInFormForm {
 public:
  TFillInFormForm();
  ~TFillInFormForm();

  // The procedure: every computed text of the form instance gets one answer per answer
  // field of its template, from the callback unless KeepLocks keeps an answer locked by
  // hand. Every answer is computed before any row is written, and a failed write puts
  // back the rows already written, so the form is either filled or left as it was.
  // A failed table operation has shown its box and ends with the silent abort; an
  // error of the callback passes on.
  void FillIn(const std::filesystem::path& folder, int formIndex, const TSubfieldValueProc& callback,
              bool keepLocks);

  std::unique_ptr<qx::paradox::Table> FormItemTable;
  std::unique_ptr<qx::paradox::Table> FormTable;
};

// Fills a form instance of the claim folder (see TFillInFormForm::FillIn).
void FillInForm(const std::filesystem::path& folder, int formIndex, bool keepLocks,
                const TSubfieldValueProc& callback);

}  // namespace qx::forms
