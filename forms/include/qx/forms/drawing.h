#pragma once
// The page model of a claim form: the rows of one form instance of "FORMITEM.DB" as a
// tree of positioned boxes (the page, its margin box, field boxes, lines, fixed and
// computed texts), printed on a report canvas, outlined on a preview image and hit
// tested. Coordinates are inches in single precision, each node's box relative to the
// top-left corner of its parent's box.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QImage;
class QPainter;

namespace qx::paradox {
class Table;
}
namespace qx::report {
class Canvas;
}

namespace qx::forms {

class TInterpreter2;

struct TPointF {
  float X = 0;
  float Y = 0;
};

// Item kinds; the six stored ones equal the row's ItemType.
enum TDrawKind : std::uint8_t {
  kKindPage = 0,
  kKindMargins = 1,
  kKindField = 2,
  kKindLine = 3,
  kKindStaticText = 4,
  kKindDynamicText = 5,
  kKindHandleRect = 6,
  kKindRoot = 7,
  kKindHandleBox = 8,
  kKindText = 9,
};

// Stored justification of texts: 0 centre, 1 left, 2 right, 3 block.
enum TFormJustify : std::uint8_t { kJustifyCenter = 0, kJustifyLeft = 1, kJustifyRight = 2, kJustifyBlock = 3 };

class TDrawRect;
class TDrawRoot;

// The current preview: an image of the rendered page and its zoom in percent.
struct FormPreview {
  QImage* image = nullptr;
  double zoomFactor = 100;
};

// What one walk of a form tree prints on and reads. Whoever prints or previews a tree
// makes one and hands it down the walk, so that two prints, or a print and a preview,
// never see each other's report, preview, version or interpreter.
struct FormDrawContext {
  // The current report; nothing is printed without one or outside its job.
  qx::report::Canvas* Report = nullptr;
  // The current preview; no outline is drawn without one holding an image.
  FormPreview* Preview = nullptr;
  // The form's version; above 1 an over-long computed text warns.
  int FormVersion = 0;
  // Evaluates the computed texts; without one each text gets an interpreter of its own,
  // for which no field name resolves.
  TInterpreter2* Interpreter = nullptr;
};

// How an outline goes on the preview image: drawn over it, or toggled by XOR.
enum class FramePen { Copy, Xor };

// The child list of one node; it owns its nodes.
class TDrawRectList {
 public:
  explicit TDrawRectList(TDrawRect* owner) : owner_(owner) {}
  ~TDrawRectList();
  TDrawRectList(const TDrawRectList&) = delete;
  TDrawRectList& operator=(const TDrawRectList&) = delete;

  // Sets the node's Parent to the owner, then appends it; returns its index.
  int Add(std::unique_ptr<TDrawRect> node);
  // Frees the node and removes its entry.
  void Delete(int index);
  // Frees its nodes, then appends a plain TDrawRect holding the box of each source node.
  void Assign(const TDrawRectList& source);
  void DrawPreviewEach(const FormDrawContext& ctx);
  void VisitEach();
  void PrintEach(const FormDrawContext& ctx);

  int Count() const { return static_cast<int>(items_.size()); }
  TDrawRect* operator[](int index) const { return items_.at(static_cast<std::size_t>(index)).get(); }

 private:
  TDrawRect* owner_;
  std::vector<std::unique_ptr<TDrawRect>> items_;
};

// A rectangle node with a parent and owned children.
class TDrawRect {
 public:
  TDrawRect();
  virtual ~TDrawRect();
  TDrawRect(const TDrawRect&) = delete;
  TDrawRect& operator=(const TDrawRect&) = delete;

  float X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  TDrawRect* Parent = nullptr;  // not owned
  TDrawRectList Children{this};

