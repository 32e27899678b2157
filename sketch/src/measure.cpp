#include "qx/sketch/measure.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>

#include "qx/base/format.h"
#include "qx/base/ui.h"
#include "qx/db/common.h"
#include "qx/db/helpers.h"

namespace qx::sketch {

namespace {

using Units = TLumenMeasurementUnits;

// Rows: display units; columns: stored units.
constexpr double kFactors[4][4] = {
    {1, 3.2808, 0.032808, 1},
    {0.3048, 1, 0.01, 0.3048},
    {30.48, 100, 1, 30.48},
    {1, 3.2808, 0.032808, 1},
};

bool isDigitOrPoint(char c) { return (c >= '0' && c <= '9') || c == '.'; }

std::string upper(std::string_view s) { return qx::base::UpperCase(s); }

// Whole part of a length as a printable integer: lengths beyond what a building has
// are clamped rather than overflowing.
std::int64_t wholePart(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<std::int64_t>(std::trunc(std::clamp(v, -9.0e15, 9.0e15)));
}

[[noreturn]] void fail(const std::string& message) { throw MeasureConvertError(message); }

std::string replaceS(std::string_view pattern, std::string_view arg) {
  std::string out(pattern);
  const auto at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, arg);
  return out;
}

struct Parsed {
  double value = 0;
  std::optional<Units> units;  // the display the unit mark asks for
};

// The conversion of ParseText without its side effects; a number part that does not
// convert goes to badNumber and counts as 0.
Parsed parseMeasure(std::string_view text, Units display, Units stored,
                    const std::function<void(const std::string&)>& badNumber) {
  const std::string s = qx::db::TrimBlanks(upper(text));
  std::size_t i = 0;
  while (i < s.size() && isDigitOrPoint(s[i])) ++i;
  double number = 0;
  if (i > 0) {
    try {
      number = qx::base::StrToFloat(s.substr(0, i));
    } catch (const qx::base::ConvertError& e) {
      if (badNumber) badNumber(e.what());
      number = 0;
    }
  }
  Parsed p;
  if (i == s.size()) {
    p.value = number / MeasureFactor(display, stored);
    return p;
  }
  const char c = s[i];
  if (c == '\'' || c == ' ') {
    if (display != Units::muEnglishDecimal) p.units = Units::muEnglish;
    std::size_t j = i + 1;
    if (j == s.size()) {
      p.value = number / MeasureFactor(Units::muEnglish, stored);
      return p;
    }
    while (j < s.size() && s[j] == ' ') ++j;
    if (j == s.size() || !isDigitOrPoint(s[j])) fail("Invalid inch specification");
    const std::size_t start = j;
    while (j < s.size() && isDigitOrPoint(s[j])) ++j;
    double inches = 0;
    try {
      inches = qx::base::StrToFloat(s.substr(start, j - start));
    } catch (const qx::base::ConvertError& e) {
      fail(e.what());
    }
    if (j < s.size() && s[j] != '"') fail(replaceS("%s is not a valid inch specifier.", s.substr(j, 1)));
    p.value = (number + inches / 12) / MeasureFactor(Units::muEnglish, stored);
    return p;
  }
  if (c == '"') {
    if (i + 1 < s.size()) fail(replaceS("C%s is not a value unit spec.", s.substr(i)));
    p.value = number / MeasureFactor(Units::muEnglish, stored) / 12;
    p.units = Units::muEnglish;
    return p;
  }
  if (c == 'C') {
    if (i + 1 >= s.size() || s[i + 1] != 'M')
      fail(replaceS("C%s is not a valid unit spec.", i + 1 < s.size() ? s.substr(i + 1, 1) : std::string()));
    p.value = number / MeasureFactor(Units::muCentimeters, stored);
    p.units = Units::muCentimeters;
    return p;
  }
  if (c == 'M') {
    if (i + 1 < s.size()) fail(replaceS("C%s is not a value unit spec.", s.substr(i)));
    p.value = number / MeasureFactor(Units::muMeters, stored);
    p.units = Units::muMeters;
    return p;
  }
  // Another mark (a measures list may hold anything): no value comes of it.
  fail(replaceS("%s is not a valid unit mark.", s.substr(i, 1)));
}

}  // namespace

