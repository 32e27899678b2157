#include "qx/report/render_preview.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "qx/base/ui.h"
#include "qx/report/painter.h"

namespace qx::report {

void PreviewModel::setZoom(double percent) {
  if (!std::isfinite(percent)) return;
  zoom_ = std::clamp(percent, kMinZoom, kMaxZoom);
  mode_ = ZoomMode::Percent;
}

double PreviewModel::effectiveZoom(double pageWidth, double pageHeight, double viewWidth, double viewHeight,
                                   double screenDpi) const {
  if (mode_ == ZoomMode::Percent || pageWidth <= 0 || pageHeight <= 0 || screenDpi <= 0) return zoom_;
  const double byWidth = viewWidth / (pageWidth * screenDpi) * 100;
  const double byHeight = viewHeight / (pageHeight * screenDpi) * 100;
  const double z = mode_ == ZoomMode::PageWidth ? byWidth : std::min(byWidth, byHeight);
  return std::clamp(z, kMinZoom, kMaxZoom);
}

namespace {

constexpr int kRulerSize = 24;

// The zoom box's entries: the fit modes, then the preset percents.
constexpr double kPageWidthEntry = -1, kWholePageEntry = -2;
constexpr double kZoomPresets[] = {50, 75, 100, 150, 200, 400};
// Marks the entry of a percent that is no preset.
constexpr int kOwnEntryRole = Qt::UserRole + 1;

QString percentText(double percent) { return QStringLiteral("%1 %").arg(std::lround(percent)); }

class PageView : public QWidget {
 public:
  PageView(const PageList& pages, QWidget* parent) : QWidget(parent), pages_(pages), renderer_(pages) {}
  void show(std::size_t page, double ppi) {
    page_ = page;
    ppi_ = ppi;
    if (page_ < pages_.pageCount()) {
      setFixedSize(std::max(1, static_cast<int>(std::lround(pages_.pageWidth(page_) * ppi_))),
                   std::max(1, static_cast<int>(std::lround(pages_.pageHeight(page_) * ppi_))));
    }
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (page_ < pages_.pageCount()) renderer_.renderPage(page_, painter, RenderOptions{ppi_, ppi_, 0, 0, true});
  }

 private:
  const PageList& pages_;
  PainterRenderer renderer_;
  std::size_t page_ = 0;
  double ppi_ = 96;
};

// A ruler in inches: a long tick and the number at each inch, shorter ticks at
// halves, quarters and eighths.
class Ruler : public QWidget {
 public:
  Ruler(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), orientation_(orientation) {
    if (orientation_ == Qt::Horizontal) setFixedHeight(kRulerSize);
    else setFixedWidth(kRulerSize);
  }
  void set(double ppi, double lengthInches, int offset) {
    ppi_ = ppi;
    length_ = lengthInches;
    offset_ = offset;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setPen(palette().windowText().color());
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    const bool h = orientation_ == Qt::Horizontal;
    const int extent = h ? height() : width();
    const int eighths = static_cast<int>(std::floor(length_ * 8));
    for (int i = 0; i <= eighths; ++i) {
      const double pos = i / 8.0 * ppi_ - offset_;
      const int tick = i % 8 == 0 ? extent : i % 4 == 0 ? extent / 2 : i % 2 == 0 ? extent / 3 : extent / 5;
      const int v = static_cast<int>(std::lround(pos));
      if (h) p.drawLine(v, extent - tick, v, extent);
      else p.drawLine(extent - tick, v, extent, v);
      if (i % 8 == 0 && i > 0) {
        const QString label = QString::number(i / 8);
        if (h) p.drawText(v + 2, 10, label);
        else p.drawText(2, v - 2, label);
      }
    }
  }

