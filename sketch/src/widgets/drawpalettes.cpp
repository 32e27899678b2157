/*
 * Provides the Qt side of the drawing tools: the tool palette, the resize panel and the dialogs
 * for settings, canvas, fill and line style. Each window wraps a logic or model object that
 * decides what happens; clicks are handed to it, and the controls are then set from its state.
 * MakeDrawDialogHost bundles the dialogs as callbacks, so the logic can ask for a text, font,
 * colour or style and learn from the returned flag whether the user accepted.
 */
#include "qx/sketch/widgets/drawpalettes.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "handler.h"
#include "qx/sketch/kvdraw.h"
#include "qx/sketch/qt_painter.h"
#include "qx/sketch/widgets/sketchview.h"

namespace qx::sketch::widgets {

using detail::RunHandler;

namespace {

// Sketch colours are 0x00BBGGRR.
Color fromQColor(const QColor& q) {
  // Red goes into the lowest byte: red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023, or
  // 0x0080FF.
  return Color(q.red()) | (Color(q.green()) << 8) | (Color(q.blue()) << 16);
}

QFont toQFont(const SketchFont& f) {
  QFont q(QString::fromStdString(f.name));
  // Qt takes only point sizes above zero, so a stored size of 0 or less becomes 1.
  q.setPointSize(std::max(1, f.size));
  q.setBold(f.bold);
  q.setItalic(f.italic);
  q.setUnderline(f.underline);
  q.setStrikeOut(f.strikeOut);
  return q;
}
void fromQFont(const QFont& q, SketchFont& f) {
  f.name = q.family().toStdString();
  // pointSize() is -1 for a font sized in pixels; the old size is then kept.
  if (q.pointSize() > 0) f.size = q.pointSize();
  f.bold = q.bold();
  f.italic = q.italic();
  f.underline = q.underline();
  f.strikeOut = q.strikeOut();
}

// Short faces of the tool and edit buttons; their hints say what they do.
constexpr std::array<const char*, kToolCount> kToolFaces = {"Sel", "Zm", "Trackdraw", "Ln", "Thk", "Dot",
                                                            "Dim", "Lbl", "Txt", "Ell", "Rect"};
// The place in the list is the command number: face c goes with the hint in kEditButtons[c] and
// runs RunEdit(c), so the lists must keep the same order.
constexpr std::array<const char*, kEditCount> kEditFaces = {"Txt", "Fnt", "FC", "FS", "PC", "PS",
                                                            "Up", "Dn", "Typ", "Frt", "Bck", "Del"};

// Grid cell of a palette position: columns 25 pixels apart, rows by their top.
std::pair<int, int> cellOf(int left, int top) {
  // The top must match an entry exactly, while the left edge is divided with the rest dropped:
  // left 27, top 64 gives row 2, column 1. A top that is not listed falls into row 0.
  static constexpr int kTops[] = {16, 40, 64, 87, 110, 133};
  int row = 0;
  for (int i = 0; i < 6; ++i)
    if (kTops[i] == top) row = i;
  return {row, left / 25};
}

QToolButton* toolButton(QWidget* parent, const char* face, const char* hint) {
  auto* b = new QToolButton(parent);
  b->setText(face);
  b->setToolTip(hint);
  b->setAccessibleName(hint);
  b->setAutoRaise(false);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return b;
}

}  // namespace

// The callbacks keep the parent pointer, so the host must not be used after that widget is gone.
DrawDialogHost MakeDrawDialogHost(QWidget* parent) {
  DrawDialogHost h;
  h.textDialog = [parent](TextSpec& s) {
    TForm_KVTextSpec dialog(parent);
    // The label names what the dialog is for ("Enter Text" or "Edit Text").
    if (auto* label = dialog.findChild<QLabel*>()) label->setText(QString::fromStdString(s.Label + ":"));
    dialog.Edit1->setText(QString::fromStdString(s.Text));
    dialog.Angle = s.Angle;
    // On Cancel the caller's text and angle stay untouched, because they are copied back only
    // below.
    if (dialog.exec() != QDialog::Accepted) return false;
    s.Text = dialog.Edit1->text().toStdString();
    s.Angle = dialog.Angle;
    return true;
  };
  h.fontDialog = [parent](SketchFont& f) {
    bool ok = false;
    const QFont q = QFontDialog::getFont(&ok, toQFont(f), parent);
    if (ok) fromQFont(q, f);
    return ok;
  };
  h.colorDialog = [parent](Color& c) {
    const QColor q = QColorDialog::getColor(ToQColor(c), parent);
    // Qt reports a cancelled colour dialog by an invalid colour.
    if (!q.isValid()) return false;
    c = fromQColor(q);
    return true;
  };
  // The dialog works directly on the caller's model, so the choice is in d when this returns, and
  // only the flag has to be passed back.
  h.fillStyleDialog = [parent](TFillStyleDialog& d) { return TForm_KVFillStyle(d, parent).exec() == QDialog::Accepted; };
  h.penStyleDialog = [parent](TPenStyleDialog& d) { return TForm_KVPenStyle(d, parent).exec() == QDialog::Accepted; };
  h.canvasDialog = [parent](TCanvasOptions& o) {
    return TForm_KVCanvasOptions(o, parent).exec() == QDialog::Accepted;
  };
  return h;
}

// --- Tools palette --------------------------------------------------------------------------

TForm_KVDrawMode::TForm_KVDrawMode(QWidget* owner, QWidget* trackdrawIndicator, TKVDraw& draw,
                                   DrawDialogHost dialogs)
    : QWidget(owner), dialogs_(std::move(dialogs)), logic_(draw, dialogs_), indicator_(trackdrawIndicator) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  auto* drawHead = new QLabel("Draw", this);
  drawHead->setAlignment(Qt::AlignCenter);
  drawHead->setFrameShape(QFrame::Panel);
  layout->addWidget(drawHead);
  toolGrid_ = new QGridLayout;
  toolGrid_->setSpacing(1);
  layout->addLayout(toolGrid_);
  for (int t = 0; t < kToolCount; ++t) {
    QToolButton* b = toolButton(this, kToolFaces[t], logic_.Tools[t].hint);
    // A click on a checkable button flips its state by itself, even on the tool already in use.
    // The refresh after each click sets it right from DownTool.
    b->setCheckable(true);
    ToolButtons[t] = b;
    connect(b, &QToolButton::clicked, this, [this, t] { run([&] { logic_.ClickTool(t); }); });
  }
  auto* editHead = new QLabel("Edit", this);
  editHead->setAlignment(Qt::AlignCenter);
  editHead->setFrameShape(QFrame::Panel);
  layout->addWidget(editHead);
  editPages_ = new QStackedWidget(this);
  NotAvailable = new QLabel("Not\nAvailable\nObject(s)\nMust be\nSelected\nfor Edit \nTools to\nFunction", this);
  NotAvailable->setAlignment(Qt::AlignCenter);
  // Page 0 is this notice and page 1 the edit buttons; refresh() picks them by these numbers, so
  // the order of adding counts.
  editPages_->addWidget(NotAvailable);
  auto* editPage = new QWidget(this);
  auto* editGrid = new QGridLayout(editPage);
  editGrid->setContentsMargins(0, 0, 0, 0);
  editGrid->setSpacing(1);
  for (int c = 0; c < kEditCount; ++c) {
    QToolButton* b = toolButton(editPage, kEditFaces[c], kEditButtons[c].hint);
    EditButtons[c] = b;
    // Two columns filled row by row: button 5 lands in row 2, column 1.
    editGrid->addWidget(b, c / 2, c % 2);
    connect(b, &QToolButton::clicked, this, [this, c] { run([&] { logic_.RunEdit(c); }); });
  }
  editPages_->addWidget(editPage);
  layout->addWidget(editPages_);
  layout->addStretch(1);
  setWindowTitle("Tools");
  // Trackdraw gives the cursor back when it ends.
  logic_.RememberCursor = [&draw] { draw.SavedCursor = draw.ScreenCursor(); };
  // Buttons are placed from the positions in logic_ first. FormShow may then change the logic's
  // state, so the refresh that copies it to the buttons comes last.
  layoutTools();
  logic_.FormShow();
  refresh();
}

