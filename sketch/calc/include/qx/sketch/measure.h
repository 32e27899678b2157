#pragma once
// Lengths as the linear-measure edit shows and reads them (feet and inches, metres,
// centimetres or decimal feet), its list of standard measures, and the keypad
// calculator it opens.  No widgets here: the edit and the calculator window are thin
// faces over these classes.
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qx::sketch {

enum class TLumenMeasurementUnits { muEnglish = 0, muMeters = 1, muCentimeters = 2, muEnglishDecimal = 3 };

// Displayed value = factor x stored value.
double MeasureFactor(TLumenMeasurementUnits display, TLumenMeasurementUnits stored);

// A typed length that cannot be read; the edit shows ConvertErrorText of it.
class MeasureConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The box text of a conversion error: the error's class, a line feed, a carriage
// return and the message.
std::string ConvertErrorText(const std::string& message);

enum class MeasureLineKind { English, Metric };

// The state of a linear-measure edit apart from its widgets: units, the standard
// measures list and the text conversions.
class TXXMeasureModel {
 public:
  TLumenMeasurementUnits DisplayUnits() const { return display_; }
  // Also reloads the measures list.
  void SetDisplayUnits(TLumenMeasurementUnits units);
  TLumenMeasurementUnits StoredUnits() const { return stored_; }
  void SetStoredUnits(TLumenMeasurementUnits units) { stored_ = units; }
  bool AutoDisplayUnits() const { return autoDisplay_; }
  void SetAutoDisplayUnits(bool on) { autoDisplay_ = on; }
  // Fired when a typed unit switches the display.
  std::function<void(TLumenMeasurementUnits)> DisplayUnitsChange;

  const std::string& DefaultMeasuresFileName() const { return fileName_; }
  void SetDefaultMeasuresFileName(std::string name);
  const std::string& DefaultMeasuresAlias() const { return alias_; }
  void SetDefaultMeasuresAlias(std::string alias);

  // The stored value as text in the display units.
  std::string FormatValue(double stored) const;
  // The stored value of a typed text; raises MeasureConvertError.  A number part that
  // does not convert shows its box and counts as 0.  A unit mark may switch the
  // display (AutoDisplayUnits).
  double ParseText(std::string_view text);

  // With a blank file name or alias the edit is a plain edit box and the list is
  // empty; otherwise a drop-down list of the file's lines for the display units.
  void LoadDefaultMeasures();
  bool IsDropDownList() const { return dropDown_; }
  const std::vector<std::string>& Measures() const { return measures_; }
  std::filesystem::path MeasuresFilePath() const;
  // A comment ("#") or a line without a unit mark gives false.
  static bool ClassifyMeasureLine(std::string_view line, MeasureLineKind& kind);

  // Opening the list: selects the entry equal to the box text, or inserts the text
  // after the last smaller entry.  The index selected, -1 for an empty text.
  int DropDown(std::string_view boxText);

  // The key filter of the box: false drops the character (with a beep).
  static bool KeyAllowed(char c);

 private:
  void switchDisplay(TLumenMeasurementUnits units);

  TLumenMeasurementUnits display_ = TLumenMeasurementUnits::muEnglish;
  TLumenMeasurementUnits stored_ = TLumenMeasurementUnits::muEnglish;
  bool autoDisplay_ = false;
  std::string fileName_ = "DEFLINM.TXT";
  std::string alias_;
  bool dropDown_ = false;
  std::vector<std::string> measures_;
};

// The keypad calculator in feet and inches or in metres.
class TLumenCalcModel {
 public:
  static constexpr std::size_t kMaxText = 25;

  TLumenCalcModel();

  const std::string& Text() const { return text_; }
  // Characters right of the insertion point.
  std::size_t Cursor() const { return cursor_; }
  std::string LeftText() const { return text_.substr(0, text_.size() - cursor_); }
  std::string RightText() const { return text_.substr(text_.size() - cursor_); }
  char PendingOperator() const { return op_; }
  double Memory() const { return memory_; }
  bool Metric() const { return metric_; }

  // Key states after the last refresh.
  bool PointEnabled() const { return pointEnabled_; }
  bool FeetEnabled() const { return feetEnabled_; }
  bool InchEnabled() const { return inchEnabled_; }
  bool DigitsEnabled() const { return digitsEnabled_; }
  bool OperatorsEnabled() const { return !error_; }
  bool OkEnabled() const { return !error_; }
  // The feet key's caption: "'" or "m" in metric mode; the inch key is hidden there.
  std::string FeetCaption() const { return metric_ ? "m" : "'"; }
  bool InchVisible() const { return !metric_; }

  // Keypad "0".."9", ".", "'" / "m", '"'.
  void Key(std::string_view caption);
  void Back();
  void Left();
  void Right();
  void ClearEntry();
  void Clear();
  void ChangeSign();
  // "/", "x", "-", "+".
  void Operator(char op);
  void Equals();
  void MemoryClear();
  void MemoryRecall();
  void MemoryStore();
  void MemoryAdd();
  void SetEnglish();
  void SetMetric();

  // The value of a text in feet (English) or metres; raises MeasureConvertError.
  static double ValueOf(std::string_view text);
  std::string FormatNumber(double v) const;

  // A text that converts (blank as "0") becomes the display; else nothing changes.
  void SetValueText(std::string_view text);
  std::string GetValueText() const { return text_; }
  // Paste: the same as SetValueText.
  void Paste(std::string_view text) { SetValueText(text); }
  // What OK hands back: the display converted and reformatted.
  void Reformat();

 private:
  void refresh();
  void setText(std::string text, std::size_t cursor = 0);
  void evaluate();
  void convertUnits(bool toMetric);

  std::string text_ = "0";
  std::size_t cursor_ = 0;
  char op_ = ' ';
  std::string first_;
  double memory_ = 0;
  bool metric_ = false;
  bool error_ = false;
  bool pointEnabled_ = true, feetEnabled_ = true, inchEnabled_ = true, digitsEnabled_ = true;
};

}  // namespace qx::sketch
