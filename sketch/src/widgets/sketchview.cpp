/*
 * Puts a TKVDraw on screen as a scrolling window and supplies the dialogs that ask for text and
 * its angle. Mouse and key events are translated to the drawing's own button, shift and key values
 * and passed to it or its editor, with mouse points moved from window to surface coordinates. The
 * drawing answers through callbacks that repaint, move the scroll bars or change the cursor.
 * Scroll positions belong to the drawing: the bars copy them, and a bar moved by the user writes
 * them back. The text dialog edits a text and angle that reach the caller only on OK.
 */
#include "qx/sketch/widgets/sketchview.h"

#include <algorithm>

#include <QBitmap>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "qx/sketch/kvdraw.h"
#include "qx/sketch/qt_painter.h"

namespace qx::sketch::widgets {

namespace {

// Buttons other than right and middle, extra side buttons included, count as left.
MouseButton buttonOf(Qt::MouseButton b) {
  if (b == Qt::RightButton) return MouseButton::Right;
  if (b == Qt::MiddleButton) return MouseButton::Middle;
  return MouseButton::Left;
}

// A crosshair with a ring round its middle: keyboard sketching is running.
QCursor ringedCrosshair() {
  QPixmap pix(32, 32);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setPen(QPen(Qt::black, 1));
  p.drawLine(16, 0, 16, 31);
  p.drawLine(0, 16, 31, 16);
  p.drawEllipse(QPoint(16, 16), 6, 6);
  // Painting must end before the pixmap is handed on; the hot spot (16, 16) is where the two lines
  // cross.
  p.end();
  return QCursor(pix, 16, 16);
}

}  // namespace

// Returns 0 for a key without a mapping, which keyPressEvent takes as not meant for the drawing.
// The keypad flag separates twin keys: 7 gives vk::Numpad0 + 7 on the keypad and vk::Key0 + 7 on
// the main row.
std::uint16_t VirtualKeyFromQt(int key, Qt::KeyboardModifiers modifiers) {
  const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
  if (key >= Qt::Key_0 && key <= Qt::Key_9)
    return static_cast<std::uint16_t>((keypad ? vk::Numpad0 : vk::Key0) + (key - Qt::Key_0));
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<std::uint16_t>(vk::KeyA + (key - Qt::Key_A));
  switch (key) {
    case Qt::Key_Backspace: return vk::Back;
    case Qt::Key_Tab: return vk::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return vk::Return;
    case Qt::Key_Escape: return vk::Escape;
    case Qt::Key_Space: return vk::Space;
    case Qt::Key_PageUp: return vk::Prior;
    case Qt::Key_PageDown: return vk::Next;
    case Qt::Key_End: return vk::End;
    case Qt::Key_Home: return vk::Home;
    case Qt::Key_Left: return vk::Left;
    case Qt::Key_Up: return vk::Up;
    case Qt::Key_Right: return vk::Right;
    case Qt::Key_Down: return vk::Down;
    case Qt::Key_Delete: return vk::Delete;
    case Qt::Key_Period: return keypad ? vk::Decimal : vk::Period;
    // Keypads of some layouts send a comma for the decimal key, so there it counts the same as the
    // period.
    case Qt::Key_Comma: return keypad ? vk::Decimal : 188;
    // The quote key gives the apostrophe, or with Shift the inch mark.
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return vk::Quote;
    default: break;
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<std::uint16_t>(vk::F1 + (key - Qt::Key_F1));
  return 0;
}

// Qt's buttons() includes the button of a press but no longer that of a release, so on MouseUp the
// released button shows as up here.
ShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  ShiftState s;
  s.shift = modifiers.testFlag(Qt::ShiftModifier);
  s.ctrl = modifiers.testFlag(Qt::ControlModifier);
  s.alt = modifiers.testFlag(Qt::AltModifier);
  s.left = buttons.testFlag(Qt::LeftButton);
  s.right = buttons.testFlag(Qt::RightButton);
  s.middle = buttons.testFlag(Qt::MiddleButton);
  return s;
}

QCursor CursorFor(SketchCursor cursor) {
  switch (cursor) {
    case SketchCursor::Crosshair: return QCursor(Qt::CrossCursor);
    case SketchCursor::Crosshair2: return ringedCrosshair();
    default: return QCursor(Qt::ArrowCursor);
  }
}

// --- The window ---------------------------------------------------------------------------

TKVDrawView::TKVDrawView(TKVDraw& draw, QWidget* parent) : QAbstractScrollArea(parent), draw_(draw) {
  setFrameShape(QFrame::Box);
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, moves would arrive only while a button is held, and the editor could not
  // follow a free pointer.
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  horizontalScrollBar()->setSingleStep(15);
  verticalScrollBar()->setSingleStep(15);
  // These callbacks capture this and replace whatever was set before, so a drawing serves one view
  // at a time. The destructor clears them, which means the drawing must outlive the view.
  draw_.OnRepaint = [this] {
    SyncScrollBars();
    viewport()->update();
  };
  draw_.OnScroll = [this] {
    SyncScrollBars();
    viewport()->update();
  };
  draw_.OnCursorChanged = [this] { viewport()->setCursor(CursorFor(draw_.ScreenCursor())); };
  // The size goes in first because the scroll ranges read next come from the drawing.
  draw_.Resize(width(), height());
  SyncScrollBars();
  // A text dialog installed earlier is left in place; this view supplies its own only when there
  // is none.
  if (!textDialogInstalled()) {
    ownDialog_ = std::make_unique<QtTextDialog>(this);
    setTextDialog(ownDialog_.get());
  }
}

TKVDrawView::~TKVDrawView() {
  // Uninstalled only if it is still the current one, so a dialog set later by someone else stays.
  // This must happen before ownDialog_ is destroyed.
  if (ownDialog_ && &textDialog() == ownDialog_.get()) setTextDialog(nullptr);
  draw_.OnRepaint = nullptr;
  draw_.OnScroll = nullptr;
  draw_.OnCursorChanged = nullptr;
}

void TKVDrawView::SyncScrollBars() {
  // Setting a range or value can call scrollContentsBy, which would write half-updated bar
  // positions into the drawing and come back here through OnScroll. The flag cuts that circle in
  // both methods.
  if (syncing_) return;
  syncing_ = true;
  const Qt::ScrollBarPolicy policy = draw_.ScrollBarsVisible() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  setHorizontalScrollBarPolicy(policy);
  setVerticalScrollBarPolicy(policy);
  // Ranges are set before values because a bar clamps its value to the range it has at that
  // moment.
  horizontalScrollBar()->setRange(0, draw_.HorzScrollRange());
  verticalScrollBar()->setRange(0, draw_.VertScrollRange());
  horizontalScrollBar()->setPageStep(std::max(1, viewport()->width()));
  verticalScrollBar()->setPageStep(std::max(1, viewport()->height()));
  horizontalScrollBar()->setValue(draw_.HorzScrollPos());
  verticalScrollBar()->setValue(draw_.VertScrollPos());
  syncing_ = false;
}

// The inverse of the translation in paintEvent: with the scroll at (100, 50), window point (10,
// 20) is surface point (110, 70).
QPoint TKVDrawView::surfacePoint(const QPoint& p) const {
  return {p.x() + draw_.HorzScrollPos(), p.y() + draw_.VertScrollPos()};
}

void TKVDrawView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), Qt::white);
  p.translate(-draw_.HorzScrollPos(), -draw_.VertScrollPos());
  QtPainter painter(p);
  draw_.Surface().DrawAll(painter);

  // The preview goes on after the surface so that it lies on top, under the same translation; it
  // is not part of the stored drawing.
  const EditPreview& preview = draw_.Editor().Preview();
  if (preview.kind == EditPreview::Kind::None) return;
  // Outlines are inverted against what they cross, as a not-xor pen draws them.
  if (p.paintEngine() && p.paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
    p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
  QPen pen(ToQColor(preview.pen.color), std::max(1, preview.pen.width), ToQtPenStyle(preview.pen.style));
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QPoint a(preview.from.x, preview.from.y);
  const QPoint b(preview.to.x, preview.to.y);
  switch (preview.kind) {
    case EditPreview::Kind::Line: p.drawLine(a, b); break;
    // Dragging up or left puts the second point before the first, so the rectangle is normalized
    // before it is drawn.
    case EditPreview::Kind::Rectangle: p.drawRect(QRect(a, b).normalized()); break;
    case EditPreview::Kind::Ellipse: p.drawEllipse(QRect(a, b).normalized()); break;
    case EditPreview::Kind::Outlines:
      for (const auto& poly : preview.outlines) {
        QPolygon q;
        for (const PixelPoint& pt : poly) q << QPoint(pt.x, pt.y);
        p.drawPolygon(q);
      }
      break;
    default: break;
  }
}