  float GetY1() const { return Y1; }
  virtual void SetY1(float v) { Y1 = v; }
  virtual bool TrySetY1(float v);
  float GetX1() const { return X1; }
  virtual void SetX1(float v) { X1 = v; }
  virtual bool TrySetX1(float v);
  float GetY2() const { return Y2; }
  virtual void SetY2(float v) { Y2 = v; }
  virtual bool TrySetY2(float v);
  float GetX2() const { return X2; }
  virtual void SetX2(float v) { X2 = v; }
  virtual bool TrySetX2(float v);
  TPointF GetTopLeft() const { return {X1, Y1}; }
  virtual bool TrySetTopLeft(TPointF p);
  TPointF GetTopRight() const { return {X2, Y1}; }
  virtual bool TrySetTopRight(TPointF p);
  TPointF GetBottomRight() const { return {X2, Y2}; }
  virtual bool TrySetBottomRight(TPointF p);
  TPointF GetBottomLeft() const { return {X1, Y2}; }
  virtual bool TrySetBottomLeft(TPointF p);
  float GetHeight() const { return Y2 - Y1; }
  void SetHeight(float h) { SetY2(Y1 + h); }
  float GetWidth() const { return X2 - X1; }
  void SetWidth(float w) { SetX2(X1 + w); }

  // Move and size rules: a conditional setter stores the box with the named edge or
  // corner replaced only when CanSetBounds accepts it. Nodes without a rule of their
  // own raise std::logic_error. No flow of this program moves or resizes nodes.
  virtual bool CanMoveTo(TPointF p);
  // Arguments in the order top, left, bottom, right.
  virtual bool CanSetBounds(float y1, float x1, float y2, float x2);

  virtual bool ContainsPoint(TPointF p) const { return Contains(p.X, p.Y); }
  // Absolute box test, edges included.
  bool Contains(float x, float y) const;
  virtual void DrawPreview(const FormDrawContext& ctx) { Children.DrawPreviewEach(ctx); }
  virtual void VisitChildren() { Children.VisitEach(); }
  virtual void Print(const FormDrawContext& ctx) { Children.PrintEach(ctx); }

  // Absolute top-left; the root counts as (0, 0) whatever its own box holds.
  TPointF GetAbsOrigin() const;
  // The deepest node under the point (absolute inches); an earlier sibling wins.
  TDrawRect* FindItemAt(TPointF p);
  TDrawRect* FindItemAtXY(float x, float y) { return FindItemAt({x, y}); }
  // Squared distance of the point from the segment from the absolute top-left over
  // the box's width and height (either may be negative).
  float SegmentDistanceSq(TPointF p) const;
};

// A node bound to a "FORMITEM.DB" row.
class TDrawRoot : public TDrawRect {
 public:
  TDrawRoot() { Kind = kKindRoot; }

  qx::paradox::Table* Table = nullptr;  // set on the root only
  int FormIndex = 0;                    // root only
  bool Selected = false, DrawnSelected = false, Showing = false;
  std::string ItemName;
  std::int32_t Color = 0;
  std::int32_t ItemIndex = 0;
  std::uint8_t Kind = kKindRoot;

  // Selection display; nothing in this program calls these.
  virtual void SetSelected(const FormDrawContext& ctx, bool value);
  virtual void SetShowing(const FormDrawContext& ctx, bool value);
  // Makes a node of type T bound to a new row of the table (no caller in this program:
  // there is no interactive form designer).
  template <typename T>
  static std::unique_ptr<T> CreateNew(qx::paradox::Table* table, int formIndex) {
    auto node = std::make_unique<T>();
    node->Table = table;
    node->FormIndex = formIndex;
    node->ItemIndex = -1;
    node->Write();
    return node;
  }
  // Loads the node from the table's current row.
  virtual void Read();
  // Stores the node in its row, inserting the row when it is missing. A failed table
  // operation has shown its box and ends with the silent abort. No flow of this
  // program calls it.
  virtual void Write();

  // The node itself first, then its children's subtrees in list order.
  TDrawRoot* FindByItemIndex(std::int32_t itemIndex);
  // Same order; exact, case-sensitive.
  TDrawRoot* FindByName(const std::string& name);
  qx::paradox::Table* GetTable() const;
  int GetFormIndex() const;
  std::int32_t GetParentItemIndex() const;
  // Outline in the preview pen on the preview image (pixels); nothing without one.
  static void DrawFrame(const FormDrawContext& ctx, FramePen pen, int left, int top, int right, int bottom);

