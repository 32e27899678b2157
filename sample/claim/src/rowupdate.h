#pragma once
// Changes to rows already in a table file of the sample.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "qx/base/paths.h"
#include "qx/paradox/writer.h"

namespace qx::sample::detail {

// Sets fields of the rows whose text field keyField holds key; every row when keyField
// is null.
inline void UpdateRows(const std::filesystem::path& folder, const char* table, const char* keyField,
                       const std::string& key, const std::vector<std::pair<std::string, qx::paradox::Value>>& values) {
  auto w = qx::paradox::TableWriter::open(qx::base::findCaseInsensitive(folder, table));
  const auto& schema = w->schema();
  const int k = keyField ? schema.fieldIndex(keyField) : -1;
  if (keyField && k < 0) throw std::logic_error(std::string(table) + " has no field " + keyField);
  for (const auto id : w->recordIds()) {
    auto row = w->record(id);
    if (k >= 0) {
      const auto& v = row[static_cast<std::size_t>(k)];
      if (v.isNull() || v.text() != key) continue;
    }
    for (const auto& [name, v] : values) {
      const int i = schema.fieldIndex(name);
      if (i < 0) throw std::logic_error(std::string(table) + " has no field " + name);
      row[static_cast<std::size_t>(i)] = v;
    }
    w->update(id, row);
  }
}

}  // namespace qx::sample::detail
