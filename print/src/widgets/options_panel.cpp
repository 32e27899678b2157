#include "qx/print/widgets/options_panel.h"

#include <QWidget>

namespace qx::print::widgets {

OptionsWidgetPanel::OptionsWidgetPanel(const std::string& caption, const std::function<void(QWidget&)>& build) {
  auto* client = new QWidget;
  client->setWindowTitle(QString::fromStdString(caption));
  client_ = client;
  if (build) build(*client);
}

OptionsWidgetPanel::~OptionsWidgetPanel() { delete client_.data(); }

std::unique_ptr<PrintOptionsPanel> MakeOptionsPanel(const std::string& caption,
                                                    const std::function<void(QWidget&)>& build) {
  return std::make_unique<OptionsWidgetPanel>(caption, build);
}

QWidget* ClientArea(TForm_VKRPrint& form) {
  auto* panel = dynamic_cast<OptionsWidgetPanel*>(form.OptionsPanel());
  return panel ? panel->client() : nullptr;
}

}  // namespace qx::print::widgets
