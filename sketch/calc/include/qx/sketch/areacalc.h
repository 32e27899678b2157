#pragma once
// The area calculator of a diagram without its window: areas of six simple shapes
// added to and subtracted from a running total, the totals with waste and in roofing
// squares, the rounding settings and waste of the diagram row, and the list of
// calculations kept in the row's calculation memo (three lines each: shape, formula,
// signed area).  The shape inputs live in a scratch copy of the "roofs" template in
// the claim folder for as long as the calculator is open.
//
// Also the row logic of the two small dialogs the diagram form opens on its row: the
// notes and the compass heading.
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qx::paradox {
class Dataset;
class Table;
}  // namespace qx::paradox

namespace qx::sketch {

// ---------------------------------------------------------------- shapes

// The shape pages in page order.
enum class AreaShape { Rectangle = 0, PGram = 1, Trapezoid = 2, Triangle = 3, Circle = 4, Cone = 5 };
inline constexpr int kShapeCount = 6;
// The page that carries the four rafter lengths (no button selects it).
inline constexpr int kRafterPage = 6;

struct ShapeInput {
  const char* label;
  const char* field;  // "M1" .. "M4"
};

// "Rectangle", "P - Gram", ...
const char* ShapeButtonCaption(AreaShape shape);
// The labelled inputs of a page (0..5 shapes, 6 the rafter page, 7 blank).
std::vector<ShapeInput> PageInputs(int page);

struct ShapeArea {
  std::string name;     // as the list shows it ("P-Gram")
  std::string formula;  // "(10.00 X 12.00)"
  double area = 0;      // at full precision
};
// a, b, c are M1, M2, M3.
ShapeArea ComputeShapeArea(AreaShape shape, double a, double b, double c);

// ---------------------------------------------------------------- presets and totals

struct RoofTypePreset {
  const char* item;
  int waste;  // -1: the waste is left as it is
};
inline constexpr int kRoofTypeCount = 10;
const std::array<RoofTypePreset, kRoofTypeCount>& RoofTypePresets();

// The round-mode radio items and the FontColor value each writes.
inline constexpr std::array<const char*, 3> kRoundModeItems = {"None", "Down", "Up"};
inline constexpr std::array<const char*, 3> kRoundModeValues = {"2", "0", "1"};
// The round-to radio items; item i writes FontSize "i".
inline constexpr std::array<const char*, 4> kRoundToItems = {"1/4 Bundle", "1/3 Bundle", "1/2 Bundle", "Full Square"};

struct AreaTotals {
  double computed = 0, effective = 0, squaresInPlace = 0, squaresWithWaste = 0, rounded = 0;
};
// Each label's value; step and mode are the row's FontSize and FontColor.
AreaTotals ComputeAreaTotals(double total, double wastePercent, std::string_view step, std::string_view mode);
// Two decimals, as every total and area is written.
std::string TwoDecimals(double value);

// ---------------------------------------------------------------- calculation lines

struct CalcRow {
  std::string shape, formula, area;
  friend bool operator==(const CalcRow&, const CalcRow&) = default;
};

// An area line's value; a point or a comma may separate the decimals.  Text that is
// no number counts as 0.
double AreaTextValue(std::string_view text);
// The grid rows of memo lines (groups of three; missing lines of a last group are
// empty) and the running total they give.  No lines give one empty row.
std::vector<CalcRow> ParseCalcLines(const std::vector<std::string>& lines, double& total);
std::vector<std::string> BuildCalcLines(const std::vector<CalcRow>& rows);
// Memo text and lines: lines end with CR LF; a lone LF ends a line too.
std::vector<std::string> SplitMemoLines(std::string_view text);
std::string JoinMemoLines(const std::vector<std::string>& lines);

// ---------------------------------------------------------------- the calculator

class TAreaCalculator {
 public:
  // Makes the scratch table in the claim folder from the template of dataFolder
  // (created afresh; a leftover no other calculator holds is removed first) and opens it
  // with its one row of zero inputs.  Failures have shown their box and raise the
  // silent abort.
  TAreaCalculator(const std::filesystem::path& claimFolder, const std::filesystem::path& dataFolder);
  // Closes and removes the scratch table when FormClose has not.
  ~TAreaCalculator();
  TAreaCalculator(const TAreaCalculator&) = delete;
  TAreaCalculator& operator=(const TAreaCalculator&) = delete;
  // The data folder the calculator's templates and help topics come from.
  const std::filesystem::path& DataFolder() const { return dataFolder_; }

