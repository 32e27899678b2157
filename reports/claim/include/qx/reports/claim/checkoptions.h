#pragma once
// The check boxes of a print form's options: their state lives in the form, so a form
// prints without any window; the boxes are made only for the options panel, and the
// stored options keep each box as "TRUE" or "FALSE" in section "VKRPrint".
#include <QPointer>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qx/print/printform.h"

class QCheckBox;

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

  bool checked(std::string_view key) const;
  // The box follows when it is shown.
  void setChecked(std::string_view key, bool on);
  bool enabled(std::string_view key) const;
  void setEnabled(std::string_view key, bool on);

  void save(qx::paradox::Field& field) const;
  // A key the options lack reads unchecked.
  void load(qx::paradox::Field& field);

  // The panel: the label "Label1" with title (hidden unless showTitle), then the boxes.
  std::unique_ptr<qx::print::PrintOptionsPanel> makePanel(const std::string& caption, const std::string& title,
                                                          bool showTitle = true);

 private:
  std::size_t indexOf(std::string_view key) const;

  std::vector<Box> boxes_;
  std::vector<QPointer<QCheckBox>> widgets_;
};

}  // namespace qx::reports::claim
