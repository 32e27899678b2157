#pragma once
// The form processing window: a thin Qt view over the form processor showing the
// rendered page of one claim form, with a zoom menu and click-to-edit of computed
// texts through the field editor.
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <memory>

#include "qx/forms/drawing.h"
#include "qx/forms/processor.h"

class QLabel;
class QMenu;
class QScrollArea;

namespace qx::app {

class TFormProcessForm : public QWidget {
 public:
  explicit TFormProcessForm(QWidget* parent = nullptr);
  ~TFormProcessForm() override;

  qx::forms::TFormProcessor& processor() { return *processor_; }
  void SetDatabase(const std::filesystem::path& folder) { processor_->SetDatabase(folder); }
  void SelectForm(int formIndex) { processor_->SelectForm(formIndex); }
  void Refresh() { processor_->Refresh(); }
  // Preview zoom in percent, then the outlines of the editable texts.
  void SetZoom(double percent);
  double ZoomFactor() const { return preview_.zoomFactor; }
  double ZoomWholePage() const;
  double ZoomPageWidth() const;
  void ShowStatus(const QString& text);

  // A mouse press on the preview image at image pixels.
  void ImageMouseDown(Qt::MouseButton button, QPoint position);

  QScrollArea* ScrollBox() const { return scrollBox_; }
  QLabel* PreviewImage() const { return image_; }
  QMenu* FormViewPopupMenu() const { return menu_; }
  QLabel* Label1() const { return label1_; }
  const QImage& Image() const { return pageImage_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onRefreshed();
  void renderPage();
  void showImage();
  // Page size in inches of the rendering.
  QSizeF pageInches() const;

  std::unique_ptr<qx::forms::TFormProcessor> processor_;
  qx::forms::FormPreview preview_;
  QImage pageImage_;
  QScrollArea* scrollBox_ = nullptr;
  QLabel* image_ = nullptr;
  QLabel* label1_ = nullptr;
  QMenu* menu_ = nullptr;
};

}  // namespace qx::app
