#pragma once
// The Qt face of DualListModel: the two lists of an options panel that picks rows of a
// claim table and orders them.
#include <QWidget>

#include <string>

#include "qx/reports/claim/duallist.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace qx::reports::claim {

// The panel's texts: list captions, the label shown when nothing is available and the
// button hints.
struct DualListTexts {
  std::string srcCaption, dstCaption, none;
  std::string include, exclude, includeAll, excludeAll, moveUp, moveDown;
};

// Thin Qt face of the model: two multi-select lists with their captions, the include,
// exclude, include-all and exclude-all buttons between them and move up / move down
// beside the print list.  Child object names follow the controls (SrcList, DstList,
// IncludeBtn, ExcludeBtn, IncAllBtn, ExAllBtn, MoveUp, MoveDown, SrcLabel, DstLabel,
// noneLabel).
class DualListPanel : public QWidget {
 public:
  DualListPanel(DualListModel& model, const DualListTexts& texts, QWidget* parent = nullptr);
  // Shows the model again (after the model changed behind the panel).
  void refresh();

 private:
  void takeSelections();
  DualListModel& model_;
  QListWidget* src_;
  QListWidget* dst_;
  QLabel *srcLabel_, *dstLabel_, *none_;
  QPushButton *include_, *exclude_, *includeAll_, *excludeAll_, *up_, *down_;
};

}  // namespace qx::reports::claim