double MeasureFactor(TLumenMeasurementUnits display, TLumenMeasurementUnits stored) {
  return kFactors[static_cast<int>(display) & 3][static_cast<int>(stored) & 3];
}

std::string ConvertErrorText(const std::string& message) { return "EConvertError\n\r" + message; }

void TXXMeasureModel::SetDisplayUnits(TLumenMeasurementUnits units) {
  display_ = units;
  LoadDefaultMeasures();
}

void TXXMeasureModel::SetDefaultMeasuresFileName(std::string name) {
  fileName_ = std::move(name);
  LoadDefaultMeasures();
}

void TXXMeasureModel::SetDefaultMeasuresAlias(std::string alias) {
  alias_ = std::move(alias);
  LoadDefaultMeasures();
}

std::string TXXMeasureModel::FormatValue(double stored) const {
  const double v = MeasureFactor(display_, stored_) * stored;
  switch (display_) {
    case Units::muEnglish: {
      const std::int64_t feet = wholePart(v);
      const double inches = std::isfinite(v) ? (v - static_cast<double>(feet)) * 12 : 0;
      return qx::base::Format("%d' %f", {feet, inches}) + "\"";
    }
    case Units::muMeters: return qx::db::FormatFixed(0, 2, v) + " M";
    case Units::muCentimeters: return qx::db::FormatFixed(0, 2, v) + " cm";
    case Units::muEnglishDecimal: return qx::db::FormatFixed(0, 2, v) + "'";
  }
  return {};
}

double TXXMeasureModel::ParseText(std::string_view text) {
  const Parsed p = parseMeasure(text, display_, stored_, [](const std::string& message) {
    qx::base::ui().messageBox(qx::base::MsgKind::Error, ConvertErrorText(message), qx::base::MsgButtons::OK);
  });
  if (p.units) switchDisplay(*p.units);
  return p.value;
}

void TXXMeasureModel::switchDisplay(TLumenMeasurementUnits units) {
  if (!autoDisplay_ || units == display_) return;
  SetDisplayUnits(units);
  if (DisplayUnitsChange) DisplayUnitsChange(units);
}

std::filesystem::path TXXMeasureModel::MeasuresFilePath() const {
  std::string name = fileName_;
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.find('/') != std::string::npos) return name;
  return qx::db::GetAliasDir(alias_) / name;
}

bool TXXMeasureModel::ClassifyMeasureLine(std::string_view line, MeasureLineKind& kind) {
  const std::string s = upper(line);
  if (!s.empty() && s[0] == '#') return false;
  if (s.find_first_of("'\"") != std::string::npos) {
    kind = MeasureLineKind::English;
    return true;
  }
  if (s.find_first_of("MC") != std::string::npos) {
    kind = MeasureLineKind::Metric;
    return true;
  }
  if (s.find('F') != std::string::npos) {
    kind = MeasureLineKind::English;
    return true;
  }
  return false;
}

void TXXMeasureModel::LoadDefaultMeasures() {
  if (qx::db::IsBlank(fileName_) || qx::db::IsBlank(alias_)) {
    dropDown_ = false;
    measures_.clear();
    return;
  }
  dropDown_ = true;
  measures_.clear();
  const bool metric = display_ == Units::muMeters || display_ == Units::muCentimeters;
  try {
    std::ifstream in(MeasuresFilePath(), std::ios::binary);
    std::string line;
    // A list of standard lengths is short; a huge file is not one.
    constexpr std::size_t kMaxLines = 10000;
    while (measures_.size() < kMaxLines && std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      MeasureLineKind kind;
      if (!ClassifyMeasureLine(line, kind)) continue;
      if ((kind == MeasureLineKind::Metric) == metric) measures_.push_back(line);
    }
  } catch (const std::exception&) {
    // An unknown alias or an unreadable file leaves the list as far as it got.
  }
}

