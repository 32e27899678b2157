#pragma once
// The page canvas the print forms draw on.  All lengths are inches from the top-left
// corner of the paper; the cursor's y is the baseline of the current line.  Every
// drawing call is recorded into a PageList, which any renderer then replays.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "qx/report/metrics.h"
#include "qx/report/page.h"
#include "qx/report/types.h"

namespace qx::report {

class Canvas;

// Raised by a page change after the job was cancelled; the job driver catches it.
class JobCancelled : public std::runtime_error {
 public:
  JobCancelled() : std::runtime_error("Report job cancelled") {}
};

// The paper and the device a job goes to.
struct PageSetup {
  double width = 8.5;
  double height = 11.0;
  // Borders the device cannot print on.
  double unprintableLeft = 0, unprintableTop = 0, unprintableRight = 0, unprintableBottom = 0;
  // Device resolution, for the few callers that convert to device points.
  double dpiX = 600, dpiY = 600;
  std::string deviceName;
};

// The job driver's side of a page change.
class PageEvents {
 public:
  virtual ~PageEvents() = default;
  virtual void pageStarted(Canvas& canvas) = 0;  // after the new page is set up
  virtual void pageEnding(Canvas& canvas) = 0;   // before the page is closed
};

// Report shells and other helpers that print on every page while they run.
class PageListener {
 public:
  virtual ~PageListener() = default;
  virtual void afterPageStart(Canvas&) {}
  virtual void beforePageEnd(Canvas&) {}
};

// One cell of a tab set.
struct TabCell {
  std::optional<double> x;  // absolute left edge; empty: where the previous cell ends
  double width = 0;
  Justify justify = Justify::Left;
  double margin = 0;        // inner margin on both sides
  std::uint8_t boxLines = box::None;
  int shade = 0;            // percent of the shade colour
  bool operator==(const TabCell&) const = default;
};

enum class BkMode : std::uint8_t { Transparent, Opaque };

// How the line height follows the font: from the reference metric (ascent, descent
// and leading), or fixed at 1.2 times the point size (point size / 60 inch).
enum class LineHeightMethod : std::uint8_t { Metrics, Font };

class Canvas {
 public:
  static constexpr int kTabSets = 15;
  static constexpr int kSavedFonts = 5;

  explicit Canvas(PageList& out, PageSetup setup = {}, const TextMetrics& metrics = referenceMetrics());
  virtual ~Canvas() = default;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // --- Job and pages -------------------------------------------------------------
  // Starts page 1; events (not owned) receive the page changes.
  void beginJob(PageEvents* events = nullptr);
  // Ends the last page (its footer included).
  void endJob();
  // Leaves the job at once, without the footer of the open page.
  void abortJob();
  // Ends the current page and starts the next.  Not allowed inside a header or footer.
  void newPage();
  bool inJob() const { return inJob_; }
  // 1 for the first page of the job.
  int pageNumber() const { return pageNumber_; }
  // Index in the page list of the open (or last) page.
  std::size_t pageIndex() const { return pageIndex_; }
  // Takes the job's pages from index `first` up to the open page out again and leaves
  // the open page, emptied, in their place (an open picture is dropped): what a failed
  // part of the job drew is gone.  The page stays open with its events already raised.
  void discardPagesFrom(std::size_t first);
  // The open page shows a picture that could not be decoded as its failure marks: why,
  // for the job's report.
  void notePictureFailure(std::string reason);
  // True while the page events (new page, header, footer) run.
  bool inPageEvent() const { return inPageEvent_ > 0; }
  void setStatusText(std::string text);
  void addPageListener(PageListener* listener);
  void removePageListener(PageListener* listener);
  PageList& output() { return out_; }
  const PageList& output() const { return out_; }
  const TextMetrics& metrics() const { return metrics_; }

  // --- Paper, margins, device ----------------------------------------------------
  double pageWidth() const { return setup_.width; }
  double pageHeight() const { return setup_.height; }
  const PageSetup& setup() const { return setup_; }
  double marginLeft() const { return marginLeft_; }
  double marginTop() const { return marginTop_; }
  double marginRight() const { return marginRight_; }
  double marginBottom() const { return marginBottom_; }
  void setMarginLeft(double v) { marginLeft_ = v; }
  void setMarginTop(double v) { marginTop_ = v; }
  void setMarginRight(double v) { marginRight_ = v; }
  void setMarginBottom(double v) { marginBottom_ = v; }
  void setMargins(double left, double top, double right, double bottom);
  // Width between the left and right margins.
  double printableWidth() const { return setup_.width - marginLeft_ - marginRight_; }
  double sectionBottom() const { return setup_.height - marginBottom_; }
  double unprintableLeft() const { return setup_.unprintableLeft; }
  double unprintableTop() const { return setup_.unprintableTop; }
  double unprintableRight() const { return setup_.unprintableRight; }
  double unprintableBottom() const { return setup_.unprintableBottom; }
  double dpiX() const { return setup_.dpiX; }
  double dpiY() const { return setup_.dpiY; }
  // Device points: origin at the printable area's top-left corner, truncated.
  int xToDevice(double x) const;
  int yToDevice(double y) const;
  double xFromDevice(double dx) const { return dx / setup_.dpiX + setup_.unprintableLeft; }
  double yFromDevice(double dy) const { return dy / setup_.dpiY + setup_.unprintableTop; }

