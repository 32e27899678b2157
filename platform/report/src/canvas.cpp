#include "qx/report/canvas.h"

#include <algorithm>
#include <cmath>

namespace qx::report {

namespace {
constexpr double kEps = 1e-9;

// Restores a counter on every exit path, exceptions included.
struct CountGuard {
  int& n;
  explicit CountGuard(int& counter) : n(counter) { ++n; }
  ~CountGuard() { --n; }
};
}  // namespace

Canvas::Canvas(PageList& out, PageSetup setup, const TextMetrics& metrics)
    : out_(out), setup_(std::move(setup)), metrics_(metrics) {}

// --- Job and pages -------------------------------------------------------------------

void Canvas::beginJob(PageEvents* events) {
  if (inJob_) throw std::logic_error("Report job already running");
  events_ = events;
  inJob_ = true;
  pageNumber_ = 0;
  startPage();
}

void Canvas::endJob() {
  if (!inJob_) return;
  if (pageOpen_) finishPage();
  out_.finishPages();
  inJob_ = false;
  events_ = nullptr;
}

void Canvas::abortJob() {
  inJob_ = false;
  pageOpen_ = false;
  events_ = nullptr;
  picture_.reset();
}

void Canvas::newPage() {
  if (!inJob_) throw std::logic_error("New page outside a report job");
  if (inPageEvent_ > 0) throw std::logic_error("New page inside a page header or footer");
  finishPage();
  startPage();
}

void Canvas::startPage() {
  out_.addPage(setup_.width, setup_.height);
  pageIndex_ = out_.pageCount() - 1;
  pageOpen_ = true;
  ++pageNumber_;
  tabIndex_ = 0;
  home();
  CountGuard guard(inPageEvent_);
  if (events_) events_->pageStarted(*this);
  // Listeners may add to the list while they run; walk by index.
  for (std::size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->afterPageStart(*this);
}

void Canvas::finishPage() {
  {
    CountGuard guard(inPageEvent_);
    for (std::size_t i = listeners_.size(); i-- > 0;) listeners_[i]->beforePageEnd(*this);
    if (events_) events_->pageEnding(*this);
  }
  pageOpen_ = false;
}

void Canvas::discardPagesFrom(std::size_t first) {
  if (!inJob_ || !pageOpen_) throw std::logic_error("No open page to discard into");
  if (first > pageIndex_) throw std::out_of_range("No such page of the job");
  const std::size_t dropped = pageIndex_ - first;
  Page& open = out_.openPage();
  open.ops.clear();
  open.pictureFailures.clear();
  // The status text numbers the page where it now stands.
  if (dropped > 0) open.status = out_.pageStatus(first);
  out_.erasePages(first, pageIndex_);
  pageIndex_ = first;
  pageNumber_ -= static_cast<int>(dropped);
  picture_.reset();
  tabIndex_ = 0;
}

void Canvas::notePictureFailure(std::string reason) {
  if (pageOpen_) out_.openPage().pictureFailures.push_back(std::move(reason));
}

void Canvas::setStatusText(std::string text) {
  if (pageOpen_) out_.openPage().status = std::move(text);
}

void Canvas::addPageListener(PageListener* listener) { listeners_.push_back(listener); }

void Canvas::removePageListener(PageListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

// --- Margins and device --------------------------------------------------------------

void Canvas::setMargins(double left, double top, double right, double bottom) {
  marginLeft_ = left;
  marginTop_ = top;
  marginRight_ = right;
  marginBottom_ = bottom;
}

int Canvas::xToDevice(double x) const {
  return static_cast<int>(std::trunc((x - setup_.unprintableLeft) * setup_.dpiX));
}
int Canvas::yToDevice(double y) const {
  return static_cast<int>(std::trunc((y - setup_.unprintableTop) * setup_.dpiY));
}

// --- Cursor ----------------------------------------------------------------------------

LineMetrics Canvas::lineMetrics() const {
  if (!lineCache_) {
    LineMetrics m = metrics_.lineMetrics(font_);
    // The font-based height keeps the glyph extent and takes up the rest as leading.
    if (lineHeightMethod_ == LineHeightMethod::Font) m.leading = font_.size / 60.0 - m.ascent - m.descent;
    lineCache_ = m;
  }
  return *lineCache_;
}

void Canvas::setLineTop(double top) {
  const LineMetrics m = lineMetrics();
  y_ = top + m.leading + m.ascent;
}

double Canvas::lineHeight() const { return lineMetrics().height(); }

void Canvas::home() {
  const LineMetrics m = lineMetrics();
  x_ = marginLeft_;
  y_ = marginTop_ + m.leading + m.ascent;
  tabIndex_ = 0;
}

double Canvas::lineTop() const {
  const LineMetrics m = lineMetrics();
  return y_ - m.ascent - m.leading;
}

double Canvas::lineBottom() const { return y_ + lineMetrics().descent; }

int Canvas::linesLeft() const {
  const double lh = lineHeight();
  if (lh <= 0) return 0;
  const double room = sectionBottom() - lineTop();
  if (room <= 0) return 0;
  return static_cast<int>(std::floor(room / lh + kEps));
}

void Canvas::newLine() {
  y_ += lineHeight();
  x_ = marginLeft_;
  tabIndex_ = 0;
}

void Canvas::ensureLine() {
  // Flowing text starts a new page when its line does not fit, unless the line is
  // already the first of the page (a font too big for the page prints all the same).
  if (!inJob_ || !pageOpen_ || inPageEvent_ > 0 || picture_) return;
  if (linesLeft() >= 1 || lineTop() <= marginTop_ + kEps) return;
  newPage();
}

// --- Styles ----------------------------------------------------------------------------

void Canvas::setFont(std::string_view name, double size) {
  font_.name = std::string(name);
  font_.size = size;
  font_.bold = font_.italic = font_.underline = false;
  fontChanged();
}

Color Canvas::shadeOf(int percent) const {
  const int p = std::clamp(percent, 0, 100);
  auto mix = [p](int c) { return static_cast<int>(std::lround(255.0 - (255.0 - c) * p / 100.0)); };
  return rgb(mix(redOf(shadeColor_)), mix(greenOf(shadeColor_)), mix(blueOf(shadeColor_)));
}

std::uint32_t Canvas::penId() {
  if (penId_ == kNoId) penId_ = out_.internPen(pen_);
  return static_cast<std::uint32_t>(penId_);
}
std::uint32_t Canvas::brushId() {
  if (brushId_ == kNoId) brushId_ = out_.internBrush(brush_);
  return static_cast<std::uint32_t>(brushId_);
}
std::uint32_t Canvas::fontId() {
  if (fontId_ == kNoId) fontId_ = out_.internFont(font_);
  return static_cast<std::uint32_t>(fontId_);
}
std::uint32_t Canvas::brushIdOf(const Brush& b) {
  if (b == brush_) return brushId();
  return out_.internBrush(b);
}

void Canvas::record(Op op) {
  if (picture_) {
    picture_->ops.push_back(std::move(op));
    return;
  }
  if (!pageOpen_) throw std::logic_error("Drawing outside a page; begin the job first");
  out_.openPage().ops.push_back(std::move(op));
}

// --- Text --------------------------------------------------------------------------------

void Canvas::textAt(double x, double y, std::string_view text, double width) {
  if (text.empty()) return;
  Op op;
  op.kind = OpKind::Text;
  op.font = fontId();
  if (bkMode_ == BkMode::Opaque) {
    op.flags |= opflag::OpaqueText;
    op.bkColor = bkColor_;
  }
  op.x1 = x;
  op.y1 = y;
  op.x2 = width;
  op.text = std::string(text);
  record(std::move(op));
}

void Canvas::printXY(double x, double y, std::string_view text) { textAt(x, y, text, textWidth(text)); }

void Canvas::printLeft(std::string_view text, double x) {
  const double w = textWidth(text);
  textAt(x, y_, text, w);
  x_ = x + w;
}

void Canvas::printCenter(std::string_view text, double x) {
  const double w = textWidth(text);
  textAt(x - w / 2, y_, text, w);
  x_ = x + w / 2;
}

void Canvas::printRight(std::string_view text, double x) {
  const double w = textWidth(text);
  textAt(x - w, y_, text, w);
  x_ = x;
}

void Canvas::print(std::string_view text) {
  ensureLine();
  std::size_t tab = text.find('\t');
  if (tab == std::string_view::npos) {
    printLeft(text, x_);
    return;
  }
  if (tab > 0) printLeft(text.substr(0, tab), x_);
  while (tab != std::string_view::npos) {
    const std::size_t next = text.find('\t', tab + 1);
    printTab(text.substr(tab + 1, next == std::string_view::npos ? std::string_view::npos : next - tab - 1));
    tab = next;
  }
}

void Canvas::println(std::string_view text) {
  print(text);
  newLine();
}

std::string Canvas::fitText(std::string_view text, double width) const {
  if (textWidth(text) <= width + kEps) return std::string(text);
  if (width <= 0) return {};
  std::u32string cps = decodeUtf8(text);
  // Binary search on the number of leading characters that fit.
  std::size_t lo = 0, hi = cps.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (textWidth(encodeUtf8(std::u32string_view(cps).substr(0, mid))) <= width + kEps) lo = mid;
    else hi = mid - 1;
  }
  return encodeUtf8(std::u32string_view(cps).substr(0, lo));
}

// --- Tabs ---------------------------------------------------------------------------------

void Canvas::clearTabs() {
  tabs_.clear();
  tabIndex_ = 0;
}

void Canvas::setTab(std::optional<double> x, Justify justify, double width, double margin, std::uint8_t boxLines,
                    int shade) {
  setTab(TabCell{x, width, justify, margin, boxLines, shade});
}

void Canvas::setTab(const TabCell& cell) {
  tabs_.push_back(cell);
}

// Cells without a position follow the previous cell, the first the left margin as it
// is when the cell prints.
double Canvas::tabLeft(int index) const {
  if (index < 0 || index >= tabCount()) throw std::out_of_range("No such tab cell");
  double extra = 0;
  for (int k = index; k >= 0; --k) {
    const TabCell& c = tabs_[static_cast<std::size_t>(k)];
    if (k < index) extra += c.width;
    if (c.x) return *c.x + extra;
  }
  return marginLeft_ + extra;
}

double Canvas::tabRight(int index) const { return tabLeft(index) + tabs_.at(static_cast<std::size_t>(index)).width; }

void Canvas::printTab(std::string_view text) {
  if (tabIndex_ == 0) ensureLine();
  if (tabIndex_ >= tabCount()) return;
  const int i = tabIndex_++;
  const TabCell& cell = tabs_[static_cast<std::size_t>(i)];
  const double left = tabLeft(i);
  const double right = left + cell.width;
  const double top = lineTop();
  const double bottom = lineBottom();
  if (cell.shade > 0) {
    Op op;
    op.kind = OpKind::FillRect;
    op.brush = brushIdOf(Brush{shadeOf(cell.shade), BrushStyle::Solid});
    op.x1 = left;
    op.y1 = top;
    op.x2 = right;
    op.y2 = bottom;
    record(std::move(op));
  }
  if (!text.empty()) {
    const double room = cell.width - 2 * cell.margin;
    const std::string fitted = fitText(text, room);
    const double w = textWidth(fitted);
    double tx = left + cell.margin;
    if (cell.justify == Justify::Right) tx = right - cell.margin - w;
    else if (cell.justify == Justify::Center) tx = left + (cell.width - w) / 2;
    textAt(tx, y_, fitted, w);
  }
  // A left edge on the right edge the previous cell drew is drawn once.
  const bool sharedEdge = i > 0 && lastRightEdge_ && std::fabs(lastRightEdge_->x - left) < kEps &&
                          std::fabs(lastRightEdge_->y - top) < kEps && lastRightPen_ == penId();
  if ((cell.boxLines & box::Left) && !sharedEdge) line(left, top, left, bottom);
  lastRightEdge_.reset();
  if (cell.boxLines & box::Right) {
    line(right, top, right, bottom);
    lastRightEdge_ = PointF{right, top};
    lastRightPen_ = penId();
  }
  if (cell.boxLines & box::Top) line(left, top, right, top);
  if (cell.boxLines & box::Bottom) line(left, bottom, right, bottom);
  x_ = right;
}

namespace {
void checkNumber(int n, int max, const char* what) {
  if (n < 1 || n > max) throw std::out_of_range(std::string(what) + " number out of range");
}
}  // namespace

void Canvas::saveTabs(int set) {
  checkNumber(set, kTabSets, "Tab set");
  savedTabs_[static_cast<std::size_t>(set - 1)] = tabs_;
}

void Canvas::restoreTabs(int set) {
  checkNumber(set, kTabSets, "Tab set");
  const auto& saved = savedTabs_[static_cast<std::size_t>(set - 1)];
  tabs_ = saved ? *saved : std::vector<TabCell>{};
  tabIndex_ = 0;
}

void Canvas::pushTabs() { tabStack_.push_back({tabs_, tabIndex_}); }

void Canvas::popTabs() {
  if (tabStack_.empty()) throw std::logic_error("popTabs without pushTabs");
  tabs_ = std::move(tabStack_.back().tabs);
  tabIndex_ = tabStack_.back().index;
  tabStack_.pop_back();
}

void Canvas::saveFont(int number) {
  checkNumber(number, kSavedFonts, "Font");
  savedFonts_[static_cast<std::size_t>(number - 1)] = {true, font_};
}

void Canvas::restoreFont(int number) {
  checkNumber(number, kSavedFonts, "Font");
  const SavedFont& s = savedFonts_[static_cast<std::size_t>(number - 1)];
  if (s.set) setFont(s.font);
}

void Canvas::pushFont() { fontStack_.push_back(font_); }

void Canvas::popFont() {
  if (fontStack_.empty()) throw std::logic_error("popFont without pushFont");
  setFont(fontStack_.back());
  fontStack_.pop_back();
}

void Canvas::pushPos() { posStack_.push_back({x_, y_}); }

void Canvas::popPos() {
  if (posStack_.empty()) throw std::logic_error("popPos without pushPos");
  x_ = posStack_.back().x;
  y_ = posStack_.back().y;
  posStack_.pop_back();
}

// --- Shapes --------------------------------------------------------------------------------

void Canvas::line(double x1, double y1, double x2, double y2) {
  Op op;
  op.kind = OpKind::Line;
  op.pen = penId();
  op.x1 = x1;
  op.y1 = y1;
  op.x2 = x2;
  op.y2 = y2;
  record(std::move(op));
  penPos_ = {x2, y2};
}

void Canvas::lineTo(double x, double y) { line(penPos_.x, penPos_.y, x, y); }

void Canvas::shape(OpKind kind, double x1, double y1, double x2, double y2) {
  Op op;
  op.kind = kind;
  op.pen = penId();
  op.brush = brushId();
  op.x1 = x1;
  op.y1 = y1;
  op.x2 = x2;
  op.y2 = y2;
  record(std::move(op));
}

void Canvas::rectangle(double x1, double y1, double x2, double y2) { shape(OpKind::Rect, x1, y1, x2, y2); }
void Canvas::ellipse(double x1, double y1, double x2, double y2) { shape(OpKind::Ellipse, x1, y1, x2, y2); }

void Canvas::roundRect(double x1, double y1, double x2, double y2, double cornerW, double cornerH) {
  Op op;
  op.kind = OpKind::RoundRect;
  op.pen = penId();
  op.brush = brushId();
  op.x1 = x1;
  op.y1 = y1;
  op.x2 = x2;
  op.y2 = y2;
  op.points = {{cornerW, cornerH}};
  record(std::move(op));
}

void Canvas::arcLike(OpKind kind, double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                     double y4) {
  Op op;
  op.kind = kind;
  op.pen = penId();
  if (kind != OpKind::Arc) op.brush = brushId();
  op.x1 = x1;
  op.y1 = y1;
  op.x2 = x2;
  op.y2 = y2;
  op.points = {{x3, y3}, {x4, y4}};
  record(std::move(op));
}

void Canvas::arc(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  arcLike(OpKind::Arc, x1, y1, x2, y2, x3, y3, x4, y4);
}
void Canvas::chord(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  arcLike(OpKind::Chord, x1, y1, x2, y2, x3, y3, x4, y4);
}
void Canvas::pie(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  arcLike(OpKind::Pie, x1, y1, x2, y2, x3, y3, x4, y4);
}

void Canvas::polygon(std::vector<PointF> points) {
  Op op;
  op.kind = OpKind::Polygon;
  op.pen = penId();
  op.brush = brushId();
  op.points = std::move(points);
  record(std::move(op));
}

void Canvas::polyline(std::vector<PointF> points) {
  Op op;
  op.kind = OpKind::Polyline;
  op.pen = penId();
  op.points = std::move(points);
  record(std::move(op));
}

void Canvas::fillRect(double x1, double y1, double x2, double y2) {
  Op op;
  op.kind = OpKind::FillRect;
  op.brush = brushId();
  op.x1 = x1;
  op.y1 = y1;
  op.x2 = x2;
  op.y2 = y2;
  record(std::move(op));
}

void Canvas::stretchDraw(double x1, double y1, double x2, double y2, std::uint32_t image) {
  if (image >= out_.images().size()) throw std::out_of_range("No such image in the page list");
  Op op;
  op.kind = OpKind::Image;
  op.ref = image;
  op.x1 = x1;
  op.y1 = y1;
  op.x2 = x2;
  op.y2 = y2;
  record(std::move(op));
}

void Canvas::beginPicture(double width, double height) {
  if (picture_) throw std::logic_error("Pictures do not nest");
  picture_.emplace();
  picture_->width = width;
  picture_->height = height;
}

std::uint32_t Canvas::endPicture() {
  if (!picture_) throw std::logic_error("endPicture without beginPicture");
  Picture pic = std::move(*picture_);
  picture_.reset();
  return out_.addPicture(std::move(pic));
}

void Canvas::drawPicture(double x1, double y1, double x2, double y2, std::uint32_t picture) {
  if (picture_) throw std::logic_error("Pictures do not nest");
  if (picture >= out_.pictures().size()) throw std::out_of_range("No such picture in the page list");
  Op op;
  op.kind = OpKind::Picture;
  op.ref = picture;
  op.x1 = x1;
  op.y1 = y1;
  op.x2 = x2;
  op.y2 = y2;
  record(std::move(op));
}

}  // namespace qx::report