int TXXMeasureModel::DropDown(std::string_view boxText) {
  if (boxText.empty()) return -1;
  const double v = ParseText(boxText);
  int remembered = -1;
  double diff = 0;
  for (std::size_t i = 0; i < measures_.size(); ++i) {
    double entry;
    try {
      entry = parseMeasure(measures_[i], display_, stored_, nullptr).value;
    } catch (const MeasureConvertError&) {
      continue;
    }
    if (entry - v < 9e-8) {
      remembered = static_cast<int>(i);
      diff = entry - v;
    }
  }
  if (remembered >= 0 && std::fabs(diff) <= 9e-9) return remembered;
  const int at = remembered + 1;
  measures_.insert(measures_.begin() + at, std::string(boxText));
  return at;
}

bool TXXMeasureModel::KeyAllowed(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u < 32 || c == ' ') return true;
  if (isDigitOrPoint(c)) return true;
  return c == '"' || c == '\'' || c == 'C' || c == 'M' || c == 'c' || c == 'm';
}

// ---------------------------------------------------------------- calculator

TLumenCalcModel::TLumenCalcModel() { refresh(); }

void TLumenCalcModel::refresh() {
  // A leading zero goes once something other than a unit mark or point follows it.
  if (text_.size() > 1 && text_[0] == '0') {
    const char second = text_[1];
    if (second != '"' && second != '\'' && second != '.' && second != 'M' && second != 'm') {
      text_.erase(0, 1);
      cursor_ = std::min(cursor_, text_.size());
    }
  }
  pointEnabled_ = text_.find('.') == std::string::npos;
  feetEnabled_ = metric_ ? true : text_.find('\'') == std::string::npos;
  inchEnabled_ = !metric_ && text_.find('"') == std::string::npos;
  digitsEnabled_ = !(cursor_ == 0 && text_.find_first_of("\"mM") != std::string::npos);
  if (error_) digitsEnabled_ = false;
}

void TLumenCalcModel::setText(std::string text, std::size_t cursor) {
  text_ = std::move(text);
  cursor_ = std::min(cursor, text_.size());
  refresh();
}

void TLumenCalcModel::Key(std::string_view caption) {
  if (text_.size() + caption.size() > kMaxText) return;
  const std::size_t at = text_.size() - cursor_;
  text_.insert(at, caption);
  refresh();
}

void TLumenCalcModel::Back() {
  const std::size_t at = text_.size() - cursor_;
  if (at > 0) text_.erase(at - 1, 1);
  if (text_.empty()) {
    text_ = "0";
    cursor_ = 0;
  }
  refresh();
}

void TLumenCalcModel::Left() {
  if (cursor_ < text_.size()) ++cursor_;
  refresh();
}

void TLumenCalcModel::Right() {
  if (cursor_ > 0) --cursor_;
  refresh();
}

void TLumenCalcModel::ClearEntry() { setText("0"); }

void TLumenCalcModel::Clear() {
  op_ = ' ';
  first_.clear();
  error_ = false;
  ClearEntry();
}

void TLumenCalcModel::ChangeSign() {
  if (text_ == "0") return;
  std::string t = text_;
  if (t[0] == '-')
    t.erase(0, 1);
  else if (t[0] == '+')
    t[0] = '-';
  else if (t.size() < kMaxText)
    t.insert(0, "-");
  setText(std::move(t), cursor_);
}

void TLumenCalcModel::Operator(char op) {
  if (error_) return;
  evaluate();
  if (error_) return;
  op_ = op;
  first_ = text_;
  ClearEntry();
}

void TLumenCalcModel::Equals() {
  if (error_) return;
  evaluate();
}