void TKVDrawView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // ApplyFullSize follows every resize.
  draw_.Resize(width(), height());
  // The ranges depend on the size just given, so the bars follow it.
  SyncScrollBars();
}

void TKVDrawView::mousePressEvent(QMouseEvent* event) {
  // Taking the focus on a press sends the following keys to this drawing.
  setFocus(Qt::MouseFocusReason);
  const QPoint p = surfacePoint(event->position().toPoint());
  draw_.Editor().MouseDown(buttonOf(event->button()), ShiftStateFromQt(event->modifiers(), event->buttons()), p.x(),
                           p.y());
  viewport()->update();
}

void TKVDrawView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = surfacePoint(event->position().toPoint());
  draw_.Editor().MouseMove(ShiftStateFromQt(event->modifiers(), event->buttons()), p.x(), p.y());
  // A pointer move wanted by the editor is fetched after each mouse move and given to the system
  // cursor in screen coordinates.
  if (auto warp = draw_.Editor().TakePointerWarp()) QCursor::setPos(mapToGlobal(QPoint(warp->x, warp->y)));
}

void TKVDrawView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = surfacePoint(event->position().toPoint());
  draw_.Editor().MouseUp(buttonOf(event->button()), ShiftStateFromQt(event->modifiers(), event->buttons()), p.x(),
                         p.y());
  // Click follows MouseUp, and only for the left button let go inside the viewport; a drag that
  // ends outside gives MouseUp alone.
  if (event->button() == Qt::LeftButton && viewport()->rect().contains(event->position().toPoint()))
    draw_.Editor().Click();
  viewport()->update();
}

