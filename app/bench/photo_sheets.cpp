// The photo sheets of a claim with many large photos printed to PDF, as one whole
// process, for photo_sheets.sh to measure against photo_anchor:
//   photo_sheets prepare DIR COUNT   a data folder, "QXRCMD.ini" and DIR/Photos.QXR holding
//                                    COUNT photos of 4000 x 3000; their JPEG files in DIR/jpeg
//   photo_sheets print DIR OUT.pdf   every photo of DIR/Photos.QXR on the photo sheets
//                                    (two a sheet), rendered to OUT.pdf
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "qx/claimrun/claimrun.h"
#include "qx/base/heap.h"
#include "qx/base/paths.h"
#include "qx/db/updatepass.h"
#include "qx/paradox/dataset.h"
#include "qx/print/printrun.h"
#include "qx/report/page.h"
#include "qx/report/render_pdf.h"
#include "qx/reports/claim/photosprint.h"
#include "qx/sample/datafolder.h"
#include "qx/sample/sampleclaim.h"

namespace {

namespace fs = std::filesystem;

int prepare(const fs::path& dir, int count) {
  fs::create_directories(dir / "jpeg");
  qx::sample::MakeDataFolder(dir / "data");
  qx::sample::WritePrinterIni(dir / "QXRCMD.ini", dir / "data");
  qx::sample::SampleClaimOptions options;
  options.photos = count;
  options.photoWidth = 4000;
  options.photoHeight = 3000;
  options.photoCases = false;
  const fs::path folder = dir / "claim";
  qx::sample::BuildSampleClaimFolder(folder, options);
  // The anchor reads the very same pictures from files.
  qx::paradox::Table images;
  images.setDatabaseName(folder.string());
  images.setTableName("Image.db");
  images.open();
  int n = 0;
  for (images.first(); !images.eof(); images.next()) {
    const auto bytes = images.fieldByName("ImageData").asBytes();
    char name[32];
    std::snprintf(name, sizeof name, "%04d.jpg", ++n);
    qx::base::writeFileAtomic(dir / "jpeg" / name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  images.close();
  qx::sample::ZipFolder(folder, dir / "Photos.QXR");
  fs::remove_all(folder);
  std::printf("%d photos in %s\n", n, (dir / "Photos.QXR").c_str());
  return 0;
}

int print(const fs::path& dir, const fs::path& out) {
  qx::db::SetUpdateLogViewer([](const fs::path&) {});
  qx::claimrun::ClaimRun run(dir / "QXRCMD.ini");
  run.OpenClaimArchive(dir / "Photos.QXR");
  run.OpenClaimTables();
  qx::report::PageList pages;
  {
    qx::reports::claim::TForm_PhotosPrint form(run.session());
    form.Images.includeAll();
    qx::print::PrintRun::Run({&form}, pages);
  }
  qx::report::PdfRenderer().renderToFile(pages, out);
  std::printf("%zu pages written to %s\n", pages.pageCount(), out.c_str());
  run.CloseClaim();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qx::base::KeepPictureMemory();  // as the programs start
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 4 && mode == "prepare") return prepare(argv[2], std::stoi(argv[3]));
    if (argc == 4 && mode == "print") return print(argv[2], argv[3]);
    std::fprintf(stderr, "usage: photo_sheets prepare DIR COUNT | photo_sheets print DIR OUT.pdf\n");
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "photo_sheets: %s\n", e.what());
    return 1;
  }
}
