#include "qx/app/forms/formprocess_window.h"

#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "qx/forms/fieldeditor.h"
#include "qx/report/render_image.h"

namespace qx::app {

namespace {
// The preview leaves half a percent of the view free around the page.
constexpr double kPreviewMargin = 0.005;
}  // namespace

TFormProcessForm::TFormProcessForm(QWidget* parent)
    : QWidget(parent), processor_(std::make_unique<qx::forms::TFormProcessor>()) {
  setWindowTitle("FormProcessForm");
  auto* layout = new QVBoxLayout(this);
  label1_ = new QLabel(this);
  layout->addWidget(label1_);
  scrollBox_ = new QScrollArea(this);
  scrollBox_->setToolTip("Click in blue box to edit form field.");
  image_ = new QLabel;
  image_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  image_->installEventFilter(this);
  scrollBox_->setWidget(image_);
  layout->addWidget(scrollBox_, 1);
  resize(816, 700);

  menu_ = new QMenu(this);
  auto zoomItem = [this](const char* caption, std::function<double()> percent) {
    menu_->addAction(caption, this, [this, percent] { SetZoom(percent()); });
  };
  zoomItem("Full Page", [this] { return ZoomWholePage(); });
  zoomItem("Page Width", [this] { return ZoomPageWidth(); });
  for (int p : {200, 150, 100, 75, 50})
    zoomItem(QString("%1 %").arg(p).toUtf8().constData(), [p] { return static_cast<double>(p); });

  preview_.image = &pageImage_;
  preview_.zoomFactor = 100;
  processor_->SetPreview(&preview_);
  processor_->OnRefreshed = [this] { onRefreshed(); };
}

TFormProcessForm::~TFormProcessForm() {
  processor_->OnRefreshed = nullptr;
  processor_.reset();
}

QSizeF TFormProcessForm::pageInches() const {
  const auto& pages = processor_->Pages();
  if (pages.pageCount() == 0) return {8.5, 11.0};
  const auto& page = pages.page(0);
  return {page.width, page.height};
}

double TFormProcessForm::ZoomPageWidth() const {
  const double view = scrollBox_->viewport()->width() * (1 - 2 * kPreviewMargin);
  return std::max(1.0, view / (pageInches().width() * qx::forms::GetScreenPPI()) * 100);
}

double TFormProcessForm::ZoomWholePage() const {
  const QSize view = scrollBox_->viewport()->size();
  const QSizeF page = pageInches();
  const double ppi = qx::forms::GetScreenPPI();
  const double byWidth = view.width() * (1 - 2 * kPreviewMargin) / (page.width() * ppi);
  const double byHeight = view.height() * (1 - 2 * kPreviewMargin) / (page.height() * ppi);
  return std::max(1.0, std::min(byWidth, byHeight) * 100);
}

void TFormProcessForm::renderPage() {
  const auto& pages = processor_->Pages();
  const double dpi = qx::forms::GetScreenPPI() * preview_.zoomFactor / 100;
  if (pages.pageCount() == 0) {
    const QSizeF page = pageInches();
    pageImage_ = QImage(static_cast<int>(page.width() * dpi), static_cast<int>(page.height() * dpi),
                        QImage::Format_RGB32);
    pageImage_.fill(Qt::white);
  } else {
    pageImage_ = qx::report::rasterPage(pages, 0, dpi, 1, 1).convertToFormat(QImage::Format_RGB32);
  }
}

void TFormProcessForm::showImage() {
  image_->setPixmap(QPixmap::fromImage(pageImage_));
  image_->resize(pageImage_.size());
}

void TFormProcessForm::onRefreshed() {
  ShowStatus("Refresh 4");
  const int h = scrollBox_->horizontalScrollBar()->value();
  const int v = scrollBox_->verticalScrollBar()->value();
  renderPage();
  showImage();
  scrollBox_->horizontalScrollBar()->setValue(h);
  scrollBox_->verticalScrollBar()->setValue(v);
  if (processor_->FirstRefresh()) SetZoom(ZoomPageWidth());
  ShowStatus("Refresh end");
}

void TFormProcessForm::SetZoom(double percent) {
  preview_.zoomFactor = percent;
  renderPage();
  processor_->SetZoom(percent);
  showImage();
}

void TFormProcessForm::ShowStatus(const QString& text) {
  if (isVisible()) label1_->setText(text);
}

void TFormProcessForm::ImageMouseDown(Qt::MouseButton button, QPoint position) {
  if (processor_->Refreshing() || processor_->Printing()) return;
  if (button == Qt::LeftButton) {
    const float x = static_cast<float>(qx::forms::PixelsToInches(&preview_, position.x()));
    const float y = static_cast<float>(qx::forms::PixelsToInches(&preview_, position.y()));
    if (processor_->EditAt(x, y, qx::forms::EditFormField)) SetZoom(preview_.zoomFactor);
  } else if (button == Qt::RightButton) {
    menu_->popup(image_->mapToGlobal(position + QPoint(20, 40)));
  }
}

bool TFormProcessForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == image_ && event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    ImageMouseDown(mouse->button(), mouse->position().toPoint());
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace qx::app