void TKVDrawView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click: the double click first, then the press.
  draw_.Editor().DoubleClick();
  // Qt sends the second press as a double click instead of a press, so it is passed on here. The
  // editor sees MouseDown, MouseUp, Click, DoubleClick, MouseDown, MouseUp, Click.
  mousePressEvent(event);
}

void TKVDrawView::keyPressEvent(QKeyEvent* event) {
  const std::uint16_t key = VirtualKeyFromQt(event->key(), event->modifiers());
  // KeyDown returning false means the drawing used the key up. Other keys go to the base class,
  // where an arrow key moves a bar by its single step of 15.
  if (key != 0 && !draw_.KeyDown(key, ShiftStateFromQt(event->modifiers(), Qt::NoButton))) {
    event->accept();
    viewport()->update();
    return;
  }
  viewport()->update();
  QAbstractScrollArea::keyPressEvent(event);
}

void TKVDrawView::enterEvent(QEnterEvent* event) {
  QAbstractScrollArea::enterEvent(event);
  draw_.MouseEnter();
}

void TKVDrawView::leaveEvent(QEvent* event) {
  QAbstractScrollArea::leaveEvent(event);
  draw_.MouseLeave();
}

// The base class is not called: the drawing takes the new position and the whole viewport is
// repainted, so no pixels are shifted.
void TKVDrawView::scrollContentsBy(int, int) {
  if (syncing_) return;
  draw_.SetScrollPos(horizontalScrollBar()->value(), verticalScrollBar()->value());
  viewport()->update();
}

// --- Text and rotation dialogs ---------------------------------------------------------------

