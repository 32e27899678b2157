/*
 * Runs the window in which one diagram row is edited: its name, orientation, notes and drawing,
 * with the palettes and the library beside them. editor_ gives access to the row, and user actions
 * mostly go through run(), which carries them out under RunHandler and then refreshes the controls
 * from the row. The two palettes exist only between the first show and FormClose, so code outside
 * that span must test their pointers. Closing can start from the close event, from done() or from
 * the destructor, and closed_ lets the work happen once.
 */
#include "qx/sketch/widgets/diagram_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "handler.h"
#include "qx/base/ui.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/db/helpers.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"
#include "qx/sketch/widgets/area_window.h"
#include "qx/sketch/widgets/diaglibrary_form.h"
#include "qx/sketch/widgets/diagram_dialogs.h"
#include "qx/sketch/widgets/drawpalettes.h"
#include "qx/sketch/widgets/sketchview.h"

namespace qx::sketch::widgets {

namespace px = qx::paradox;

namespace {

using qx::paradox::abortSilentlyIf;

const char* const kConversionFailedText =
    "This diagram was drawn by an older version and could not be converted.\n"
    "It is shown read only: nothing can be drawn or changed in it, and it stays as it was stored.";

// A label that runs an action when clicked (the orientation caption and picture).
class ClickLabel : public QLabel {
 public:
  ClickLabel(const QString& text, QWidget* parent, std::function<void()> onClick)
      : QLabel(text, parent), onClick_(std::move(onClick)) {
    setToolTip("Click Here to change Orientation");
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) onClick_();
  }

 private:
  std::function<void()> onClick_;
};

QPushButton* button(QWidget* parent, QLayout* layout, const char* caption, const char* hint) {
  auto* b = new QPushButton(caption, parent);
  b->setToolTip(hint);
  layout->addWidget(b);
  return b;
}

}  // namespace

