#pragma once
// Field values of the current row by name; a field the table lacks reads as empty, 0
// or false (older claim tables may lack the later fields).
#include <string>
#include <string_view>

#include "qx/paradox/dataset.h"

namespace qx::reports::estimate::detail {

inline std::string text(qx::paradox::Table& t, std::string_view field) {
  auto f = t.findField(field);
  return f ? f->asString() : std::string();
}
inline double num(qx::paradox::Table& t, std::string_view field) {
  auto f = t.findField(field);
  return f ? f->asFloat() : 0.0;
}
inline bool flag(qx::paradox::Table& t, std::string_view field) {
  auto f = t.findField(field);
  return f && f->asBoolean();
}

// A guarded table operation that failed has shown its box: the routine ends silently.
inline void guard(bool failed) {
  if (failed) qx::paradox::abortSilently();
}

}  // namespace qx::reports::estimate::detail
