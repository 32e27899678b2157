#pragma once
// The errors of the data-access layer, shaped like the engine's: one database-error
// type carrying the engine's message text.  An empty text is the silent abort that a
// guarded operation's caller raises after the operation has shown its own box.
#include <stdexcept>
#include <string>

namespace qx::paradox {

class DatabaseError : public std::runtime_error {
 public:
  explicit DatabaseError(const std::string& message) : std::runtime_error(message) {}
  // True for the silent abort: unwinds without another message.
  bool silent() const { return what()[0] == '\0'; }
};

// Raises the silent abort.
[[noreturn]] inline void abortSilently() { throw DatabaseError(""); }

// Raises the silent abort when a guarded operation failed (returned true): it has shown
// its box, and the work it was part of ends without another.
inline void abortSilentlyIf(bool failed) {
  if (failed) abortSilently();
}

}  // namespace qx::paradox