void TForm_KVDrawMode::layoutTools() {
  // All buttons leave the grid before any is placed again, so none keeps a cell from the former
  // arrangement. On the first call they are not in it yet, which Qt ignores.
  for (QToolButton* b : ToolButtons) toolGrid_->removeWidget(b);
  for (int t = 0; t < kToolCount; ++t) {
    const ToolButton& tool = logic_.Tools[t];
    const auto [row, col] = cellOf(tool.left, tool.top);
    // The Trackdraw button takes the full width of two columns, so its own column is not used.
    if (t == kToolTrackdraw)
      toolGrid_->addWidget(ToolButtons[t], row, 0, 1, 2);
    else
      toolGrid_->addWidget(ToolButtons[t], row, col);
    ToolButtons[t]->setVisible(tool.visible);
  }
}

void TForm_KVDrawMode::refresh() {
  // At most one button is down; if DownTool matches no index, none is.
  for (int t = 0; t < kToolCount; ++t) ToolButtons[t]->setChecked(t == logic_.DownTool);
  for (QToolButton* b : EditButtons) b->setEnabled(logic_.EditEnabled);
  editPages_->setCurrentIndex(logic_.NotAvailableVisible ? 0 : 1);
  // The indicator is a label handed in by the owner and may be null.
  if (indicator_) indicator_->setVisible(logic_.TrackdrawIndicatorVisible);
}