  // The diagram row (held in edit by the caller).
  void SetDataSource(qx::paradox::Dataset* diagram) { row_ = diagram; }
  qx::paradox::Dataset* DataSource() const { return row_; }
  // The hidden memo that carries the calculation lines in and out.
  std::vector<std::string>& Memo() { return memo_; }
  int RoofTypeIndex() const { return roofType_; }
  // Sets the combo's index without touching the waste (the caller's start value).
  void SetRoofTypeIndex(int index);

  // Settles the rounding settings, rebuilds the list and total from the memo.
  void FormShow();
  // Done: the memo gets the list.  Closing removes the scratch table.
  void Done();
  void FormClose();
  bool Closed() const { return closed_; }

  // Inputs M1..M6 of the scratch row.
  qx::paradox::Table& Scratch() { return *scratch_; }
  void SetInput(int n, double value);
  double Input(int n);
  std::filesystem::path ScratchPath() const;

  // Shape buttons and pages.
  void SBSquareClick(AreaShape shape);
  int Page() const { return page_; }
  // The button painted red.
  AreaShape ActiveShape() const { return active_; }
  // "Add +" (true) and "Subtract -" (false) of the current page's shape.
  void BAClick(bool add);
  // The warning questions; Yes clears or deletes.
  void SpeedButton1Click();
  void SpeedButton2Click(int selectedRow);

  // Settings written into the row.
  void RG_RoundUpClick(int item);
  void RG_RoundToClick(int item);
  void CB_RoofTypeChange(int index);
  void DBCheckBox1Click(bool checked);
  void SetWaste(double percent);
  // The waste edits' exit.
  void DBEdit1Exit();

  int RoundModeItem() const { return roundMode_; }
  int RoundToItem() const { return roundTo_; }
  bool RoundToEnabled() const { return roundMode_ != 0; }
  bool TotalsShowSquares() const { return showSquares_; }

  void ShowTotals(double wastePercent);
  const AreaTotals& Totals() const { return totals_; }
  double RunningTotal() const { return total_; }
  double Waste() const;
  const std::vector<CalcRow>& Rows() const { return rows_; }

  // The window puts the focus into the first input of the page.
  std::function<void()> FocusFirstInput;
  // The window repaints its list and totals.
  std::function<void()> Changed;

 private:
  void createScratch();
  void removeScratch();
  void focusFirst();
  void changed();
  void clearAll();
  void zeroInputs();
  void appendRowIfUsed();

  std::filesystem::path folder_, dataFolder_;
  std::unique_ptr<qx::paradox::Table> scratch_;
  int guardFd_ = -1;  // holds the scratch table against removal by another calculator
  bool closed_ = false;
  bool created_ = false;  // the scratch files are this calculator's own
  qx::paradox::Dataset* row_ = nullptr;
  std::vector<std::string> memo_;
  std::vector<CalcRow> rows_{CalcRow{}};
  double total_ = 0;
  AreaTotals totals_;
  int roofType_ = 0;
  int page_ = 0;
  AreaShape active_ = AreaShape::Rectangle;
  int roundMode_ = 0;
  int roundTo_ = 3;
  bool showSquares_ = false;
};

// The diagram form's "Calc" button on its diagram table (row in edit): the roof type
// from INIData, the calculator shown with the row's calculation lines, then the roof
// type, the lines and the row stored.  showModal shows the calculator window.
void RunAreaCalculator(qx::paradox::Table& diagrams, const std::filesystem::path& claimFolder,
                       const std::filesystem::path& dataFolder,
                       const std::function<void(TAreaCalculator&)>& showModal);

// ---------------------------------------------------------------- notes and compass

// The notes dialog's limit on the Comment memo.
inline constexpr std::size_t kCommentMaxLength = 450;
// Closing the notes dialog: OK posts the row, Cancel gives the old comment back; the
// row is left in edit either way.  Failures abort silently.
void CloseCommentsDialog(qx::paradox::Dataset& diagram, bool ok);

inline constexpr std::array<const char*, 5> kCompassHeadings = {"No Clue", "North", "South", "East", "West"};
// The list item of the row's heading, -1 for none.
int CompassIndex(qx::paradox::Dataset& diagram);
void SetCompassHeading(qx::paradox::Dataset& diagram, int index);

}  // namespace qx::sketch