  // --- Cursor ----------------------------------------------------------------------
  double xPos() const { return x_; }
  double yPos() const { return y_; }
  void setXPos(double x) { x_ = x; }
  void setYPos(double y) { y_ = y; }
  void gotoXY(double x, double y) { x_ = x; y_ = y; }
  // First line and column inside the margins.
  void home();
  // Next line at the left margin.
  void newLine();
  // Flowing text (print, println, the first tab cell of a line, memo lines) first
  // starts a new page when its line does not fit above the bottom margin; nothing
  // does inside the page events.  Positioned text never moves to another page.
  void ensureLine();
  // Line height of the current font: ascent + descent + leading.
  double lineHeight() const;
  LineHeightMethod lineHeightMethod() const { return lineHeightMethod_; }
  void setLineHeightMethod(LineHeightMethod method) { lineHeightMethod_ = method; lineCache_.reset(); }
  // Puts the top of the current line at top (the baseline below it by leading + ascent).
  void setLineTop(double top);
  LineMetrics lineMetrics() const;
  double lineTop() const;     // top of the current line
  double lineBottom() const;  // bottom of the current line
  // Whole lines of the current height between the current line's top and the bottom margin.
  int linesLeft() const;

  // --- Pen, brush, font, background -------------------------------------------------
  const Pen& pen() const { return pen_; }
  void setPen(const Pen& pen) { pen_ = pen; penId_ = kNoId; }
  void setPenColor(Color c) { pen_.color = c; penId_ = kNoId; }
  void setPenStyle(PenStyle s) { pen_.style = s; penId_ = kNoId; }
  void setPenWidth(int w) { pen_.width = w < 0 ? 0 : w; penId_ = kNoId; }
  void setPenMode(PenMode m) { pen_.mode = m; penId_ = kNoId; }
  const Brush& brush() const { return brush_; }
  void setBrush(const Brush& b) { brush_ = b; brushId_ = kNoId; }
  void setBrushColor(Color c) { brush_.color = c; brushId_ = kNoId; }
  void setBrushStyle(BrushStyle s) { brush_.style = s; brushId_ = kNoId; }
  const Font& font() const { return font_; }
  void setFont(const Font& f) { font_ = f; fontChanged(); }
  // Name and size; bold, italic and underline go off.
  void setFont(std::string_view name, double size);
  void setFontName(std::string_view name) { font_.name = std::string(name); fontChanged(); }
  void setFontSize(double size) { font_.size = size; fontChanged(); }
  void setFontColor(Color c) { font_.color = c; fontChanged(); }
  void setBold(bool on) { font_.bold = on; fontChanged(); }
  void setItalic(bool on) { font_.italic = on; fontChanged(); }
  void setUnderline(bool on) { font_.underline = on; fontChanged(); }
  void setStrikeout(bool on) { font_.strikeout = on; fontChanged(); }
  void setFontRotation(int degrees) { font_.rotation = degrees; fontChanged(); }
  BkMode textBkMode() const { return bkMode_; }
  void setTextBkMode(BkMode m) { bkMode_ = m; }
  Color bkColor() const { return bkColor_; }
  void setBkColor(Color c) { bkColor_ = c; }
  Color shadeColor() const { return shadeColor_; }
  void setShadeColor(Color c) { shadeColor_ = c; }
  // The colour of a shading percent of the shade colour over white.
  Color shadeOf(int percent) const;

  // --- Text --------------------------------------------------------------------------
  double textWidth(std::string_view text) const { return metrics_.textWidth(font_, text); }
  // Text with its baseline start at (x, y).  The cursor is not moved.
  void printXY(double x, double y, std::string_view text);
  // On the current line, left-aligned, centred or right-aligned at x; the cursor's x
  // goes to the end of the text.
  void printLeft(std::string_view text, double x);
  void printCenter(std::string_view text, double x);
  void printRight(std::string_view text, double x);
  // Flowing text at the cursor; each '\t' moves to the next tab cell and prints what follows in it.
  void print(std::string_view text);
  void println(std::string_view text);
  // The text, cut from its end until it fits the width.
  std::string fitText(std::string_view text, double width) const;