TForm_Diag32::TForm_Diag32(QWidget* owner, const qx::db::ClaimSession& session, const std::string& databaseName,
                           const std::string& tableName, int diagramId,
                           std::function<void(const std::string&)> onDescription)
    : QDialog(owner), session_(session), onDescription_(std::move(onDescription)) {
  HelpContext = qx::db::GetHelpTopic(qx::db::DataFolder(session), "Diagram QXN");
  // Has to exist before the widgets are filled, since refresh() at the end of the constructor
  // reads the row through it.
  editor_ = std::make_unique<TDiagramRowEditor>(session, databaseName, tableName, diagramId);
  // Handed to the library save and load calls, which use it to open the library window over this
  // one.
  ShowLibrary = [this](TDiagLibrary& library) { ShowDiagLibrary(library, this); };
  setWindowTitle("Diagram");

  auto* layout = new QHBoxLayout(this);
  auto* side = new QVBoxLayout;
  layout->addLayout(side);
  side->addWidget(new QLabel("Diagram Name:", this));
  EDescription = new QLineEdit(this);
  side->addWidget(EDescription);
  auto* orientation = new QHBoxLayout;
  OrientationLabel = new ClickLabel(" Orientation:", this, [this] { Panel3Click(); });
  OrientationValue = new ClickLabel("", this, [this] { Panel3Click(); });
  Compass = new ClickLabel("N", this, [this] { Panel3Click(); });
  orientation->addWidget(OrientationLabel);
  orientation->addWidget(OrientationValue, 1);
  orientation->addWidget(Compass);
  side->addLayout(orientation);
  auto* buttons = new QGridLayout;
  auto* buttonBox = new QWidget(this);
  buttonBox->setLayout(buttons);
  auto* row1 = new QHBoxLayout;
  auto* row2 = new QHBoxLayout;
  BitBtn2 = button(this, row1, "Settings", "Set Diagram Default Settings");
  BB_Comments = button(this, row1, "Notes", "Enter Comments/Notes");
  BB_Compass = button(this, row1, "Orient.", "Enter Diagram Orientation");
  BB_Calculations = button(this, row1, "Calc", "Open Area Calculator");
  BB_Save = button(this, row2, "Save", "Save Library Item");
  BB_Load = button(this, row2, "Load", "Load Library Item");
  BB_Tools = button(this, row2, "Tools", "Restore Toolbar to Original Position");
  BB_Tools->hide();
  BB_Help = button(this, row2, "Help", "Help");
  buttons->addLayout(row1, 0, 0);
  buttons->addLayout(row2, 1, 0);
  side->addWidget(buttonBox);
  GS_Scale = button(this, side, "CAD-to-Scale", "Click here to change Mode to Freehand");
  GS_Free = button(this, side, "Freehand", "Click here to change Mode to CAD-to-Scale");
  GS_Free->hide();
  GS_QuickDraw = new QLabel("Trackdraw", this);
  GS_QuickDraw->hide();
  side->addWidget(GS_QuickDraw);
  Label1 = new QLabel(this);
  Label3 = new QLabel(this);
  side->addWidget(Label1);
  side->addWidget(Label3);
  JoinPanel = new QWidget(this);
  auto* join = new QHBoxLayout(JoinPanel);
  CheckBox1 = new QCheckBox("Join", JoinPanel);
  join->addWidget(CheckBox1);
  side->addWidget(JoinPanel);
  JoinPanel->hide();
  // FP1 and FP_Tools are empty holders here; FormShow puts the resize panel and the tool palette
  // into them.
  FP1 = new QWidget(this);
  FP1->setLayout(new QVBoxLayout);
  FP1->layout()->setContentsMargins(0, 0, 0, 0);
  side->addWidget(FP1);
  side->addStretch(1);
  FP_Tools = new QWidget(this);
  FP_Tools->setLayout(new QVBoxLayout);
  FP_Tools->layout()->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FP_Tools);

  Canvas = new TKVDrawView(KVDraw1(), this);
  layout->addWidget(Canvas, 1);
  resize(900, 640);

  // textEdited fires for typing but not for setText, so refresh() can fill the box without writing
  // to the row or putting it into edit.
  connect(EDescription, &QLineEdit::textEdited, this, [this](const QString& text) {
    run([&] {
      ensureEdit();
      editor_->TblDiagram().fieldByName("Description").setAsString(text.toStdString());
      // An emptied name is stored in the row, but the callback is not told about it.
      if (onDescription_ && !text.isEmpty()) onDescription_(text.toStdString());
    });
  });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  connect(BB_Comments, &QPushButton::clicked, this, [this] { BB_CommentsClick(); });
  connect(BB_Compass, &QPushButton::clicked, this, [this] { BB_CompassClick(); });
  connect(BB_Calculations, &QPushButton::clicked, this, [this] { BB_CalculationsClick(); });
  connect(BB_Save, &QPushButton::clicked, this, [this] { BB_SaveClick(); });
  connect(BB_Load, &QPushButton::clicked, this, [this] { BB_LoadClick(); });
  connect(BB_Help, &QPushButton::clicked, this, [this] { BB_HelpClick(); });
  connect(BB_Tools, &QPushButton::clicked, this, [this] { Canvas->setFocus(); });
  connect(GS_Scale, &QPushButton::clicked, this, [this] { csSculptButton1Click(); });
  connect(GS_Free, &QPushButton::clicked, this, [this] { csSculptButton1Click(); });
  // Uses clicked, which setChecked does not emit, so FormShow can set the box without changing the
  // drawing.
  connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
  // The size readout follows the mouse; the Trackdraw status line clears outside mode 10.
  auto status = [this] {
    Label1->setText(QString::fromStdString(KVDraw1().GetStatusText()));
    if (KVDraw1().DrawSurfaceMode() != kModeTrackdraw) Label3->clear();
  };
  KVDraw1().OnMouseDown = [status](MouseButton, ShiftState, int, int) { status(); };
  // Only moves with the left button down update the readout; hovering leaves the labels as they
  // are.
  KVDraw1().OnMouseMove = [status](ShiftState shift, int, int) {
    if (shift.left) status();
  };
  // After a release the readout stays only in select mode, where it can describe the selection; in
  // other modes it was for the drag that just ended. Tools is tested because these hooks are set
  // before the palette exists.
  KVDraw1().OnMouseUp = [this](MouseButton, ShiftState, int, int) {
    if (KVDraw1().DrawSurfaceMode() == kModeSelect)
      Label1->setText(QString::fromStdString(KVDraw1().GetStatusText()));
    else
      Label1->clear();
    if (KVDraw1().DrawSurfaceMode() != kModeTrackdraw) Label3->clear();
    if (Tools) Tools->UpdateEditButtons();
  };
  // Focus goes to the canvas so that the next keys reach the drawing and not the name box.
  KVDraw1().OnClick = [this] { Canvas->setFocus(); };
  KVDraw1().OnKeyStroke = [this](TKVDraw& draw, std::uint16_t, ShiftState, bool&) {
    if (draw.DrawSurfaceMode() == kModeTrackdraw) Label3->setText(QString::fromStdString(draw.GetTrackdrawStatus()));
  };
  // Palettes added to FP1 and FP_Tools later are covered as well, because Qt keeps the children of
  // a disabled widget disabled even if they are enabled one by one. Help stays usable.
  if (editor_->ConversionFailed()) {
    // Only looking and help: nothing done here could be stored over the old drawing.
    for (QWidget* w : std::initializer_list<QWidget*>{EDescription, OrientationLabel, OrientationValue, Compass, BitBtn2,
                                                      BB_Comments, BB_Compass, BB_Calculations, BB_Save, BB_Load,
                                                      GS_Scale, GS_Free, JoinPanel, FP1, FP_Tools, Canvas})
      w->setEnabled(false);
  }
  refresh();
}