TForm_KVTextSpec::TForm_KVTextSpec(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Text Attributes");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Enter Text:", this));
  Edit1 = new QLineEdit(this);
  layout->addWidget(Edit1);
  auto* buttons = new QHBoxLayout;
  RotateButton = new QPushButton("Rotate", this);
  OKButton = new QPushButton("OK", this);
  CancelButton = new QPushButton("Cancel", this);
  OKButton->setDefault(true);
  buttons->addWidget(RotateButton);
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
  connect(RotateButton, &QPushButton::clicked, this, [this] { RotateClick(); });
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_KVTextSpec::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The focus is set at each showing, so typing goes straight into the text.
  Edit1->setFocus();
}

// The angle changes only if the inner dialog is accepted, and it is still dropped if the text
// dialog is then cancelled.
void TForm_KVTextSpec::RotateClick() {
  TForm_KVRotate rotate(Angle, this);
  if (rotate.exec() == QDialog::Accepted) Angle = rotate.Angle();
}

TForm_KVRotate::TForm_KVRotate(std::int32_t angle, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Rotate Angle");
  auto* layout = new QVBoxLayout(this);
  Image1 = new QLabel(this);
  Image1->setFixedSize(100, 100);
  layout->addWidget(Image1, 0, Qt::AlignHCenter);
  TrackBar1 = new QSlider(Qt::Horizontal, this);
  TrackBar1->setRange(0, 360);
  TrackBar1->setTickInterval(15);
  TrackBar1->setTickPosition(QSlider::TicksBelow);
  layout->addWidget(TrackBar1);
  SpinEdit1 = new QSpinBox(this);
  SpinEdit1->setRange(0, 360);
  layout->addWidget(SpinEdit1);
  auto* buttons = new QHBoxLayout;
  OKButton = new QPushButton("OK", this);
  CancelButton = new QPushButton("Cancel", this);
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
  // The slider and the box set each other. This ends by itself because setValue emits nothing when
  // the value is unchanged. The preview listens to the box alone, since slider moves arrive there
  // too.
  connect(TrackBar1, &QSlider::valueChanged, SpinEdit1, &QSpinBox::setValue);
  connect(SpinEdit1, &QSpinBox::valueChanged, TrackBar1, &QSlider::setValue);
  connect(SpinEdit1, &QSpinBox::valueChanged, this, [this] { redrawPreview(); });
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // Angles outside the range are cut, not wrapped: 400 opens as 360 and -90 as 0.
  SpinEdit1->setValue(std::clamp(angle, 0, 360));
  // A new spin box already holds 0, so setting 0 emits no signal and the first picture has to be
  // drawn explicitly.
  redrawPreview();
}

std::int32_t TForm_KVRotate::Angle() const { return SpinEdit1->value(); }

void TForm_KVRotate::redrawPreview() {
  QPixmap pix(100, 100);
  pix.fill(Qt::white);
  QPainter p(&pix);
  p.setPen(Qt::black);
  // The outline runs along the far edge of its rectangle, so 99 keeps the right and bottom lines
  // inside the 100 pixels.
  p.drawRect(0, 0, 99, 99);
  p.translate(50, 50);
  // Qt turns clockwise for positive angles; the minus makes 90 read upwards.
  p.rotate(-SpinEdit1->value());
  // Text is placed by its baseline, so moving it down by the ascent puts its top left corner on
  // the pivot at the centre.
  p.drawText(QPoint(0, p.fontMetrics().ascent()), "Text");
  p.end();
  Image1->setPixmap(pix);
}

// Text and angle are both input and result: they fill the dialog and are overwritten only when it
// is accepted.
bool QtTextDialog::Execute(std::string& text, std::int32_t& angle, bool rotationButton) {
  TForm_KVTextSpec dialog(parent_);
  dialog.Edit1->setText(QString::fromStdString(text));
  dialog.Angle = angle;
  dialog.RotateButton->setVisible(rotationButton);
  // A zero timer fires once exec() runs its event loop, so OnShown gets a dialog already open.
  // With the dialog as context, the timer dies with it and the captured reference cannot dangle.
  if (OnShown) QTimer::singleShot(0, &dialog, [this, &dialog] { OnShown(dialog); });
  if (dialog.exec() != QDialog::Accepted) return false;
  text = dialog.Edit1->text().toStdString();
  angle = dialog.Angle;
  return true;
}

}  // namespace qx::sketch::widgets
