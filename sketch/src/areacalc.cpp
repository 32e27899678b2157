#include "qx/sketch/areacalc.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numbers>

#include "qx/base/format.h"
#include "qx/base/paths.h"
#include "qx/base/sharedfolder.h"
#include "qx/base/ui.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/db/helpers.h"
#include "qx/paradox/dataset.h"
#include "qx/sketch/diagramform.h"
#include "qx/sketch/inidata.h"
#include "qx/sketch/roofsquares.h"

namespace qx::sketch {

namespace fs = std::filesystem;

namespace {

using qx::db::kGeneralDbError;

constexpr const char* kScratchName = "mtroofs";
constexpr const char* kScratchMask = "mtroofs.*";

using qx::paradox::abortSilentlyIf;

std::string fixed2(double v) { return qx::db::FormatFixed(0, 2, v); }

bool isEditing(qx::paradox::Dataset& ds) {
  const auto s = ds.state();
  return s == qx::paradox::DataSetState::Edit || s == qx::paradox::DataSetState::Insert;
}

// Writes the whole file into a new one that must not exist yet: a scratch table is
// never shared with another calculator or taken over from a crashed one.
void copyExclusive(const fs::path& source, const fs::path& target) {
  const std::string bytes = qx::base::readFile(source);
  const int fd = qx::base::openCreating(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error(std::string(std::strerror(errno)) + " : Copying " + source.string());
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = std::strerror(errno);
      ::close(fd);
      throw std::runtime_error(why + " : Copying " + source.string());
    }
    done += static_cast<std::size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

// ---------------------------------------------------------------- shapes

const char* ShapeButtonCaption(AreaShape shape) {
  static const char* const kCaptions[] = {"Rectangle", "P - Gram", "Trapezoid", "Triangle", "Circle", "Cone"};
  return kCaptions[static_cast<int>(shape) % kShapeCount];
}

std::vector<ShapeInput> PageInputs(int page) {
  switch (page) {
    case 0:
    case 1: return {{"Length", "M1"}, {"Width", "M2"}};
    case 2: return {{"Upper Base", "M1"}, {"Lower Base", "M2"}, {"Height", "M3"}};
    case 3: return {{"Base", "M1"}, {"Height", "M2"}};
    case 4: return {{"Radius", "M1"}};
    case 5: return {{"Diameter of Base", "M1"}, {"Length of Slope", "M2"}};
    case kRafterPage:
      return {{"Run of Rafter", "M1"}, {"Rise of Rafter", "M2"}, {"Eave Overhang", "M3"}, {"Length of Roof", "M4"}};
    default: return {};
  }
}

ShapeArea ComputeShapeArea(AreaShape shape, double a, double b, double c) {
  constexpr double pi = std::numbers::pi;
  const std::string A = fixed2(a), B = fixed2(b), C = fixed2(c), P = fixed2(pi);
  switch (shape) {
    case AreaShape::Rectangle: return {"Rectangle", "(" + A + " X " + B + ")", a * b};
    case AreaShape::PGram: return {"P-Gram", "(" + A + " X " + B + ")", a * b};
    case AreaShape::Trapezoid:
      return {"Trapezoid", "((" + A + " X " + C + ")+(((" + B + " - " + A + ") / 2.0) X" + C + "))",
              a * c + c * (b - a) / 2};
    case AreaShape::Triangle: return {"Triangle", "((" + A + " X " + B + ") / 2.0)", a * b / 2};
    case AreaShape::Circle: return {"Circle", "(" + P + " X " + A + " X " + A + ")", pi * a * a};
    case AreaShape::Cone: return {"Cone", "(" + P + " X " + A + "X (" + B + " / 2.0))", a * pi * (b / 2)};
  }
  return {};
}

// ---------------------------------------------------------------- presets and totals

const std::array<RoofTypePreset, kRoofTypeCount>& RoofTypePresets() {
  static const std::array<RoofTypePreset, kRoofTypeCount> presets = {{
      {"User defined", -1},
      {"Plain Gable (10%)", 10},
      {"Cut-up Gable (15%)", 15},
      {"Plain Hip (15%)", 15},
      {"Cut-up Hip (20%)", 20},
      {"Flat (10%)", 10},
      {"Plain Mansard (10%)", 10},
      {"Cut-up Mansard (15%)", 15},
      {"Plain Gambrel (10%)", 10},
      {"Cut-Up Gambrel (20%)", 20},
  }};
  return presets;
}

AreaTotals ComputeAreaTotals(double t, double w, std::string_view step, std::string_view mode) {
  AreaTotals r;
  r.computed = t;
  r.effective = t + t * w / 100;
  r.squaresInPlace = t / 100;
  r.squaresWithWaste = w * (t / 100) / 100 + t / 100;
  r.rounded = RoundRoofSquares(step, mode, t, w);
  return r;
}

std::string TwoDecimals(double value) { return fixed2(value); }

// ---------------------------------------------------------------- calculation lines

double AreaTextValue(std::string_view text) {
  std::string s = qx::db::TrimBlanks(text);
  if (s.find('.') != std::string::npos) {
    std::erase(s, ',');
  } else {
    for (char& c : s)
      if (c == ',') c = '.';
  }
  return qx::base::TryStrToFloat(s).value_or(0);
}

std::vector<CalcRow> ParseCalcLines(const std::vector<std::string>& lines, double& total) {
  std::vector<CalcRow> rows{CalcRow{}};
  total = 0;
  for (std::size_t i = 0; i < lines.size(); i += 3) {
    if (!rows.front().shape.empty()) rows.emplace_back();
    CalcRow& row = rows.back();
    row.shape = lines[i];
    row.formula = i + 1 < lines.size() ? lines[i + 1] : std::string();
    row.area = i + 2 < lines.size() ? lines[i + 2] : std::string();
    if (!row.area.empty()) total += qx::db::RoundToDecimals(2, AreaTextValue(row.area));
  }
  return rows;
}

std::vector<std::string> BuildCalcLines(const std::vector<CalcRow>& rows) {
  std::vector<std::string> lines;
  lines.reserve(rows.size() * 3);
  for (const CalcRow& r : rows) {
    lines.push_back(r.shape);
    lines.push_back(r.formula);
    lines.push_back(r.area);
  }
  return lines;
}

std::vector<std::string> SplitMemoLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (last) break;
    start = end + 1;
  }
  return lines;
}

std::string JoinMemoLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

// ---------------------------------------------------------------- the calculator

TAreaCalculator::TAreaCalculator(const fs::path& claimFolder, const fs::path& dataFolder)
    : folder_(claimFolder), dataFolder_(dataFolder), scratch_(std::make_unique<qx::paradox::Table>()) {
  try {
    createScratch();
    scratch_->setDatabaseName(folder_.string());
    scratch_->setTableName(std::string(kScratchName) + ".db");
    abortSilentlyIf(qx::db::GuardedOpen(scratch_.get(), kGeneralDbError));
    abortSilentlyIf(qx::db::GuardedEdit(scratch_.get(), kGeneralDbError));
    zeroInputs();
  } catch (...) {
    // The scratch copy goes on every path, also when the calculator never opens.
    if (created_) removeScratch();
    closed_ = true;
    throw;
  }
}

TAreaCalculator::~TAreaCalculator() {
  try {
    FormClose();
  } catch (...) {
    // The box has been shown; a destructor has nowhere to send it.
  }
}

fs::path TAreaCalculator::ScratchPath() const { return folder_ / (std::string(kScratchName) + ".db"); }

void TAreaCalculator::createScratch() {
  const fs::path table = qx::base::findCaseInsensitive(folder_, std::string(kScratchName) + ".db");
  // A scratch table that another calculator holds stays; one nobody holds is the
  // leftover of a calculator that never closed and goes.
  if (!qx::base::findFiles(folder_, kScratchMask).empty()) {
    const int fd = ::open(table.c_str(), O_RDONLY | O_CLOEXEC);
    const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd >= 0) ::close(fd);
    if (held) {
      qx::base::ui().messageBox(qx::base::MsgKind::Error, "The area calculator is already open for this claim.",
                                qx::base::MsgButtons::OK);
      qx::db::DebugMessage("Can't make Temporary File.");
      qx::paradox::abortSilently();
    }
    if (!qx::db::DeleteClaimFiles(folder_, kScratchMask)) {
      qx::base::ui().messageBox(qx::base::MsgKind::Error, "Can't remove the old scratch table " + table.string() + ".",
                                qx::base::MsgButtons::OK);
      qx::paradox::abortSilently();
    }
  }
  try {
    if (folder_.empty() || folder_ == folder_.root_path())
      throw std::runtime_error("Refusing to work on the folder \"" + folder_.string() + "\"");
    if (!qx::db::DataFolderUsable(dataFolder_)) throw qx::db::DataFolderError();
    const fs::path source = qx::base::resolveUnder(dataFolder_, "EMPTY");
    auto files = qx::base::findFiles(source, "roofs.*");
    // The table file first, so that it is held before the rest appears.
    const auto isTable = [](const qx::base::FindEntry& e) {
      return qx::base::UpperCase(qx::base::extractFileExt(e.name)) == ".DB";
    };
    std::stable_partition(files.begin(), files.end(), isTable);
    for (const auto& e : files) {
      if (e.isDirectory) continue;
      const fs::path target = folder_ / (std::string(kScratchName) + qx::base::extractFileExt(e.name));
      copyExclusive(source / e.name, target);
      created_ = true;
      if (guardFd_ < 0 && isTable(e)) {
        guardFd_ = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        if (guardFd_ >= 0) ::flock(guardFd_, LOCK_SH | LOCK_NB);
      }
    }
  } catch (const std::exception& ex) {
    qx::base::ui().messageBox(
        qx::base::MsgKind::Error,
        std::string(ex.what()) + "\r\n" + "MakeTempEmptyCopy Failed, Call " + qx::db::GetProductName() + ".",
        qx::base::MsgButtons::OK);
    qx::db::DebugMessage("Can't make Temporary File.");
    qx::paradox::abortSilently();
  }
}