// FormClose is skipped if closing already ran. The hooks are cleared before the windows are
// deleted, because they capture this form and use its labels and palettes.
TForm_Diag32::~TForm_Diag32() {
  if (!closed_) detail::RunHandler([&] { FormClose(); });
  // The windows over the drawing go before it, and its events no longer reach this one.
  TKVDraw& draw = KVDraw1();
  draw.OnMouseDown = nullptr;
  draw.OnMouseMove = nullptr;
  draw.OnMouseUp = nullptr;
  draw.OnClick = nullptr;
  draw.OnKeyStroke = nullptr;
  // Deleting by hand sets the order. Left to Qt, the children would go in the QDialog base
  // destructor, after members such as editor_ are already destroyed. Tools and Resize are null if
  // FormClose has run, and deleting null does nothing.
  delete Tools;
  delete Resize;
  delete Canvas;
  Tools = nullptr;
  Resize = nullptr;
  Canvas = nullptr;
}

// Common path for user actions. The refresh comes last, so the controls show what the row holds
// after the action and not what was clicked.
void TForm_Diag32::run(const std::function<void()>& action) {
  detail::RunHandler(action);
  refresh();
}

// Call it inside run() or withCanvasHidden(), as the callers here do, so that whatever
// abortSilentlyIf raises passes through RunHandler.
void TForm_Diag32::ensureEdit() {
  // A library load leaves the row posted; the user's next change takes it back into edit.
  abortSilentlyIf(qx::db::GuardedEdit(&editor_->TblDiagram(), kDiagEdit));
}

void TForm_Diag32::refresh() {
  px::Table& t = editor_->TblDiagram();
  // Without an open table there are no fields to read, and the texts stay as they were.
  if (t.active()) {
    const QString name = QString::fromStdString(t.fieldByName("Description").asString());
    // Setting the same text again would move the cursor to the end, which would disturb typing in
    // the middle of the name, since each keystroke ends in this refresh.
    if (EDescription->text() != name) EDescription->setText(name);
    OrientationValue->setText(QString::fromStdString(t.fieldByName("Orientation").asString()));
  }
  GS_Scale->setVisible(editor_->ScaleIndicatorVisible());
  GS_Free->setVisible(editor_->FreehandIndicatorVisible());
  Label1->setVisible(editor_->ScaleIndicatorVisible());
  // The view is a scroll area, so the repaint has to be asked of its viewport.
  Canvas->viewport()->update();
}

// For actions that open a modal dialog: the canvas stays hidden until the dialog is closed, then
// comes back refreshed and with the focus.
void TForm_Diag32::withCanvasHidden(const std::function<void()>& action) {
  Canvas->hide();
  run(action);
  Canvas->show();
  Canvas->setFocus();
}

void TForm_Diag32::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Show events come again whenever the window is shown anew. A second FormShow would build
  // another pair of palettes and lose the pointers to the first.
  if (shown_) return;
  shown_ = true;
  FormShow();
}

// The palettes are built first because the steps inside run() use them. The scale mode and the
// join state are read only after editor_->FormShow(), so they reflect what that call sets up.
void TForm_Diag32::FormShow() {
  Canvas->show();
  Resize = new TForm_KVResize(FP1, Label1, KVDraw1());
  FP1->layout()->addWidget(Resize);
  Tools = new TForm_KVDrawMode(FP_Tools, GS_QuickDraw, KVDraw1(), MakeDrawDialogHost(this));
  FP_Tools->layout()->addWidget(Tools);
  // Tool commands may change what the form shows, so they get a full refresh; a moved end point
  // needs just a repaint, as the panel sets the size label itself.
  Tools->AfterCommand = [this] { refresh(); };
  Resize->AfterCommand = [this] { Canvas->viewport()->update(); };
  run([&] {
    editor_->FormShow();
    Tools->ArrangeForMode(KVDraw1().ScaleMode());
    CheckBox1->setChecked(editor_->JoinChecked());
    Tools->UpdateEditButtons();
  });
  EDescription->setFocus();
  // A name that still starts with the default is selected whole, so the first key replaces it.
  if (EDescription->text().startsWith("Untitled Diagram")) EDescription->selectAll();
  if (editor_->ConversionFailed())
    qx::base::ui().messageBox(qx::base::MsgKind::Information, kConversionFailedText, qx::base::MsgButtons::OK);
}

