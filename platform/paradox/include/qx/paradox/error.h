#pragma once
// The one exception type of the Paradox file layer. Its text always names the file.
#include <stdexcept>
#include <string>

namespace qx::paradox {

class ParadoxError : public std::runtime_error {
 public:
  ParadoxError(const std::string& file, const std::string& reason)
      : std::runtime_error(file.empty() ? reason : file + ": " + reason), file_(file), reason_(reason) {}
  const std::string& file() const { return file_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string file_;
  std::string reason_;
};

// Raised for tables stored with a password; we never decrypt them.
class PasswordProtectedError : public ParadoxError {
 public:
  explicit PasswordProtectedError(const std::string& file)
      : ParadoxError(file, "table is password protected") {}
};

// The table writer's refusals.
// Creating a table whose .DB exists, without the overwrite flag.
class TableExistsError : public ParadoxError {
 public:
  static constexpr int kCode = 13057;  // the engine's "file exists" answer
  explicit TableExistsError(const std::string& file) : ParadoxError(file, "File already exists.") {}
  int code() const { return kCode; }
};

// A second record with the same primary key.
class KeyViolationError : public ParadoxError {
 public:
  explicit KeyViolationError(const std::string& file) : ParadoxError(file, "Key violation.") {}
};

// A value that a validity check refuses; the reason names the check, the field its name.
class ValidityCheckError : public ParadoxError {
 public:
  ValidityCheckError(const std::string& file, const std::string& reason, const std::string& field)
      : ParadoxError(file, reason + "\nField: " + field), field_(field) {}
  const std::string& field() const { return field_; }

 private:
  std::string field_;
};

}  // namespace qx::paradox