void TAreaCalculator::removeScratch() {
  if (scratch_ && scratch_->active()) {
    try {
      scratch_->close();
    } catch (...) {
      // Closing the scratch table cannot keep it from going.
    }
  }
  if (guardFd_ >= 0) {
    ::close(guardFd_);
    guardFd_ = -1;
  }
  if (!qx::db::DeleteClaimFiles(folder_, kScratchMask)) qx::db::DebugMessage("Can't destroy Temporary File.");
}

void TAreaCalculator::FormClose() {
  if (closed_) return;
  closed_ = true;
  try {
    abortSilentlyIf(qx::db::GuardedPost(scratch_.get(), kGeneralDbError));
    abortSilentlyIf(qx::db::GuardedClose(scratch_.get(), kGeneralDbError));
  } catch (...) {
    removeScratch();
    throw;
  }
  removeScratch();
}

void TAreaCalculator::SetRoofTypeIndex(int index) { roofType_ = (index >= 0 && index < kRoofTypeCount) ? index : 0; }

void TAreaCalculator::zeroInputs() {
  for (int n = 1; n <= 6; ++n) SetInput(n, 0);
}

void TAreaCalculator::SetInput(int n, double value) {
  if (!isEditing(*scratch_)) abortSilentlyIf(qx::db::GuardedEdit(scratch_.get(), kGeneralDbError));
  scratch_->fieldByName("M" + std::to_string(n)).setAsFloat(value);
}

