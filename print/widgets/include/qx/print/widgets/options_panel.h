#pragma once
// A print form's options panel made of Qt widgets: the client area the Global Print
// Screen docks beside its print list.  Each kind's panel maker (named by the print-kind
// factory) returns one; the form's logic and option state stay in the widget-free form.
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
  // application).  build may hand back how the widgets show the form's options again.
  OptionsWidgetPanel(const std::string& caption, const std::function<void(QWidget& client)>& build);
  // A client area still docked somewhere goes with its panel.
  ~OptionsWidgetPanel() override;

  QWidget* client() const { return client_.data(); }
  void setRefresh(std::function<void()> refresh) { refresh_ = std::move(refresh); }
  void Refresh() override;

 private:
  QPointer<QWidget> client_;
  std::function<void()> refresh_;
};

// The usual panel maker's body.
std::unique_ptr<OptionsWidgetPanel> MakeOptionsPanel(const std::string& caption,
                                                     const std::function<void(QWidget& client)>& build);

// A panel that only says so, in the label "Label1" (for forms without options).
std::unique_ptr<PrintOptionsPanel> MakeLabelPanel(const std::string& caption, const std::string& text);

// The client area of a form's options panel; null when it has none made of widgets.
QWidget* ClientArea(TForm_VKRPrint& form);

}  // namespace qx::print::widgets
