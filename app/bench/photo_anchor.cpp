// The anchor of the photo sheet benchmark: the least a program can do for the same
// output.  Every JPEG of a folder, in name order, read scaled to its cell with
// QImageReader::setScaledSize (the JPEG reader then decodes at a reduced scale) and
// drawn with QPdfWriter, two to a Letter page in cells of 3.625 x 2.72 inches at
// 300 dpi, as the photo sheets place them.
//   photo_anchor JPEG_DIR OUT.pdf
#include <QGuiApplication>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: photo_anchor JPEG_DIR OUT.pdf\n");
    return 2;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(argv[1]))
    if (e.path().extension() == ".jpg") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  constexpr double kDpi = 300, kCellWidth = 3.625, kCellHeight = 2.71875;
  QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
  writer.setResolution(1200);
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
  QPainter painter(&writer);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.scale(1200, 1200);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0 && i % 2 == 0) writer.newPage();
    QImageReader reader(QString::fromStdString(files[i].string()));
    const QSize full = reader.size();
    const QSize cell(static_cast<int>(kCellWidth * kDpi), static_cast<int>(kCellHeight * kDpi));
    const QSize scaled = full.scaled(cell, Qt::KeepAspectRatio);
    reader.setScaledSize(scaled);
    const QImage image = reader.read();
    if (image.isNull()) {
      std::fprintf(stderr, "photo_anchor: %s: %s\n", files[i].c_str(), qPrintable(reader.errorString()));
      return 1;
    }
    const double top = 1.85 + (i % 2) * 4.5;
    const double s = std::min(kCellWidth / image.width(), kCellHeight / image.height());
    painter.drawImage(QRectF(0.5, top, image.width() * s, image.height() * s), image);
  }
  painter.end();
  std::printf("%zu photos written to %s\n", files.size(), argv[2]);
  return 0;
}