double TAreaCalculator::Input(int n) { return scratch_->fieldByName("M" + std::to_string(n)).asFloat(); }

double TAreaCalculator::Waste() const { return row_ ? row_->fieldByName("Waste").asFloat() : 0; }

void TAreaCalculator::focusFirst() {
  if (FocusFirstInput) FocusFirstInput();
}

void TAreaCalculator::changed() {
  if (Changed) Changed();
}

void TAreaCalculator::FormShow() {
  std::string step = row_ ? row_->fieldByName("FontSize").asString() : "3";
  if (step == "0" || step == "1" || step == "2") {
    roundTo_ = step[0] - '0';
  } else {
    roundTo_ = 3;
    if (row_) row_->fieldByName("FontSize").setAsString("3");
  }
  const std::string mode = row_ ? row_->fieldByName("FontColor").asString() : "2";
  if (mode == "0") {
    roundMode_ = 1;
  } else if (mode == "1") {
    roundMode_ = 2;
  } else {
    roundMode_ = 0;
    if (row_) row_->fieldByName("FontColor").setAsString("2");
  }
  showSquares_ = row_ && row_->fieldByName("Fl/Sq").asBoolean();
  rows_ = ParseCalcLines(memo_, total_);
  ShowTotals(Waste());
  page_ = 0;
  active_ = AreaShape::Rectangle;
  focusFirst();
}

