#pragma once
// The check boxes of a print form's options: their state lives in the form, so a form
// prints without any window; the boxes are made only by the options panel
// (qx/reports/claim/widgets/panels.h), and the stored options keep each box as "TRUE"
// or "FALSE" in section "VKRPrint".
#include <string>
#include <string_view>
#include <vector>

namespace qx::paradox {
class Field;
}

namespace qx::reports::claim {

class CheckOptions {
 public:
  struct Box {
    std::string key;  // control name and stored-options key
    std::string caption;
    std::string hint;
    bool checked = false;  // the state of a new form
    bool enabled = true;
  };
  explicit CheckOptions(std::vector<Box> boxes);

  const std::vector<Box>& boxes() const { return boxes_; }
  bool checked(std::string_view key) const;
  // A box shown follows when its form refreshes its panel.
  void setChecked(std::string_view key, bool on);
  bool enabled(std::string_view key) const;
  void setEnabled(std::string_view key, bool on);

  void save(qx::paradox::Field& field) const;
  // A key the options lack reads unchecked.
  void load(qx::paradox::Field& field);


 private:
  std::size_t indexOf(std::string_view key) const;

  std::vector<Box> boxes_;
};

}  // namespace qx::reports::claim
