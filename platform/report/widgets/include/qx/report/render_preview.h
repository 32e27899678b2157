#pragma once
// The on-screen preview: a modal, maximised window over a recorded page list with
// page navigation, zoom, rulers in inches on the top and left edges, and printing
// of the same pages (the job is not generated again).
#include <QDialog>

#include <functional>

#include "qx/report/page.h"

class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace qx::report {

enum class ZoomMode { Percent, PageWidth, WholePage };

// The state of a preview, apart from its widgets.
class PreviewModel {
 public:
  explicit PreviewModel(std::size_t pageCount) : pageCount_(pageCount) {}

  std::size_t pageCount() const { return pageCount_; }
  std::size_t page() const { return page_; }  // from 0
  void setPage(std::size_t page) { if (pageCount_ > 0) page_ = std::min(page, pageCount_ - 1); }
  void first() { setPage(0); }
  void prior() { if (page_ > 0) --page_; }
  void next() { setPage(page_ + 1); }
  void last() { if (pageCount_ > 0) page_ = pageCount_ - 1; }
  bool canGoBack() const { return page_ > 0; }
  bool canGoForward() const { return page_ + 1 < pageCount_; }

  static constexpr double kMinZoom = 10, kMaxZoom = 800;
  ZoomMode zoomMode() const { return mode_; }
  double zoom() const { return zoom_; }  // percent, for ZoomMode::Percent
  void setZoom(double percent);
  void setZoomMode(ZoomMode mode) { mode_ = mode; }
  void zoomIn() { setZoom(zoom_ * 1.25); }
  void zoomOut() { setZoom(zoom_ / 1.25); }
  // The percent that shows a page of the size in a viewport (pixels at screenDpi).
  double effectiveZoom(double pageWidth, double pageHeight, double viewWidth, double viewHeight, double screenDpi) const;

 private:
  std::size_t pageCount_;
  std::size_t page_ = 0;
  ZoomMode mode_ = ZoomMode::Percent;
  double zoom_ = 100;
};

struct PreviewOptions {
  std::string title = "Report Preview";
  bool allowPrint = true;
  bool maximised = true;
  double zoom = 100;
  // Prints the pages shown; exceptions are reported to the user by the preview.
  std::function<void(const PageList&)> print;
};

class PreviewDialog : public QDialog {
 public:
  PreviewDialog(const PageList& pages, PreviewOptions options, QWidget* parent = nullptr);
  ~PreviewDialog() override;

  PreviewModel& model() { return model_; }
  // Shows the current page after a change of the model.
  void refresh();

  QToolButton* firstButton() const { return first_; }
  QToolButton* priorButton() const { return prior_; }
  QToolButton* nextButton() const { return next_; }
  QToolButton* lastButton() const { return last_; }
  QToolButton* printButton() const { return print_; }
  QToolButton* zoomInButton() const { return zoomIn_; }
  QToolButton* zoomOutButton() const { return zoomOut_; }
  QComboBox* zoomBox() const { return zoomBox_; }
  QSpinBox* pageBox() const { return pageBox_; }
  QLabel* pageLabel() const { return pageLabel_; }
  QWidget* pageWidget() const { return page_; }
  QWidget* horizontalRuler() const { return hRuler_; }
  QWidget* verticalRuler() const { return vRuler_; }
  // Pixels per inch of the page at the present zoom.
  double pixelsPerInch() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void printPages();
  void zoomChosen(int index);
  // The zoom box shows the zoom the page is shown at.
  void showZoom();

  const PageList& pages_;
  PreviewOptions options_;
  PreviewModel model_;
  QToolButton *first_, *prior_, *next_, *last_, *print_, *zoomIn_, *zoomOut_;
  QComboBox* zoomBox_;
  QSpinBox* pageBox_;
  QLabel* pageLabel_;
  QScrollArea* scroll_;
  QWidget* page_;
  QWidget* hRuler_;
  QWidget* vRuler_;
  bool updating_ = false;
};

// Shows the preview modally (maximised) until the user closes it.
void showPreview(const PageList& pages, PreviewOptions options, QWidget* parent = nullptr);

}  // namespace qx::report