void TAreaCalculator::ShowTotals(double wastePercent) {
  const std::string step = row_ ? row_->fieldByName("FontSize").asString() : "3";
  const std::string mode = row_ ? row_->fieldByName("FontColor").asString() : "2";
  totals_ = ComputeAreaTotals(total_, wastePercent, step, mode);
  changed();
}

void TAreaCalculator::SBSquareClick(AreaShape shape) {
  active_ = shape;
  page_ = static_cast<int>(shape);
  focusFirst();
}

void TAreaCalculator::appendRowIfUsed() {
  if (!rows_.front().shape.empty()) rows_.emplace_back();
}

void TAreaCalculator::BAClick(bool add) {
  if (page_ < 0 || page_ >= kShapeCount) return;
  appendRowIfUsed();
  const double a = Input(1), b = Input(2), c = Input(3);
  const double waste = Waste();
  const ShapeArea s = ComputeShapeArea(static_cast<AreaShape>(page_), a, b, c);
  const double r = qx::db::RoundToDecimals(2, s.area);
  CalcRow& row = rows_.back();
  row.shape = s.name;
  row.formula = s.formula;
  // + 0.0 keeps a subtracted zero from showing as "-0.00".
  row.area = fixed2(add ? r : -r + 0.0);
  total_ += add ? r : -r;
  zeroInputs();
  ShowTotals(waste);
  focusFirst();
}

void TAreaCalculator::clearAll() {
  memo_.clear();
  rows_ = {CalcRow{}};
  total_ = 0;
}

void TAreaCalculator::SpeedButton1Click() {
  if (qx::base::ui().messageBox(qx::base::MsgKind::Warning, "This will clear all calculations, are you sure?",
                                qx::base::MsgButtons::YesNo) == qx::base::MsgResult::Yes) {
    clearAll();
    ShowTotals(Waste());
  }
  focusFirst();
}

void TAreaCalculator::SpeedButton2Click(int selectedRow) {
  if (qx::base::ui().messageBox(qx::base::MsgKind::Warning,
                                "This will delete the currently selected calculation, are you sure?",
                                qx::base::MsgButtons::YesNo) == qx::base::MsgResult::Yes) {
    if (rows_.size() > 1) {
      if (selectedRow >= 0 && static_cast<std::size_t>(selectedRow) < rows_.size()) {
        total_ -= AreaTextValue(rows_[static_cast<std::size_t>(selectedRow)].area);
        rows_.erase(rows_.begin() + selectedRow);
      }
    } else {
      clearAll();
    }
    ShowTotals(Waste());
  }
  focusFirst();
}

void TAreaCalculator::Done() {
  memo_ = BuildCalcLines(rows_);
  FormClose();
}

