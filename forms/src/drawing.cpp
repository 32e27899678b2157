#include "qx/forms/drawing.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "qx/base/ui.h"
#include "qx/db/guarded.h"
#include "qx/forms/interpreter.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"
#include "qx/report/canvas.h"
#include "qx/report/memo.h"

namespace qx::forms {

namespace {
// Nesting levels of a loaded tree, the page included.
constexpr int kMaxFormDepth = 64;
}  // namespace

namespace {

using qx::paradox::Scalar;
using qx::paradox::Table;
using qx::report::Canvas;

// The preview pen: blue, dotted, one pixel.
QPen previewPen() { return QPen(QColor(0, 0, 255), 1, Qt::DotLine); }

// The print's interpreter, or one of its own when the print has none.
struct InterpreterRef {
  explicit InterpreterRef(const FormDrawContext& ctx) : ref(ctx.Interpreter ? *ctx.Interpreter : local) {}
  TInterpreter2 local;
  TInterpreter2& ref;
};

void failed() { qx::paradox::abortSilently(); }

qx::report::Justify reportJustify(std::uint8_t justify) {
  switch (justify) {
    case kJustifyCenter: return qx::report::Justify::Center;
    case kJustifyRight: return qx::report::Justify::Right;
    default: return qx::report::Justify::Left;
  }
}

}  // namespace

// ---------------------------------------------------------------- preview scale

double GetPreviewScale(const FormPreview* preview) { return preview ? preview->zoomFactor / 100.0 : 1.0; }

int GetScreenPPI() {
  if (qGuiApp)
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      return static_cast<int>(std::lround(screen->logicalDotsPerInch()));
  return 96;
}

int InchesToPixels(const FormPreview* preview, double inches) {
  return static_cast<int>(std::lround(GetPreviewScale(preview) * inches * GetScreenPPI()));
}

double PixelsToInches(const FormPreview* preview, int pixels) {
  return pixels / GetPreviewScale(preview) / GetScreenPPI();
}

// ---------------------------------------------------------------- TDrawRectList

TDrawRectList::~TDrawRectList() = default;

int TDrawRectList::Add(std::unique_ptr<TDrawRect> node) {
  node->Parent = owner_;
  items_.push_back(std::move(node));
  return Count() - 1;
}

void TDrawRectList::Delete(int index) { items_.erase(items_.begin() + index); }

void TDrawRectList::Assign(const TDrawRectList& source) {
  items_.clear();
  for (const auto& node : source.items_) {
    auto copy = std::make_unique<TDrawRect>();
    copy->X1 = node->X1;
    copy->Y1 = node->Y1;
    copy->X2 = node->X2;
    copy->Y2 = node->Y2;
    Add(std::move(copy));
  }
}

void TDrawRectList::DrawPreviewEach(const FormDrawContext& ctx) {
  for (const auto& node : items_) node->DrawPreview(ctx);
}
void TDrawRectList::VisitEach() {
  for (const auto& node : items_) node->VisitChildren();
}
void TDrawRectList::PrintEach(const FormDrawContext& ctx) {
  for (const auto& node : items_) node->Print(ctx);
}

// ---------------------------------------------------------------- TDrawRect

TDrawRect::TDrawRect() = default;
TDrawRect::~TDrawRect() = default;

bool TDrawRect::TrySetY1(float v) {
  if (!CanSetBounds(v, X1, Y2, X2)) return false;
  SetY1(v);
  return true;
}
bool TDrawRect::TrySetX1(float v) {
  if (!CanSetBounds(Y1, v, Y2, X2)) return false;
  SetX1(v);
  return true;
}
bool TDrawRect::TrySetY2(float v) {
  if (!CanSetBounds(Y1, X1, v, X2)) return false;
  SetY2(v);
  return true;
}
bool TDrawRect::TrySetX2(float v) {
  if (!CanSetBounds(Y1, X1, Y2, v)) return false;
  SetX2(v);
  return true;
}
bool TDrawRect::TrySetTopLeft(TPointF p) {
  if (!CanSetBounds(p.Y, p.X, Y2, X2)) return false;
  SetX1(p.X);
  SetY1(p.Y);
  return true;
}
bool TDrawRect::TrySetTopRight(TPointF p) {
  if (!CanSetBounds(p.Y, X1, Y2, p.X)) return false;
  SetX2(p.X);
  SetY1(p.Y);
  return true;
}
bool TDrawRect::TrySetBottomRight(TPointF p) {
  if (!CanSetBounds(Y1, X1, p.Y, p.X)) return false;
  SetX2(p.X);
  SetY2(p.Y);
  return true;
}
bool TDrawRect::TrySetBottomLeft(TPointF p) {
  if (!CanSetBounds(Y1, p.X, p.Y, X2)) return false;
  SetX1(p.X);
  SetY2(p.Y);
  return true;
}

bool TDrawRect::CanMoveTo(TPointF) { throw std::logic_error("This node has no move rule"); }
bool TDrawRect::CanSetBounds(float, float, float, float) { throw std::logic_error("This node has no size rule"); }

TPointF TDrawRect::GetAbsOrigin() const {
  if (!Parent) return {0, 0};
  const TPointF p = Parent->GetAbsOrigin();
  return {p.X + X1, p.Y + Y1};
}

bool TDrawRect::Contains(float x, float y) const {
  const TPointF o = GetAbsOrigin();
  return o.X <= x && x <= o.X + GetWidth() && o.Y <= y && y <= o.Y + GetHeight();
}

TDrawRect* TDrawRect::FindItemAt(TPointF p) {
  for (int i = 0; i < Children.Count(); ++i)
    if (TDrawRect* hit = Children[i]->FindItemAt(p)) return hit;
  return ContainsPoint(p) ? this : nullptr;
}

float TDrawRect::SegmentDistanceSq(TPointF p) const {
  const TPointF o = GetAbsOrigin();
  const float w = GetWidth(), h = GetHeight();
  auto outside = [](float v, float a, float b) {
    const float lo = std::min(a, b), hi = std::max(a, b);
    return v < lo ? lo - v : v > hi ? v - hi : 0.0f;
  };
  const float gx = outside(p.X, o.X, o.X + w);
  const float gy = outside(p.Y, o.Y, o.Y + h);
  float term;
  if (w == 0) {
    term = (p.X - o.X) * (p.X - o.X);
  } else if (h == 0) {
    term = (p.Y - o.Y) * (p.Y - o.Y);
  } else {
    // The foot of the perpendicular from P on the line through both ends.
    const float W = o.Y - h * o.X / w;
    const float A = p.Y + p.X * w / h;
    const float B = h / w + w / h;
    const float fx = (A - W) / B;
    const float fy = W + h * fx / w;
    term = (p.X - fx) * (p.X - fx) + (p.Y - fy) * (p.Y - fy);
  }
  return std::max({term, gx * gx, gy * gy});
}

// ---------------------------------------------------------------- TDrawRoot

void TDrawRoot::SetSelected(const FormDrawContext& ctx, bool value) {
  Selected = value;
  if (Selected != DrawnSelected) DrawPreview(ctx);
  DrawnSelected = Selected;
}

void TDrawRoot::SetShowing(const FormDrawContext& ctx, bool value) {
  Showing = value;
  for (int i = 0; i < Children.Count(); ++i)
    if (auto* child = dynamic_cast<TDrawRoot*>(Children[i])) child->SetShowing(ctx, value);
}

void TDrawRoot::Read() {
  auto& t = *GetTable();
  ItemIndex = t.fieldByName("ItemIndex").asInteger();
  ItemName = t.fieldByName("ItemName").asString();
  SetY1(static_cast<float>(t.fieldByName("Y1").asFloat()));
  SetX1(static_cast<float>(t.fieldByName("X1").asFloat()));
  SetY2(static_cast<float>(t.fieldByName("Y2").asFloat()));
  SetX2(static_cast<float>(t.fieldByName("X2").asFloat()));
  Color = t.fieldByName("Color").asInteger();
}

void TDrawRoot::Write() {
  using qx::db::GuardedEdit;
  using qx::db::GuardedInsert;
  using qx::db::GuardedPost;
  auto* t = GetTable();
  const int form = GetFormIndex();
  if (!t->findKey({Scalar::ofNumber(form), Scalar::ofNumber(ItemIndex)})) {
    if (GuardedInsert(t, 2602)) failed();
    t->fieldByName("Index").setAsInteger(form);
    if (GuardedPost(t, 2603)) failed();
    ItemIndex = t->fieldByName("ItemIndex").asInteger();
  }
  if (GuardedEdit(t, 2601)) failed();
  t->fieldByName("ParentIndex").setAsInteger(GetParentItemIndex());
  t->fieldByName("ItemType").setAsInteger(Kind);
  t->fieldByName("ItemName").setAsString(ItemName);
  t->fieldByName("Y1").setAsFloat(Y1);
  t->fieldByName("X1").setAsFloat(X1);
  t->fieldByName("Y2").setAsFloat(Y2);
  t->fieldByName("X2").setAsFloat(X2);
  t->fieldByName("Color").setAsInteger(Color);
  if (GuardedPost(t, 2603)) failed();
}

TDrawRoot* TDrawRoot::FindByItemIndex(std::int32_t itemIndex) {
  if (ItemIndex == itemIndex) return this;
  for (int i = 0; i < Children.Count(); ++i)
    if (auto* child = dynamic_cast<TDrawRoot*>(Children[i]))
      if (TDrawRoot* hit = child->FindByItemIndex(itemIndex)) return hit;
  return nullptr;
}

TDrawRoot* TDrawRoot::FindByName(const std::string& name) {
  if (ItemName == name) return this;
  for (int i = 0; i < Children.Count(); ++i)
    if (auto* child = dynamic_cast<TDrawRoot*>(Children[i]))
      if (TDrawRoot* hit = child->FindByName(name)) return hit;
  return nullptr;
}

Table* TDrawRoot::GetTable() const {
  if (const auto* parent = dynamic_cast<const TDrawRoot*>(Parent)) return parent->GetTable();
  return Table;
}

int TDrawRoot::GetFormIndex() const {
  if (const auto* parent = dynamic_cast<const TDrawRoot*>(Parent)) return parent->GetFormIndex();
  return FormIndex;
}

std::int32_t TDrawRoot::GetParentItemIndex() const {
  if (const auto* parent = dynamic_cast<const TDrawRoot*>(Parent)) return parent->ItemIndex;
  return 0;
}

void TDrawRoot::DrawFrame(const FormDrawContext& ctx, FramePen pen, int left, int top, int right, int bottom) {
  if (!ctx.Preview || !ctx.Preview->image) return;
  QPainter painter(ctx.Preview->image);
  painter.setPen(previewPen());
  if (pen == FramePen::Xor) painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  const QPoint points[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
  painter.drawPolyline(points, 5);
}

void TDrawRoot::Print(const FormDrawContext& ctx) {
  DrawnSelected = false;
  Children.PrintEach(ctx);
}

// ---------------------------------------------------------------- handles

THandleBox::THandleBox(int handleNumber) : HandleNumber(handleNumber) {
  Kind = kKindHandleBox;
  X2 = Y2 = THandleRect::kHandleSize;
}

THandleRect::THandleRect() {
  Kind = kKindHandleRect;
  for (int n = 0; n < 8; ++n) Children.Add(std::make_unique<THandleBox>(n));
}

void THandleRect::SetY1(float v) {
  Y1 = v;
  PositionHandles();
}
void THandleRect::SetX1(float v) {
  X1 = v;
  PositionHandles();
}
void THandleRect::SetY2(float v) {
  Y2 = v;
  PositionHandles();
}
void THandleRect::SetX2(float v) {
  X2 = v;
  PositionHandles();
}

void THandleRect::PositionHandles() {
  const float w = GetWidth(), h = GetHeight();
  const TPointF anchors[8] = {{0, 0}, {w / 2, 0}, {w, 0}, {w, h / 2}, {w, h}, {w / 2, h}, {0, h}, {0, h / 2}};
  for (int i = 0; i < Children.Count(); ++i) {
    auto* box = dynamic_cast<THandleBox*>(Children[i]);
    if (!box) continue;
    const TPointF a = anchors[box->HandleNumber & 7];
    box->X1 = a.X - kHandleSize;
    box->Y1 = a.Y - kHandleSize;
    box->X2 = a.X + kHandleSize;
    box->Y2 = a.Y + kHandleSize;
  }
}

THandleCursor THandleRect::GetHandleCursor(int handle) {
  switch (handle) {
    case 0:
    case 4: return THandleCursor::SizeNWSE;
    case 1:
    case 5: return THandleCursor::SizeNS;
    case 2:
    case 6: return THandleCursor::SizeNESW;
    default: return THandleCursor::SizeWE;
  }
}

bool THandleRect::CanMoveTo(TPointF p) {
  if (!Parent) return true;
  return p.X >= 0 && p.Y >= 0 && p.X + GetWidth() <= Parent->GetWidth() && p.Y + GetHeight() <= Parent->GetHeight();
}

bool THandleRect::CanSetBounds(float y1, float x1, float y2, float x2) {
  if (!Parent) return true;
  if (!(y1 >= 0 && x1 >= 0 && y1 < y2 && y2 <= Parent->GetHeight() && x1 < x2 && x2 <= Parent->GetWidth()))
    return false;
  // The box must still hold its children; the handle boxes do not count, since they
  // reach past the node's edges and would keep it from ever shrinking.
  float maxX = 0, maxY = 0;
  for (int i = 0; i < Children.Count(); ++i) {
    const TDrawRect* c = Children[i];
    if (dynamic_cast<const THandleBox*>(c)) continue;
    maxX = std::max({maxX, c->X1, c->X2});
    maxY = std::max({maxY, c->Y1, c->Y2});
  }
  return x2 - x1 >= maxX && y2 - y1 >= maxY;
}

// ---------------------------------------------------------------- margins, lines

void TPageMargins::Print(const FormDrawContext& ctx) {
  if (Canvas* report = ctx.Report) {
    const float parentX2 = Parent ? Parent->X2 : 0, parentY2 = Parent ? Parent->Y2 : 0;
    report->setMarginLeft(X1);
    report->setMarginRight(parentX2 - X2);
    report->setMarginTop(Y1);
    report->setMarginBottom(parentY2 - Y2);
  }
  Children.PrintEach(ctx);
}

bool TDrawLine::CanSetBounds(float y1, float x1, float y2, float x2) {
  if (!Parent) return true;
  const float w = Parent->GetWidth(), h = Parent->GetHeight();
  auto within = [](float v, float limit) { return v >= 0 && v <= limit; };
  return within(x1, w) && within(x2, w) && within(y1, h) && within(y2, h);
}

bool TDrawLine::ContainsPoint(TPointF p) const { return std::sqrt(SegmentDistanceSq(p)) < 0.02f; }

void TDrawLine::Print(const FormDrawContext& ctx) {
  Children.PrintEach(ctx);
  Canvas* report = ctx.Report;
  if (!report || !report->inJob()) return;
  const TPointF o = GetAbsOrigin();
  report->moveTo(o.X, o.Y);
  report->lineTo(o.X + GetWidth(), o.Y + GetHeight());
}

void TDrawLine::Read() {
  TDrawRoot::Read();
  auto& t = *GetTable();
  PenStyle = static_cast<std::uint8_t>(t.fieldByName("PenStyle").asInteger());
  PenWidth = t.fieldByName("PenWidth").asInteger();
  if (t.fieldByName("PenWidthInInches").asBoolean()) PenWidth = -PenWidth;
}

void TDrawLine::Write() {
  TDrawRoot::Write();
  auto* t = GetTable();
  if (qx::db::GuardedEdit(t, 2604)) failed();
  t->fieldByName("PenStyle").setAsInteger(PenStyle);
  t->fieldByName("PenWidthInInches").setAsBoolean(PenWidth < 0);
  t->fieldByName("PenWidth").setAsInteger(std::abs(PenWidth));
  if (qx::db::GuardedPost(t, 2605)) failed();
}

// ---------------------------------------------------------------- texts

void TDrawText::SetShowing(const FormDrawContext& ctx, bool value) {
  // XOR draws the outline on and off; an unchanged value draws nothing.
  if (ctx.Preview && ctx.Preview->image && value != Showing) {
    const FormPreview* p = ctx.Preview;
    const TPointF o = GetAbsOrigin();
    DrawFrame(ctx, FramePen::Xor, InchesToPixels(p, o.X), InchesToPixels(p, o.Y), InchesToPixels(p, o.X + GetWidth()),
              InchesToPixels(p, o.Y + GetHeight()));
  }
  TDrawRoot::SetShowing(ctx, value);
}

void TDrawText::Read() {
  TDrawRoot::Read();
  auto& t = *GetTable();
  FontName = t.fieldByName("Font").asString();
  FontSize = static_cast<int>(std::lround(t.fieldByName("FontSize").asFloat()));
  Bold = t.fieldByName("Bold").asBoolean();
  Italic = t.fieldByName("Italic").asBoolean();
  Underline = t.fieldByName("Underline").asBoolean();
  Strikeout = t.fieldByName("Strikeout").asBoolean();
  Justify = static_cast<std::uint8_t>(t.fieldByName("Justify").asInteger());
  Text = t.fieldByName("Text").asString();
}

void TDrawText::Write() {
  TDrawRoot::Write();
  auto* t = GetTable();
  if (qx::db::GuardedEdit(t, 2606)) failed();
  t->fieldByName("Font").setAsString(FontName);
  t->fieldByName("FontSize").setAsFloat(FontSize);
  t->fieldByName("Bold").setAsBoolean(Bold);
  t->fieldByName("Italic").setAsBoolean(Italic);
  t->fieldByName("Underline").setAsBoolean(Underline);
  t->fieldByName("Strikeout").setAsBoolean(Strikeout);
  t->fieldByName("Justify").setAsInteger(Justify);
  if (qx::db::GuardedPost(t, 2607)) failed();
}

int TDrawText::LinesInBox() const {
  if (FontSize <= 0) return 0;
  // Point size / 60 inch a line; the small allowance keeps a box of exactly n lines,
  // stored in single precision, from counting n - 1.
  const double lines = static_cast<double>(GetHeight()) / (FontSize / 60.0);
  return lines <= 0 ? 0 : static_cast<int>(std::trunc(lines + 1e-6));
}

void TDrawText::PrintMemo(Canvas& report, const std::string& text, int n, bool warnWhenCut) {
  const TPointF o = GetAbsOrigin();
  const double width = GetWidth();
  if (!(width > 0)) throw std::runtime_error("The text box \"" + ItemName + "\" has no width");
  // The font-based line height holds for this text only; later printing keeps its own.
  struct MethodScope {
    Canvas& c;
    qx::report::LineHeightMethod saved;
    ~MethodScope() { c.setLineHeightMethod(saved); }
  } scope{report, report.lineHeightMethod()};
  report.setLineHeightMethod(qx::report::LineHeightMethod::Font);
  report.gotoXY(o.X, o.Y);
  qx::report::Font font;
  font.name = FontName;
  font.size = FontSize;
  font.color = static_cast<qx::report::Color>(Color) & 0xFFFFFFu;
  font.bold = Bold;
  font.italic = Italic;
  font.underline = Underline;
  font.strikeout = Strikeout;
  report.setFont(font);
  report.setLineTop(o.Y);
  qx::report::MemoBuf memo(text);
  memo.justify = reportJustify(Justify);
  memo.block = Justify == kJustifyBlock;
  memo.printStart = o.X;
  memo.printEnd = o.X + width;
  memo.pageBreaks = false;
  if (warnWhenCut) {
    const int needed = memo.lineCount(report);
    if (needed > n)
      qx::base::ui().messageBox(qx::base::MsgKind::Warning,
                                "Field Data Too Long For: " + ItemName + "\nLines Available: " + std::to_string(n) +
                                    "\nLines of Data: " + std::to_string(needed) + "\nTruncating Data For Printing.",
                                qx::base::MsgButtons::OK);
  }
  memo.printLines(report, n == 0 ? -1 : n);
}

void TStaticText::Print(const FormDrawContext& ctx) {
  if (ctx.Report && ctx.Report->inJob()) PrintMemo(*ctx.Report, Text, LinesInBox(), false);
  Children.PrintEach(ctx);
}

void TDynamicText::Read() {
  TDrawText::Read();
  auto& t = *GetTable();
  Prompt = t.fieldByName("Prompt").asString();
  Invisible = t.fieldByName("Invisible").asBoolean();
  ReadOnly = t.fieldByName("Logical2").asBoolean();
}

void TDynamicText::Print(const FormDrawContext& ctx) {
  if (Invisible) return;
  Children.PrintEach(ctx);
  if (!ctx.Report || !ctx.Report->inJob()) return;
  std::string memo;
  {
    InterpreterRef interpreter(ctx);
    interpreter.ref.Interpret(memo, Prompt, Text);
  }
  const int n = std::max(1, LinesInBox());
  PrintMemo(*ctx.Report, memo, n, ctx.FormVersion > 1);
}

void TDynamicText::DrawPreview(const FormDrawContext& ctx) {
  if (Invisible) return;
  Children.DrawPreviewEach(ctx);
  if (!ctx.Preview || !ctx.Preview->image || ReadOnly) return;
  bool editable;
  {
    InterpreterRef interpreter(ctx);
    editable = interpreter.ref.HasAnswerFields(Prompt);
  }
  if (!editable) return;
  const FormPreview* p = ctx.Preview;
  const TPointF o = GetAbsOrigin();
  DrawFrame(ctx, FramePen::Copy, InchesToPixels(p, o.X), InchesToPixels(p, o.Y), InchesToPixels(p, o.X + GetWidth()),
            InchesToPixels(p, o.Y + GetHeight()));
}

// ---------------------------------------------------------------- loading

void LoadFormTree(std::unique_ptr<TDrawRoot>& root, Table& items, int formIndex) {
  root.reset();
  root = std::make_unique<TDrawPage>();
  if (formIndex <= 0) return;
  root->FormIndex = formIndex;
  items.setRange({Scalar::ofNumber(formIndex)}, {Scalar::ofNumber(formIndex)});
  // The range goes however loading ends, so that the caller's table shows every row.
  struct RangeScope {
    Table& t;
    ~RangeScope() {
      try {
        t.cancelRange();
      } catch (...) {
      }
    }
  } range{items};
  root->Table = &items;
  items.first();
  // A form without rows reads as a page row that holds nothing.
  const bool empty = items.eof();
  if (!empty && items.fieldByName("ItemType").asInteger() != kKindPage)
    throw std::runtime_error("First record must be page definition.");
  if (!empty) root->Read();
  if (!empty) items.next();
  if (empty || items.eof() || items.fieldByName("ItemType").asInteger() != kKindMargins)
    throw std::runtime_error("Second record must be margin definitions.");
  for (; !items.eof(); items.next()) {
    TDrawRoot* parent = root->FindByItemIndex(items.fieldByName("ParentIndex").asInteger());
    if (!parent) continue;
    // Rows nested deeper than any form draws are skipped like rows without a parent, so
    // that a damaged table cannot exhaust the stack of the tree walks.
    int depth = 0;
    for (const TDrawRect* n = parent; n; n = n->Parent) ++depth;
    if (depth >= kMaxFormDepth) continue;
    std::unique_ptr<TDrawRoot> node;
    switch (items.fieldByName("ItemType").asInteger()) {
      case kKindMargins: node = std::make_unique<TPageMargins>(); break;
      case kKindField: node = std::make_unique<TDrawField>(); break;
      case kKindLine: node = std::make_unique<TDrawLine>(); break;
      case kKindStaticText: node = std::make_unique<TStaticText>(); break;
      case kKindDynamicText: node = std::make_unique<TDynamicText>(); break;
      default: continue;
    }
    TDrawRoot* added = node.get();
    parent->Children.Add(std::move(node));
    added->Read();
  }
}

}  // namespace qx::forms
