// The anchor of the photo sheet benchmark: the least a program can do for the same
// output.  Every JPEG of a folder, in name order, read scaled to its box with
// QImageReader::setScaledSize (the JPEG reader then decodes at a reduced scale) and
// drawn with QPdfWriter, two to a Letter page, each fitted into a box of 6 x 4 inches at
// 300 dpi, as the photo sheet of one photo a row places and fits them.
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
  constexpr double kDpi = 300, kBoxWidth = 6, kBoxHeight = 4;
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
    const QSize box(static_cast<int>(kBoxWidth * kDpi), static_cast<int>(kBoxHeight * kDpi));
    const QSize scaled = full.scaled(box, Qt::KeepAspectRatio);
    reader.setScaledSize(scaled);
    const QImage image = reader.read();
    if (image.isNull()) {
      std::fprintf(stderr, "photo_anchor: %s: %s\n", files[i].c_str(), qPrintable(reader.errorString()));
      return 1;
    }
    // The sheet's rows start at 1.81 and 6.05 inches; the box lies 0.05 below.
    const double top = (i % 2 == 0 ? 1.81 : 6.05) + 0.05;
    const double s = std::min(kBoxWidth / image.width(), kBoxHeight / image.height());
    painter.drawImage(QRectF(0.5, top, image.width() * s, image.height() * s), image);
  }
  painter.end();
  std::printf("%zu photos written to %s\n", files.size(), argv[2]);
  return 0;
}