void TLumenCalcModel::evaluate() {
  if (op_ == ' ') return;
  const double a = ValueOf(first_);
  const double b = ValueOf(text_);
  const char op = op_;
  op_ = ' ';
  double r;
  switch (op) {
    case '+': r = a + b; break;
    case '-': r = a - b; break;
    case '/':
      if (b == 0) {
        error_ = true;
        setText("Error");
        return;
      }
      r = a / b;
      break;
    default: r = a * b; break;
  }
  const std::string t = FormatNumber(r);
  setText(t, t.size() > 1 ? 1 : 0);
}

void TLumenCalcModel::MemoryClear() { memory_ = 0; }
void TLumenCalcModel::MemoryStore() { memory_ = ValueOf(text_); }
void TLumenCalcModel::MemoryAdd() { memory_ += ValueOf(text_); }

void TLumenCalcModel::MemoryRecall() {
  error_ = false;
  setText(FormatNumber(memory_));
}

void TLumenCalcModel::convertUnits(bool toMetric) {
  if (metric_ == toMetric) return;
  const auto convert = [toMetric](double v) { return toMetric ? v * 0.3048 : v / 0.3048; };
  metric_ = toMetric;
  memory_ = convert(memory_);
  try {
    setText(FormatNumber(convert(ValueOf(text_))));
  } catch (const MeasureConvertError&) {
    refresh();  // "Error" and the like stay as they are
  }
}

void TLumenCalcModel::SetEnglish() { convertUnits(false); }
void TLumenCalcModel::SetMetric() { convertUnits(true); }

double TLumenCalcModel::ValueOf(std::string_view text) {
  const std::string s(text);
  if (auto v = qx::base::TryStrToFloat(s)) return *v;
  auto number = [](const std::string& part) {
    if (qx::db::TrimBlanks(part).empty()) return 0.0;
    try {
      return qx::base::StrToFloat(part);
    } catch (const qx::base::ConvertError& e) {
      throw MeasureConvertError(e.what());
    }
  };
  const auto apostrophe = s.find('\'');
  const auto quote = s.find('"');
  if (apostrophe != std::string::npos || quote != std::string::npos) {
    if (apostrophe != std::string::npos && s.find('\'', apostrophe + 1) != std::string::npos)
      fail("Invalid Linear Measure Value");
    if (quote != std::string::npos && quote + 1 != s.size()) fail("Invalid Linear Measure Value");
    double feet = 0, inches = 0;
    if (apostrophe != std::string::npos) {
      feet = number(s.substr(0, apostrophe));
      const std::size_t end = quote == std::string::npos ? s.size() : quote;
      inches = number(s.substr(apostrophe + 1, end - apostrophe - 1));
    } else {
      inches = number(s.substr(0, quote));
    }
    return feet + inches / 12;
  }
  if (s.find_first_of("mM") != std::string::npos && !s.empty()) return number(s.substr(0, s.size() - 1));
  try {
    return qx::base::StrToFloat(s);
  } catch (const qx::base::ConvertError& e) {
    throw MeasureConvertError(e.what());
  }
}

std::string TLumenCalcModel::FormatNumber(double v) const {
  if (metric_) return qx::base::FloatToStrF(v, qx::base::FloatFormat::General, 15, 0) + "m";
  const std::int64_t feet = wholePart(v);
  const double inches = std::isfinite(v) ? (v - static_cast<double>(feet)) * 12 : 0;
  return std::to_string(feet) + "'" + qx::db::FormatFixed(0, 2, inches) + "\"";
}

void TLumenCalcModel::SetValueText(std::string_view text) {
  const std::string t = qx::db::IsBlank(text) ? std::string("0") : std::string(text);
  if (t.size() > kMaxText) return;
  try {
    ValueOf(t);
  } catch (const MeasureConvertError&) {
    return;
  }
  error_ = false;
  setText(t);
}

void TLumenCalcModel::Reformat() { setText(FormatNumber(ValueOf(text_))); }

}  // namespace qx::sketch