// AfterCommand comes after the palette's own refresh, so the owner is called when the buttons
// already show the new state.
void TForm_KVDrawMode::run(const std::function<void()>& action) {
  RunHandler(action);
  refresh();
  if (AfterCommand) AfterCommand();
}

// For calls from the owner, for instance after a mouse release on the drawing. AfterCommand is not
// called, as the owner already knows.
void TForm_KVDrawMode::UpdateEditButtons() {
  logic_.UpdateEditButtons();
  refresh();
}

// The logic changes positions and visibility first; layoutTools() then reads them, so the order
// matters.
void TForm_KVDrawMode::ArrangeForMode(bool scaleMode) {
  logic_.ArrangeForMode(scaleMode);
  layoutTools();
  refresh();
}

// --- Resize panel -----------------------------------------------------------------------------

TForm_KVResize::TForm_KVResize(QWidget* owner, QLabel* sizeLabel, TKVDraw& draw)
    : QWidget(owner), logic_(draw), sizeLabel_(sizeLabel) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* head = new QLabel("Move &Start /\n&End Points", this);
  head->setAlignment(Qt::AlignCenter);
  layout->addWidget(head);
  static constexpr const char* kHints[] = {"Object Starting Point Re-size Controls",
                                           "Object Ending Point Re-size Controls"};
  static constexpr const char* kFaces[] = {"^", "<", "v", ">"};
  // Faces, directions and cells share the index d: d = 2 is the face "v", MoveDirection::Down and
  // the cell in row 2, column 1, below the letter.
  static constexpr MoveDirection kDirs[] = {MoveDirection::Up, MoveDirection::Left, MoveDirection::Down,
                                            MoveDirection::Right};
  // Four arrows round each point's letter.
  static constexpr std::pair<int, int> kCells[] = {{0, 1}, {1, 0}, {2, 1}, {1, 2}};
  auto* points = new QHBoxLayout;
  for (int p = 0; p < 2; ++p) {
    auto* grid = new QGridLayout;
    grid->setSpacing(1);
    auto* letter = new QLabel(p == 0 ? "S" : "E", this);
    letter->setAlignment(Qt::AlignCenter);
    grid->addWidget(letter, 1, 1);
    for (int d = 0; d < 4; ++d) {
      QToolButton* b = toolButton(this, kFaces[d], kHints[p]);
      Arrows[p][d] = b;
      grid->addWidget(b, kCells[d].first, kCells[d].second);
      connect(b, &QToolButton::clicked, this, [this, p, d] {
        RunHandler([&] {
          // The logic counts the points from 1, so p = 0 is passed as 1 for the start and p = 1 as
          // 2 for the end. The size label changes only if Move returns true, but AfterCommand runs
          // either way.
          if (logic_.Move(p + 1, kDirs[d]) && sizeLabel_)
            sizeLabel_->setText(QString::fromStdString(logic_.SizeText()));
        });
        if (AfterCommand) AfterCommand();
      });
    }
    points->addLayout(grid);
  }
  layout->addLayout(points);
  // The heading's shortcut needs a buddy to move to: the Up arrow of the start point.
  head->setBuddy(Arrows[0][0]);
}

