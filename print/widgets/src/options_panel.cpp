#include "qx/print/widgets/options_panel.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace qx::print::widgets {

OptionsWidgetPanel::OptionsWidgetPanel(const std::string& caption, const std::function<void(QWidget&)>& build) {
  auto* client = new QWidget;
  client->setWindowTitle(QString::fromStdString(caption));
  client_ = client;
  if (build) build(*client);
}

OptionsWidgetPanel::~OptionsWidgetPanel() { delete client_.data(); }

void OptionsWidgetPanel::Refresh() {
  if (refresh_ && client_) refresh_();
}

std::unique_ptr<OptionsWidgetPanel> MakeOptionsPanel(const std::string& caption,
                                                    const std::function<void(QWidget&)>& build) {
  return std::make_unique<OptionsWidgetPanel>(caption, build);
}

std::unique_ptr<PrintOptionsPanel> MakeLabelPanel(const std::string& caption, const std::string& text) {
  return MakeOptionsPanel(caption, [text](QWidget& client) {
    auto* layout = new QVBoxLayout(&client);
    auto* label = new QLabel(QString::fromStdString(text), &client);
    label->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(label);
    layout->addStretch();
  });
}

QWidget* ClientArea(TForm_VKRPrint& form) {
  auto* panel = dynamic_cast<OptionsWidgetPanel*>(form.OptionsPanel());
  return panel ? panel->client() : nullptr;
}

}  // namespace qx::print::widgets
