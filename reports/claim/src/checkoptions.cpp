#include "checkoptions.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include <stdexcept>

#include "qx/print/widgets/options_panel.h"

namespace qx::reports::claim {

namespace {
constexpr const char* kSection = "VKRPrint";
}

CheckOptions::CheckOptions(std::vector<Box> boxes) : boxes_(std::move(boxes)), widgets_(boxes_.size()) {}

std::size_t CheckOptions::indexOf(std::string_view key) const {
  for (std::size_t i = 0; i < boxes_.size(); ++i)
    if (boxes_[i].key == key) return i;
  throw std::logic_error("No option " + std::string(key));
}

bool CheckOptions::checked(std::string_view key) const { return boxes_[indexOf(key)].checked; }

void CheckOptions::setChecked(std::string_view key, bool on) {
  const std::size_t i = indexOf(key);
  boxes_[i].checked = on;
  if (widgets_[i]) widgets_[i]->setChecked(on);
}

bool CheckOptions::enabled(std::string_view key) const { return boxes_[indexOf(key)].enabled; }

void CheckOptions::setEnabled(std::string_view key, bool on) {
  const std::size_t i = indexOf(key);
  boxes_[i].enabled = on;
  if (widgets_[i]) widgets_[i]->setEnabled(on);
}

void CheckOptions::save(qx::paradox::Field& field) const {
  qx::base::IniDocument options;
  for (const Box& b : boxes_) qx::print::WriteOptionBool(options, kSection, b.key, b.checked);
  qx::print::WriteStoredOptions(field, options);
}

void CheckOptions::load(qx::paradox::Field& field) {
  const qx::base::IniDocument options = qx::print::ReadStoredOptions(field);
  for (const Box& b : boxes_) setChecked(b.key, qx::print::ReadOptionBool(options, kSection, b.key));
}

std::unique_ptr<qx::print::PrintOptionsPanel> CheckOptions::makePanel(const std::string& caption,
                                                                        const std::string& title, bool showTitle) {
  return qx::print::widgets::MakeOptionsPanel(caption, [this, title, showTitle](QWidget& client) {
    auto* layout = new QVBoxLayout(&client);
    auto* label = new QLabel(QString::fromStdString(title), &client);
    label->setObjectName(QStringLiteral("Label1"));
    label->setVisible(showTitle);
    layout->addWidget(label);
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
      auto* box = new QCheckBox(QString::fromStdString(boxes_[i].caption), &client);
      box->setObjectName(QString::fromStdString(boxes_[i].key));
      if (!boxes_[i].hint.empty()) box->setToolTip(QString::fromStdString(boxes_[i].hint));
      box->setChecked(boxes_[i].checked);
      box->setEnabled(boxes_[i].enabled);
      QObject::connect(box, &QCheckBox::toggled, [this, i](bool on) { boxes_[i].checked = on; });
      widgets_[i] = box;
      layout->addWidget(box);
    }
    layout->addStretch();
  });
}

}  // namespace qx::reports::claim
