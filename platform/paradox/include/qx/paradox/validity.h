#pragma once
// The validity checks of a table (.VAL): required, minimum, maximum, default, picture, lookup.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qx/paradox/types.h"
#include "qx/paradox/value.h"

namespace qx::paradox {

struct FieldCheck {
  int fieldNumber = 0;  // 1-based
  std::string fieldName;
  FieldType type = FieldType::Alpha;
  int storageSize = 0;
  bool required = false;
  std::optional<Value> minimum;
  std::optional<Value> maximum;
  std::optional<Value> defaultValue;
  std::string picture;
  std::string lookupTable;
  int lookupType = 0;
};

struct ValidityChecks {
  int version = 0;                        // the file's version byte
  std::vector<FieldDescriptor> fields;    // the table layout the checks were written for
  std::vector<FieldCheck> checks;         // one per field that has a check, in file order
  const FieldCheck* find(int fieldNumber) const;
};

// codePage converts Alpha values and pictures. Malformed files throw a ParadoxError naming the file.
ValidityChecks readValidityChecks(const std::filesystem::path& valPath, uint16_t codePage);
ValidityChecks parseValidityChecks(const std::string& name, const std::vector<uint8_t>& bytes, uint16_t codePage);

}  // namespace qx::paradox