  void DrawPreview(const FormDrawContext& ctx) override { Children.DrawPreviewEach(ctx); }
  void Print(const FormDrawContext& ctx) override;
};

// The page: the root of a loaded tree.
class TDrawPage : public TDrawRoot {
 public:
  TDrawPage() { Kind = kKindPage; }
};

// One of the eight resize handles of a resizable node.
class THandleBox : public TDrawRoot {
 public:
  explicit THandleBox(int handleNumber);
  int HandleNumber = 0;
  bool CanMoveTo(TPointF) override { return true; }
  bool CanSetBounds(float, float, float, float) override { return true; }
  void DrawPreview(const FormDrawContext&) override {}
  void Print(const FormDrawContext&) override {}
  void Write() override {}
};

// Sizing cursors of the handles.
enum class THandleCursor { SizeNWSE, SizeNS, SizeNESW, SizeWE };

// A resizable node with eight handle boxes, which come first among its children.
class THandleRect : public TDrawRoot {
 public:
  static constexpr float kHandleSize = 0.025f;
  THandleRect();

  void SetY1(float v) override;
  void SetX1(float v) override;
  void SetY2(float v) override;
  void SetX2(float v) override;
  bool CanMoveTo(TPointF p) override;
  bool CanSetBounds(float y1, float x1, float y2, float x2) override;
  void DrawPreview(const FormDrawContext& ctx) override { Children.DrawPreviewEach(ctx); }
  void Print(const FormDrawContext& ctx) override { Children.PrintEach(ctx); }

  static THandleCursor GetHandleCursor(int handle);
  // Handle boxes have no outline of their own.
  void DrawHandles() {}
  void PositionHandles();
};

class TPageMargins : public THandleRect {
 public:
  TPageMargins() { Kind = kKindMargins; }
  // Sets the report's margins from the box, then prints the children.
  void Print(const FormDrawContext& ctx) override;
};

// A container box; prints nothing of its own.
class TDrawField : public THandleRect {
 public:
  TDrawField() { Kind = kKindField; }
};

class TDrawLine : public THandleRect {
 public:
  TDrawLine() { Kind = kKindLine; }
  std::uint8_t PenStyle = 0;
  std::int32_t PenWidth = 1;  // negative when the width is in inches

  bool CanSetBounds(float y1, float x1, float y2, float x2) override;
  // Within 0.02 inch of the segment.
  bool ContainsPoint(TPointF p) const override;
  void Print(const FormDrawContext& ctx) override;
  void Read() override;
  void Write() override;
};

class TDrawText : public THandleRect {
 public:
  TDrawText() { Kind = kKindText; }
  std::string FontName = "Arial";
  int FontSize = 10;
  bool Bold = false, Italic = false, Underline = false, Strikeout = false;
  std::string Text;
  std::uint8_t Justify = kJustifyCenter;

  void SetShowing(const FormDrawContext& ctx, bool value) override;
  void Read() override;
  void Write() override;

 protected:
  // Sets the report up for the text at its place and prints at most n lines of memo
  // (all of them when n is 0); with warnWhenCut, a memo needing more lines warns first.
  void PrintMemo(qx::report::Canvas& report, const std::string& memo, int n, bool warnWhenCut);
  // Lines of the node's font that fit its box.
  int LinesInBox() const;
};

class TStaticText : public TDrawText {
 public:
  TStaticText() { Kind = kKindStaticText; }
  void Print(const FormDrawContext& ctx) override;
};

class TDynamicText : public TDrawText {
 public:
  TDynamicText() { Kind = kKindDynamicText; }
  std::string Prompt;
  bool Invisible = false;
  bool ReadOnly = false;

  void DrawPreview(const FormDrawContext& ctx) override;
  void Print(const FormDrawContext& ctx) override;
  void Read() override;
};

// Makes an empty page in root (freeing the tree it held) and, for a form index above
// 0, loads the rows of that form instance. Raises std::runtime_error "First record must
// be page definition." or "Second record must be margin definitions."; the range on
// items is removed however loading ends.
void LoadFormTree(std::unique_ptr<TDrawRoot>& root, qx::paradox::Table& items, int formIndex);

// The preview's zoom as a factor, 1 without a preview; inches and the preview image's
// pixels convert at it and the screen's resolution.
double GetPreviewScale(const FormPreview* preview);
int GetScreenPPI();
int InchesToPixels(const FormPreview* preview, double inches);
double PixelsToInches(const FormPreview* preview, int pixels);

}  // namespace qx::forms