 private:
  Qt::Orientation orientation_;
  double ppi_ = 96;
  double length_ = 0;
  int offset_ = 0;
};

QToolButton* toolButton(const QString& text, const QString& tip, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setToolTip(tip);
  b->setAutoRaise(true);
  return b;
}

}  // namespace

PreviewDialog::PreviewDialog(const PageList& pages, PreviewOptions options, QWidget* parent)
    : QDialog(parent), pages_(pages), options_(std::move(options)), model_(pages.pageCount()) {
  setWindowTitle(QString::fromStdString(options_.title));
  setModal(true);
  setSizeGripEnabled(true);
  model_.setZoom(options_.zoom);

  auto* bar = new QHBoxLayout;
  print_ = toolButton(tr("&Print"), tr("Print the report"), this);
  first_ = toolButton(QStringLiteral("|<"), tr("First page"), this);
  prior_ = toolButton(QStringLiteral("<"), tr("Previous page"), this);
  next_ = toolButton(QStringLiteral(">"), tr("Next page"), this);
  last_ = toolButton(QStringLiteral(">|"), tr("Last page"), this);
  pageBox_ = new QSpinBox(this);
  pageBox_->setRange(1, std::max<int>(1, static_cast<int>(pages_.pageCount())));
  pageLabel_ = new QLabel(this);
  zoomOut_ = toolButton(QStringLiteral("-"), tr("Zoom out"), this);
  zoomIn_ = toolButton(QStringLiteral("+"), tr("Zoom in"), this);
  zoomBox_ = new QComboBox(this);
  // Each entry holds its zoom: a percent, or a fit mode as a negative number.
  zoomBox_->addItem(tr("Page width"), kPageWidthEntry);
  zoomBox_->addItem(tr("Whole page"), kWholePageEntry);
  for (const double percent : kZoomPresets) zoomBox_->addItem(percentText(percent), percent);
  auto* close = toolButton(tr("&Close"), tr("Close the preview"), this);
  print_->setVisible(options_.allowPrint && static_cast<bool>(options_.print));
  for (QWidget* w : std::initializer_list<QWidget*>{print_, first_, prior_, pageBox_, pageLabel_, next_, last_, zoomOut_,
                                                    zoomBox_, zoomIn_})
    bar->addWidget(w);
  bar->addStretch(1);
  bar->addWidget(close);

  scroll_ = new QScrollArea(this);
  scroll_->setAlignment(Qt::AlignCenter);
  scroll_->setBackgroundRole(QPalette::Dark);
  auto* pageView = new PageView(pages_, scroll_);
  page_ = pageView;
  scroll_->setWidget(page_);
  hRuler_ = new Ruler(Qt::Horizontal, this);
  vRuler_ = new Ruler(Qt::Vertical, this);

  auto* grid = new QGridLayout;
  grid->setSpacing(0);
  auto* corner = new QWidget(this);
  corner->setFixedSize(kRulerSize, kRulerSize);
  grid->addWidget(corner, 0, 0);
  grid->addWidget(hRuler_, 0, 1);
  grid->addWidget(vRuler_, 1, 0);
  grid->addWidget(scroll_, 1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addLayout(grid, 1);

  connect(first_, &QToolButton::clicked, this, [this] { model_.first(); refresh(); });
  connect(prior_, &QToolButton::clicked, this, [this] { model_.prior(); refresh(); });
  connect(next_, &QToolButton::clicked, this, [this] { model_.next(); refresh(); });
  connect(last_, &QToolButton::clicked, this, [this] { model_.last(); refresh(); });
  connect(pageBox_, &QSpinBox::valueChanged, this, [this](int v) {
    if (updating_) return;
    model_.setPage(static_cast<std::size_t>(std::max(1, v) - 1));
    refresh();
  });
  connect(zoomIn_, &QToolButton::clicked, this, [this] { model_.zoomIn(); refresh(); });
  connect(zoomOut_, &QToolButton::clicked, this, [this] { model_.zoomOut(); refresh(); });
  connect(zoomBox_, &QComboBox::activated, this, [this](int index) { zoomChosen(index); });
  connect(print_, &QToolButton::clicked, this, [this] { printPages(); });
  connect(close, &QToolButton::clicked, this, &QDialog::accept);
  connect(scroll_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { refresh(); });
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { refresh(); });
  if (options_.maximised) {
    // Where no window manager maximises it, it opens as large as the screen's room all
    // the same, not at the few lines its layout asks for.
    if (const QScreen* shown = screen()) setGeometry(shown->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
  }
  refresh();
}

PreviewDialog::~PreviewDialog() = default;

double PreviewDialog::pixelsPerInch() const {
  const double screenDpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
  if (pages_.pageCount() == 0) return screenDpi * model_.zoom() / 100;
  const QSize view = scroll_->viewport()->size();
  return screenDpi * model_.effectiveZoom(pages_.pageWidth(model_.page()), pages_.pageHeight(model_.page()), view.width() - 8, view.height() - 8, screenDpi) / 100;
}

void PreviewDialog::zoomChosen(int index) {
  const double entry = zoomBox_->itemData(index).toDouble();
  if (entry == kPageWidthEntry) model_.setZoomMode(ZoomMode::PageWidth);
  else if (entry == kWholePageEntry) model_.setZoomMode(ZoomMode::WholePage);
  else model_.setZoom(entry);
  refresh();
}

void PreviewDialog::showZoom() {
  // The entry of the zoom shown: its fit mode, or its percent; a percent that + and -
  // reached between the presets gets an entry of its own among them while it lasts.
  const ZoomMode mode = model_.zoomMode();
  const double wanted = mode == ZoomMode::PageWidth ? kPageWidthEntry
                        : mode == ZoomMode::WholePage ? kWholePageEntry
                                                       : model_.zoom();
  int shown = -1;
  for (int i = 0; i < zoomBox_->count(); ++i)
    if (zoomBox_->itemData(i, kOwnEntryRole).toBool()) zoomBox_->removeItem(i--);
  for (int i = 0; i < zoomBox_->count() && shown < 0; ++i)
    if (std::abs(zoomBox_->itemData(i).toDouble() - wanted) < 0.5) shown = i;
  if (shown < 0) {
    shown = 2;
    while (shown < zoomBox_->count() && zoomBox_->itemData(shown).toDouble() < wanted) ++shown;
    zoomBox_->insertItem(shown, percentText(wanted), wanted);
    zoomBox_->setItemData(shown, true, kOwnEntryRole);
  }
  zoomBox_->setCurrentIndex(shown);
}

void PreviewDialog::refresh() {
  if (updating_) return;
  updating_ = true;
  const std::size_t count = pages_.pageCount();
  first_->setEnabled(model_.canGoBack());
  prior_->setEnabled(model_.canGoBack());
  next_->setEnabled(model_.canGoForward());
  last_->setEnabled(model_.canGoForward());
  pageBox_->setEnabled(count > 1);
  pageBox_->setValue(static_cast<int>(model_.page()) + 1);
  pageLabel_->setText(tr("of %1").arg(count));
  showZoom();
  const double ppi = pixelsPerInch();
  static_cast<PageView*>(page_)->show(model_.page(), ppi);
  if (count > 0) {
    const std::size_t p = model_.page();
    // The rulers start at the paper's corner wherever the scroll area puts it.
    const QPoint origin = page_->mapTo(this, QPoint(0, 0));
    static_cast<Ruler*>(hRuler_)->set(ppi, pages_.pageWidth(p), hRuler_->mapTo(this, QPoint(0, 0)).x() - origin.x());
    static_cast<Ruler*>(vRuler_)->set(ppi, pages_.pageHeight(p), vRuler_->mapTo(this, QPoint(0, 0)).y() - origin.y());
  }
  updating_ = false;
}

void PreviewDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  refresh();
}

void PreviewDialog::printPages() {
  if (!options_.print) return;
  try {
    options_.print(pages_);
  } catch (const std::exception& e) {
    qx::base::ui().showError(e.what());
  }
}

void showPreview(const PageList& pages, PreviewOptions options, QWidget* parent) {
  PreviewDialog dialog(pages, std::move(options), parent);
  if (dialog.model().pageCount() == 0) {
    qx::base::ui().showMessage("The report has no pages.");
    return;
  }
  dialog.exec();
}

}  // namespace qx::report