// --- Default settings -------------------------------------------------------------------------

TForm_KVDrawOptions::TForm_KVDrawOptions(QWidget* owner, TKVDraw& draw, DrawDialogHost dialogs)
    : QDialog(owner), dialogs_(std::move(dialogs)), logic_(draw, dialogs_) {
  setWindowTitle("Default Settings");
  auto* layout = new QHBoxLayout(this);
  // Makes one button for one logic method. The method pointer is captured by value because the
  // click comes long after add() has returned.
  auto add = [&](const char* caption, const char* hint, void (TKVDrawOptionsLogic::*handler)()) {
    auto* b = new QPushButton(caption, this);
    b->setToolTip(hint);
    layout->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, handler] { RunHandler([&] { (logic_.*handler)(); }); });
    return b;
  };
  TB_Canvas = add("Canvas", "Set Canvas Defaults", &TKVDrawOptionsLogic::TB_CanvasClick);
  TB_Text = add("Text", "Set Text Defaults", &TKVDrawOptionsLogic::TB_TextClick);
  TB_Fonts = add("Font", "Set Font Defaults", &TKVDrawOptionsLogic::TB_FontsClick);
  TB_FillColor = add("Fill Color", "Set Fill Color Default", &TKVDrawOptionsLogic::TB_FillColorClick);
  TB_FillStyle = add("Fill Style", "Set Fill Style Default", &TKVDrawOptionsLogic::TB_FillStyleClick);
  TB_LineColor = add("Line Color", "Set Line Color Default", &TKVDrawOptionsLogic::TB_LineColorClick);
  TB_LineStyle = add("Line Style", "Set Line Style Default", &TKVDrawOptionsLogic::TB_LineStyleClick);
  DoneButton = new QPushButton("Done", this);
  layout->addWidget(DoneButton);
  // Each button has run its setting by the time Done is pressed, so accepting just closes the
  // window.
  connect(DoneButton, &QPushButton::clicked, this, &QDialog::accept);
  TB_Canvas->setEnabled(logic_.CanvasEnabled());
}

// --- Canvas Options ---------------------------------------------------------------------------

TForm_KVCanvasOptions::TForm_KVCanvasOptions(TCanvasOptions& options, QWidget* parent)
    : QDialog(parent), o_(options) {
  setWindowTitle("Canvas Options");
  auto* layout = new QGridLayout(this);
  auto spin = [&](int lo, int hi, int step) {
    auto* s = new QSpinBox(this);
    s->setRange(lo, hi);
    s->setSingleStep(step);
    return s;
  };
  // QSpinBox clamps what it is given, so a value of 5 shows as 10 here, and done() reads back the
  // clamped number.
  CanvasFeet = spin(10, 500, 10);
  ZoomEdit = spin(10, 500, 10);
  DotFeet = spin(0, 1200, 1);
  // Stops at 11, since 12 inches make one more foot in the box beside it.
  DotInches = spin(0, 11, 1);
  ShowGrid = new QCheckBox("Show Grid", this);
  layout->addWidget(new QLabel("Canvas Size in Feet", this), 0, 0);
  layout->addWidget(CanvasFeet, 0, 1);
  layout->addWidget(new QLabel("Zoom", this), 1, 0);
  layout->addWidget(ZoomEdit, 1, 1);
  // The caption's doubled ampersand shows as one.
  layout->addWidget(new QLabel("Feet & Inches per Dot", this), 2, 0);
  auto* dot = new QHBoxLayout;
  dot->addWidget(DotFeet);
  dot->addWidget(DotInches);
  layout->addLayout(dot, 2, 1);
  layout->addWidget(ShowGrid, 3, 0, 1, 2);
  OKButton = new QPushButton("OK", this);
  CancelButton = new QPushButton("Cancel", this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons, 4, 0, 1, 2);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // The model must load its values before they are copied into the controls.
  o_.FormShow();
  toControls();
}

void TForm_KVCanvasOptions::toControls() {
  CanvasFeet->setValue(o_.CanvasFeet);
  ZoomEdit->setValue(o_.ZoomValue);
  DotFeet->setValue(o_.DotFeet);
  DotInches->setValue(o_.DotInches);
  ShowGrid->setChecked(o_.Grid);
}

