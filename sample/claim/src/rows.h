/*
 * Collects rows for one table and appends them together. A caller calls add(), chains setters that
 * fill the newest row by field name, and ends with flush(). The table's own schema decides how
 * each value is stored, and an unknown name throws std::logic_error. Destruction does not flush,
 * so rows still pending then are lost.
 */
#pragma once
// Rows appended to a table file in one change, with values given by field name and
// typed for the field.
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "qx/paradox/writer.h"

namespace qx::sample::detail {

class Rows {
 public:
  explicit Rows(const std::filesystem::path& dbPath) : w_(qx::paradox::TableWriter::open(dbPath)) {}

  Rows& add() {
    // One default value for each field of the schema; fields that no setter names keep it.
    rows_.emplace_back(w_->schema().fields.size());
    return *this;
  }
  Rows& text(std::string_view name, std::string_view v) {
    const auto& f = field(name);
    if (f.type != qx::paradox::FieldType::Alpha && f.type != qx::paradox::FieldType::Memo)
      throw std::logic_error("not a text field: " + std::string(name));
    return put(name, qx::paradox::Value(f.type, std::string(v)));
  }
  Rows& num(std::string_view name, double v) {
    using qx::paradox::FieldType;
    const auto& f = field(name);
    switch (f.type) {
      case FieldType::Number:
      case FieldType::Money: return put(name, qx::paradox::Value(f.type, v));
      case FieldType::Short:
      case FieldType::Long:
      case FieldType::AutoInc:
        // Integer fields take the nearest whole number, halves away from zero, so 2.5 is stored as
        // 3.
        return put(name, qx::paradox::Value(f.type, static_cast<std::int32_t>(std::lround(v))));
      default: throw std::logic_error("not a number field: " + std::string(name));
    }
  }
  Rows& flag(std::string_view name, bool v) { return put(name, qx::paradox::Value(field(name).type, v)); }
  Rows& date(std::string_view name, int y, int m, int d) {
    return put(name, qx::paradox::Value(field(name).type, qx::paradox::Date{qx::paradox::daysFromCivil(y, m, d)}));
  }
  Rows& time(std::string_view name, int h, int m) {
    // Milliseconds since midnight: 14:30 is 870 minutes, or 52,200,000.
    return put(name, qx::paradox::Value(field(name).type, qx::paradox::Time{(h * 60 + m) * 60000}));
  }
  Rows& bytes(std::string_view name, std::vector<std::uint8_t> v) {
    return put(name, qx::paradox::Value(field(name).type, std::move(v)));
  }
  void flush() {
    if (!rows_.empty()) w_->appendAll(rows_);
    // Emptied only after the append has returned, so a second flush adds nothing twice.
    rows_.clear();
  }
  int pending() const { return static_cast<int>(rows_.size()); }

 private:
  const qx::paradox::FieldDescriptor& field(std::string_view name) const {
    const int i = w_->schema().fieldIndex(std::string(name));
    if (i < 0) throw std::logic_error(w_->path().filename().string() + " has no field " + std::string(name));
    return w_->schema().fields[static_cast<std::size_t>(i)];
  }
  Rows& put(std::string_view name, qx::paradox::Value v) {
    if (rows_.empty()) throw std::logic_error("no row");
    // The index cannot be negative here, because each setter has already looked the name up
    // through field(), which throws.
    rows_.back()[static_cast<std::size_t>(w_->schema().fieldIndex(std::string(name)))] = std::move(v);
    return *this;
  }
  std::unique_ptr<qx::paradox::TableWriter> w_;
  std::vector<std::vector<qx::paradox::Value>> rows_;
};

}  // namespace qx::sample::detail