void TAreaCalculator::RG_RoundUpClick(int item) {
  if (item < 0 || item >= static_cast<int>(kRoundModeItems.size())) return;
  roundMode_ = item;
  if (row_) row_->fieldByName("FontColor").setAsString(kRoundModeValues[static_cast<std::size_t>(item)]);
  ShowTotals(Waste());
}

void TAreaCalculator::RG_RoundToClick(int item) {
  if (item < 0 || item >= static_cast<int>(kRoundToItems.size())) return;
  roundTo_ = item;
  if (row_) row_->fieldByName("FontSize").setAsString(std::to_string(item));
  ShowTotals(Waste());
}

void TAreaCalculator::CB_RoofTypeChange(int index) {
  if (index < 0 || index >= kRoofTypeCount) return;
  roofType_ = index;
  const int waste = RoofTypePresets()[static_cast<std::size_t>(index)].waste;
  if (waste >= 0 && row_) row_->fieldByName("Waste").setAsFloat(waste);
  ShowTotals(Waste());
}

void TAreaCalculator::DBCheckBox1Click(bool checked) {
  if (row_) row_->fieldByName("Fl/Sq").setAsBoolean(checked);
  showSquares_ = checked;
  changed();
}

void TAreaCalculator::SetWaste(double percent) {
  if (row_) row_->fieldByName("Waste").setAsFloat(percent);
}

void TAreaCalculator::DBEdit1Exit() { ShowTotals(Waste()); }

// ---------------------------------------------------------------- the diagram form's button

void RunAreaCalculator(qx::paradox::Table& diagrams, const fs::path& claimFolder, const fs::path& dataFolder,
                       const std::function<void(TAreaCalculator&)>& showModal) {
  TAreaCalculator calc(claimFolder, dataFolder);
  const std::string item = "DiagID-" + diagrams.fieldByName("UniqueTransaction").asString();
  calc.SetRoofTypeIndex(ReadIniDataInteger(claimFolder, dataFolder, "RoofType2", item, 0));
  calc.SetDataSource(&diagrams);
  abortSilentlyIf(qx::db::GuardedPost(&diagrams, kDiagPost));
  abortSilentlyIf(qx::db::GuardedEdit(&diagrams, kDiagEdit));
  calc.Memo() = SplitMemoLines(diagrams.fieldByName("Calc").asString());
  showModal(calc);
  calc.FormClose();
  WriteIniDataInteger(claimFolder, dataFolder, "RoofType2", item, calc.RoofTypeIndex());
  diagrams.fieldByName("Calc").setAsString(JoinMemoLines(calc.Memo()));
  abortSilentlyIf(qx::db::GuardedPost(&diagrams, kDiagPost));
  abortSilentlyIf(qx::db::GuardedEdit(&diagrams, kDiagEdit));
}

// ---------------------------------------------------------------- notes and compass

void CloseCommentsDialog(qx::paradox::Dataset& diagram, bool ok) {
  if (ok)
    abortSilentlyIf(qx::db::GuardedPost(&diagram, kGeneralDbError));
  else
    abortSilentlyIf(qx::db::GuardedCancel(&diagram, kGeneralDbError));
  abortSilentlyIf(qx::db::GuardedEdit(&diagram, kGeneralDbError));
}

int CompassIndex(qx::paradox::Dataset& diagram) {
  const std::string heading = diagram.fieldByName("Orientation").asString();
  for (std::size_t i = 0; i < kCompassHeadings.size(); ++i)
    if (heading == kCompassHeadings[i]) return static_cast<int>(i);
  return -1;
}

void SetCompassHeading(qx::paradox::Dataset& diagram, int index) {
  if (index < 0 || index >= static_cast<int>(kCompassHeadings.size())) return;
  diagram.fieldByName("Orientation").setAsString(kCompassHeadings[static_cast<std::size_t>(index)]);
}

}  // namespace qx::sketch
