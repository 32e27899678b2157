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

}  // namespace qx::paradox