// The palette is arranged after the editor, because it follows the scale mode in force at that
// moment. Before the first show there is no palette to arrange.
void TForm_Diag32::ApplyModeLayout() {
  editor_->ApplyModeLayout();
  if (Tools) Tools->ArrangeForMode(KVDraw1().ScaleMode());
}

// The work is done by creating and dropping a local editor; editor_ and its row are not involved.
void TForm_Diag32::PrintForm() {
  // The blank page is what a diagram id of -1 prints.
  run([this] { TDiagramRowEditor blank(session_, {}, {}, -1); });
}

void TForm_Diag32::DeleteSelection() {
  run([&] { KVDraw1().DeleteSelected(); });
  if (Tools) Tools->UpdateEditButtons();
}

// The result is false in every case, whatever Changed() did.
bool TForm_Diag32::SaveContent() {
  run([&] { KVDraw1().Changed(); });
  return false;
}

// The row is posted and taken back into edit before the dialog opens. Earlier changes are then no
// longer pending, so they stay apart from the comment edit that the dialog accepts or cancels.
void TForm_Diag32::BB_CommentsClick() {
  withCanvasHidden([&] {
    KVDraw1().Changed();
    abortSilentlyIf(qx::db::GuardedPost(&editor_->TblDiagram(), qx::db::kGeneralDbError));
    abortSilentlyIf(qx::db::GuardedEdit(&editor_->TblDiagram(), qx::db::kGeneralDbError));
    ShowCommentsDialog(editor_->TblDiagram(), this);
  });
}

// No post comes first here: the dialog writes the heading into the same pending edit as other
// changes.
void TForm_Diag32::BB_CompassClick() {
  withCanvasHidden([&] {
    ensureEdit();
    ShowCompassDialog(editor_->TblDiagram(), this);
  });
}

void TForm_Diag32::BB_CalculationsClick() {
  run([&] {
    ShowAreaCalculator(editor_->TblDiagram(), qx::db::GetClaimDir(session_), qx::db::DataFolder(session_), this);
  });
  Canvas->setFocus();
}

void TForm_Diag32::BitBtn2Click() {
  withCanvasHidden([&] {
    TForm_KVDrawOptions options(this, KVDraw1(), MakeDrawDialogHost(this));
    options.exec();
  });
}

// Both mode buttons lead here, as only the current mode's one is meant to show. The toggle comes
// first, since the palette is arranged by the new mode, and the refresh then swaps the buttons.
void TForm_Diag32::csSculptButton1Click() {
  withCanvasHidden([&] {
    editor_->ToggleScaleMode();
    if (Tools) Tools->ArrangeForMode(KVDraw1().ScaleMode());
  });
}

void TForm_Diag32::Panel3Click() {
  run([&] {
    ensureEdit();
    editor_->CycleOrientation();
  });
}

// The item name comes from the edit box, not from the row.
void TForm_Diag32::BB_SaveClick() {
  run([&] {
    SaveDiagramToLibrary(editor_->TblDiagram(), KVDraw1(), EDescription->text().toStdString(), ShowLibrary,
                         qx::db::DataFolder(session_).string());
  });
  Canvas->setFocus();
}

void TForm_Diag32::BB_LoadClick() {
  run([&] {
    // Only a load that reports success takes the row back into edit; otherwise its state is left
    // alone.
    if (LoadDiagramFromLibrary(editor_->TblDiagram(), KVDraw1(), ShowLibrary, qx::db::DataFolder(session_).string()))
      ensureEdit();
  });
  if (Tools) Tools->UpdateEditButtons();
  Canvas->setFocus();
}

void TForm_Diag32::BB_HelpClick() {
  ShowHelp(HelpContext);
  Canvas->setFocus();
}

void TForm_Diag32::CheckBox1Click() {
  run([&] { KVDraw1().SetDrawSurfaceJoinObjects(CheckBox1->isChecked()); });
}

// closed_ is set first, so a call that comes in during the work, or after it failed, returns at
// once. The palettes go before the editor closes because they act on its drawing.
void TForm_Diag32::FormClose() {
  if (closed_) return;
  closed_ = true;
  delete Resize;
  delete Tools;
  Resize = nullptr;
  Tools = nullptr;
  editor_->FormClose();
}

// QDialog::closeEvent calls reject(), which ends in done() and asks for FormClose again; that
// second call finds closed_ set.
void TForm_Diag32::closeEvent(QCloseEvent* event) {
  detail::RunHandler([&] { FormClose(); });
  QDialog::closeEvent(event);
}

void TForm_Diag32::done(int result) {
  detail::RunHandler([&] { FormClose(); });
  QDialog::done(result);
}

}  // namespace qx::sketch::widgets