  // --- Tabs ------------------------------------------------------------------------
  void clearTabs();
  void setTab(std::optional<double> x, Justify justify, double width, double margin = 0,
              std::uint8_t boxLines = box::None, int shade = 0);
  void setTab(const TabCell& cell);
  const std::vector<TabCell>& tabs() const { return tabs_; }
  int tabCount() const { return static_cast<int>(tabs_.size()); }
  double tabLeft(int index) const;
  double tabRight(int index) const;
  // Prints into the next cell of the current line; an empty text still draws the
  // cell's shading and lines.  Past the last cell nothing is drawn.
  void printTab(std::string_view text);
  // Index of the next cell on the current line.
  int tabIndex() const { return tabIndex_; }
  // Back to the first cell.
  void resetTabs() { tabIndex_ = 0; }
  void saveTabs(int set);     // 1 .. 15
  void restoreTabs(int set);  // a set never saved restores an empty set
  void pushTabs();
  void popTabs();
  void saveFont(int number);  // 1 .. 5
  void restoreFont(int number);
  void pushFont();
  void popFont();
  void pushPos();
  void popPos();

  // --- Shapes and images -----------------------------------------------------------
  void moveTo(double x, double y) { penPos_ = {x, y}; }
  void lineTo(double x, double y);
  PointF penPos() const { return penPos_; }
  void line(double x1, double y1, double x2, double y2);
  void rectangle(double x1, double y1, double x2, double y2);
  void ellipse(double x1, double y1, double x2, double y2);
  void roundRect(double x1, double y1, double x2, double y2, double cornerW, double cornerH);
  void arc(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
  void chord(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
  void pie(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
  void polygon(std::vector<PointF> points);
  void polyline(std::vector<PointF> points);
  void fillRect(double x1, double y1, double x2, double y2);
  std::uint32_t addImage(Image image) { return out_.addImage(std::move(image)); }
  std::uint32_t addImage(std::shared_ptr<const ImageSource> source) { return out_.addImage(std::move(source)); }
  void stretchDraw(double x1, double y1, double x2, double y2, std::uint32_t image);
  // Records what is drawn until endPicture() into a picture of the given size
  // instead of the page.  Pictures do not nest.
  void beginPicture(double width, double height);
  std::uint32_t endPicture();
  void drawPicture(double x1, double y1, double x2, double y2, std::uint32_t picture);

 protected:
  virtual void record(Op op);

 private:
  static constexpr std::int64_t kNoId = -1;
  struct SavedFont {
    bool set = false;
    Font font;
  };
  struct TabState {
    std::vector<TabCell> tabs;
    int index = 0;
  };

  void fontChanged() { fontId_ = kNoId; lineCache_.reset(); }
  std::uint32_t penId();
  std::uint32_t brushId();
  std::uint32_t fontId();
  std::uint32_t brushIdOf(const Brush& b);
  void startPage();
  void finishPage();
  void shape(OpKind kind, double x1, double y1, double x2, double y2);
  void arcLike(OpKind kind, double x1, double y1, double x2, double y2, double x3, double y3, double x4,
               double y4);
  void textAt(double x, double y, std::string_view text, double width);

  PageList& out_;
  PageSetup setup_;
  const TextMetrics& metrics_;
  PageEvents* events_ = nullptr;
  std::vector<PageListener*> listeners_;
  bool inJob_ = false;
  bool pageOpen_ = false;
  int inPageEvent_ = 0;
  int pageNumber_ = 0;
  std::size_t pageIndex_ = 0;

  double marginLeft_ = 0, marginTop_ = 0, marginRight_ = 0, marginBottom_ = 0;
  double x_ = 0, y_ = 0;
  PointF penPos_;

  Pen pen_;
  Brush brush_;
  Font font_;
  BkMode bkMode_ = BkMode::Transparent;
  Color bkColor_ = colors::White;
  Color shadeColor_ = colors::Black;
  std::int64_t penId_ = kNoId, brushId_ = kNoId, fontId_ = kNoId;
  mutable std::optional<LineMetrics> lineCache_;
  LineHeightMethod lineHeightMethod_ = LineHeightMethod::Metrics;

  std::vector<TabCell> tabs_;
  int tabIndex_ = 0;
  std::optional<PointF> lastRightEdge_;
  std::uint32_t lastRightPen_ = 0;
  std::array<std::optional<std::vector<TabCell>>, kTabSets> savedTabs_;
  std::array<SavedFont, kSavedFonts> savedFonts_;
  std::vector<TabState> tabStack_;
  std::vector<Font> fontStack_;
  std::vector<PointF> posStack_;

  std::optional<Picture> picture_;
};

}  // namespace qx::report