// OK, Cancel and Esc all come through here, and the controls are copied to the model in each case.
// BitBtn1Click runs only on OK, and before the close query, which can then judge its outcome.
void TForm_KVCanvasOptions::done(int result) {
  o_.CanvasFeet = CanvasFeet->value();
  o_.ZoomValue = ZoomEdit->value();
  o_.DotFeet = DotFeet->value();
  o_.DotInches = DotInches->value();
  o_.Grid = ShowGrid->isChecked();
  if (result == QDialog::Accepted) o_.BitBtn1Click();
  // Starts as true, so a query that ends without giving an answer does not hold the dialog open.
  bool mayClose = true;
  RunHandler([&] { mayClose = o_.FormCloseQuery(); });
  if (!mayClose) {
    // The model may have changed the canvas size while refusing to close, so that box is loaded
    // again and the dialog stays open for another try.
    CanvasFeet->setValue(o_.CanvasFeet);
    return;
  }
  QDialog::done(result);
}

// --- Fill Style and Line Style -----------------------------------------------------------------

TForm_KVFillStyle::TForm_KVFillStyle(TFillStyleDialog& model, QWidget* parent) : QDialog(parent), m_(model) {
  setWindowTitle("Fill Style");
  auto* layout = new QGridLayout(this);
  for (std::size_t i = 0; i < Buttons.size(); ++i) {
    Buttons[i] = new QRadioButton(kFillStyleButtons[i].caption, this);
    // Filled column by column, four to a column: button 5 lands in row 1, column 1. Row 4 is left
    // for OK and Cancel.
    layout->addWidget(Buttons[i], int(i % 4), int(i / 4));
  }
  OKButton = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Cancel", this);
  layout->addWidget(OKButton, 4, 0);
  layout->addWidget(cancel, 4, 1);
  m_.FormShow();
  // A negative Checked means no style is preselected.
  if (m_.Checked >= 0) Buttons[static_cast<std::size_t>(m_.Checked)]->setChecked(true);
  connect(OKButton, &QPushButton::clicked, this, [this] {
    // With no button checked, the model keeps its former value. The choice must be stored before
    // BitBtn1Click acts on it.
    for (std::size_t i = 0; i < Buttons.size(); ++i)
      if (Buttons[i]->isChecked()) m_.Checked = static_cast<int>(i);
    m_.BitBtn1Click();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TForm_KVPenStyle::TForm_KVPenStyle(TPenStyleDialog& model, QWidget* parent) : QDialog(parent), m_(model) {
  setWindowTitle("Line Style");
  auto* layout = new QGridLayout(this);
  for (std::size_t i = 0; i < Buttons.size(); ++i) {
    Buttons[i] = new QRadioButton(kPenStyleButtons[i].caption, this);
    // Three to a column: button 4 lands in row 1, column 1. Row 3 holds the thick line box.
    layout->addWidget(Buttons[i], int(i % 3), int(i / 3));
    connect(Buttons[i], &QRadioButton::clicked, this, [this, i] {
      // The box has no handler of its own, so its state is saved before Check() and the refresh;
      // otherwise the refresh would put back an older tick.
      m_.ThickChecked = ThickLine->isChecked();
      m_.Check(static_cast<int>(i));
      refresh();
    });
  }
  ThickLine = new QCheckBox("Thick line", this);
  layout->addWidget(ThickLine, 3, 0, 1, 2);
  OKButton = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Cancel", this);
  layout->addWidget(OKButton, 4, 0);
  layout->addWidget(cancel, 4, 1);
  m_.FormShow();
  refresh();
  connect(OKButton, &QPushButton::clicked, this, [this] {
    // Picks up a tick made after the last style click, which the model has not seen yet.
    m_.ThickChecked = ThickLine->isChecked();
    m_.BitBtn1Click();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// setChecked does not emit clicked, so setting the buttons here does not start their handler
// again.
void TForm_KVPenStyle::refresh() {
  for (std::size_t i = 0; i < Buttons.size(); ++i) Buttons[i]->setChecked(static_cast<int>(i) == m_.Checked);
  ThickLine->setEnabled(m_.ThickEnabled);
  ThickLine->setChecked(m_.ThickChecked);
}

}  // namespace qx::sketch::widgets
