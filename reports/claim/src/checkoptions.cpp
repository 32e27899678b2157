/*
 * Keeps a print form's check boxes as a list of keyed entries and stores their checked states in a
 * table field. Lookups by key go through indexOf, so an unknown key throws instead of touching a
 * wrong box. The enabled states are not stored.
 */
#include "qx/reports/claim/checkoptions.h"

#include <stdexcept>

#include "qx/print/printform.h"

namespace qx::reports::claim {

namespace {
constexpr const char* kSection = "VKRPrint";
}

CheckOptions::CheckOptions(std::vector<Box> boxes) : boxes_(std::move(boxes)) {}

std::size_t CheckOptions::indexOf(std::string_view key) const {
  // The first match wins, so a second box with the same key could not be reached.
  for (std::size_t i = 0; i < boxes_.size(); ++i)
    if (boxes_[i].key == key) return i;
  throw std::logic_error("No option " + std::string(key));
}

bool CheckOptions::checked(std::string_view key) const { return boxes_[indexOf(key)].checked; }

void CheckOptions::setChecked(std::string_view key, bool on) {
  const std::size_t i = indexOf(key);
  boxes_[i].checked = on;
}

bool CheckOptions::enabled(std::string_view key) const { return boxes_[indexOf(key)].enabled; }

void CheckOptions::setEnabled(std::string_view key, bool on) {
  const std::size_t i = indexOf(key);
  boxes_[i].enabled = on;
}

void CheckOptions::save(qx::paradox::Field& field) const {
  qx::base::IniDocument options;
  for (const Box& b : boxes_) qx::print::WriteOptionBool(options, kSection, b.key, b.checked);
  qx::print::WriteStoredOptions(field, options);
}

void CheckOptions::load(qx::paradox::Field& field) {
  const qx::base::IniDocument options = qx::print::ReadStoredOptions(field);
  // Uses the section and keys that save writes, so changing either one loses stored choices.
  for (const Box& b : boxes_) setChecked(b.key, qx::print::ReadOptionBool(options, kSection, b.key));
}

}  // namespace qx::reports::claim
