#pragma once
// A print form's options panel made of Qt widgets: the client area the Global Print
// Screen docks beside its print list.  A print form with option controls returns one
// from CreateOptionsPanel; the form's logic stays in the widget-free form.
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "qx/print/printform.h"

class QWidget;

namespace qx::print::widgets {

class OptionsWidgetPanel : public PrintOptionsPanel {
 public:
  // Makes the empty client area titled caption and lets build fill it (needs a Qt
  // application).
  OptionsWidgetPanel(const std::string& caption, const std::function<void(QWidget& client)>& build);
  // A client area still docked somewhere goes with its panel.
  ~OptionsWidgetPanel() override;

  QWidget* client() const { return client_.data(); }

 private:
  QPointer<QWidget> client_;
};

// The usual CreateOptionsPanel body.
std::unique_ptr<PrintOptionsPanel> MakeOptionsPanel(const std::string& caption,
                                                    const std::function<void(QWidget& client)>& build);

// A panel that only says so, in the label "Label1" (for forms without options).
std::unique_ptr<PrintOptionsPanel> MakeLabelPanel(const std::string& caption, const std::string& text);

// The client area of a form's options panel; null when it has none made of widgets.
QWidget* ClientArea(TForm_VKRPrint& form);

}  // namespace qx::print::widgets
