// The scanned-document sheets of a claim whose documents are large scans printed to
// PDF, as one whole process, for scripts/bench to measure against opening the same claim:
//   scanned_docs prepare DIR        a data folder, "QXRCMD.ini" and DIR/Scans.QXR whose
//                                   scanned documents add a fax of 7 pages of 100
//                                   megapixels (a few kilobytes of G4 code) and a colour
//                                   page of 100 megapixels (400 MB decoded, deflated to
//                                   little) to the sample's own
//   scanned_docs print DIR OUT.pdf  every document on its sheets, rendered to OUT.pdf
//   scanned_docs open DIR           the claim opened and closed, nothing printed
// The scans are written here at bench time, never stored.
#include <QGuiApplication>

#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "qx/claimrun/claimrun.h"
#include "qx/base/heap.h"
#include "qx/base/paths.h"
#include "qx/db/updatepass.h"
#include "qx/paradox/dataset.h"
#include "qx/print/printrun.h"
#include "qx/report/page.h"
#include "qx/report/render_pdf.h"
#include "qx/reports/claim/scandocprint.h"
#include "qx/sample/datafolder.h"
#include "qx/sample/sampleclaim.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSide = 10000, kRows = 9999;  // just under the 100-megapixel page limit

// Pages of kSide x kRows written to file: bilevel G4 pages of ruled "text" lines, or
// one RGB page of broad colour bands, deflated.
void writeScan(const fs::path& file, int pages, bool colour) {
  TIFF* tif = TIFFOpen(file.c_str(), "w");
  if (!tif) throw std::runtime_error("cannot write " + file.string());
  const std::size_t rowBytes = colour ? std::size_t(kSide) * 3 : std::size_t(kSide + 7) / 8;
  std::vector<unsigned char> row(rowBytes);
  for (int page = 0; page < pages; ++page) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kRows);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, colour ? 8 : 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, colour ? 3 : 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, colour ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, colour ? 64 : kRows);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, page, pages);
    for (int y = 0; y < kRows; ++y) {
      if (colour) {
        for (int x = 0; x < kSide; ++x) {
          unsigned char* p = &row[std::size_t(x) * 3];
          p[0] = static_cast<unsigned char>((x / 500) * 12);
          p[1] = static_cast<unsigned char>((y / 500) * 12);
          p[2] = static_cast<unsigned char>(((x + y) / 1000) * 12);
        }
      } else {
        std::fill(row.begin(), row.end(), 0);
        const int line = y / 120, within = y % 120;
        if (within >= 30 && within < 70)
          for (int x = 600; x < kSide - 600 - (line * 311 + page * 97) % 3000; ++x)
            if ((x / 40 + line) % 6 != 0) row[std::size_t(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
      }
      if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) < 0) {
        TIFFClose(tif);
        throw std::runtime_error("cannot write a page of " + file.string());
      }
    }
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

int prepare(const fs::path& dir) {
  fs::create_directories(dir);
  qx::sample::MakeDataFolder(dir / "data");
  qx::sample::WritePrinterIni(dir / "QXRCMD.ini", dir / "data");
  const fs::path folder = dir / "claim";
  qx::sample::BuildSampleClaimFolder(folder, {});
  const struct {
    const char* name;
    int pages;
    bool colour;
  } scans[] = {{"Fax of 7 large pages", 7, false}, {"Large colour page", 1, true}};
  qx::paradox::Table table;
  table.setDatabaseName(folder.string());
  table.setTableName("SCNDOC.DB");
  table.open();
  int id = 100;
  for (const auto& scan : scans) {
    const fs::path file = dir / "scan.tif";
    writeScan(file, scan.pages, scan.colour);
    const std::string bytes = qx::base::readFile(file);
    fs::remove(file);
    table.append();
    table.fieldByName("UniqueTransaction").setAsInteger(++id);
    table.fieldByName("Description").setAsString(scan.name);
    table.fieldByName("ImageData").setAsBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    table.post();
    std::printf("%s: %zu bytes\n", scan.name, bytes.size());
  }
  table.close();
  qx::sample::ZipFolder(folder, dir / "Scans.QXR");
  fs::remove_all(folder);
  return 0;
}

int print(const fs::path& dir, const fs::path* out) {
  qx::db::SetUpdateLogViewer([](const fs::path&) {});
  qx::claimrun::ClaimRun run(dir / "QXRCMD.ini");
  run.OpenClaimArchive(dir / "Scans.QXR");
  run.OpenClaimTables();
  if (out) {
    qx::report::PageList pages;
    {
      qx::reports::claim::TForm_ScanDocPrint form(run.session());
      form.Documents.includeAll();
      qx::print::PrintRun::Run({&form}, pages);
    }
    qx::report::PdfRenderer().renderToFile(pages, *out);
    std::printf("%zu pages written to %s\n", pages.pageCount(), out->c_str());
  }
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
    if (argc == 3 && mode == "prepare") return prepare(argv[2]);
    if (argc == 4 && mode == "print") {
      const fs::path out = argv[3];
      return print(argv[2], &out);
    }
    if (argc == 3 && mode == "open") return print(argv[2], nullptr);
    std::fprintf(stderr, "usage: scanned_docs prepare DIR | scanned_docs print DIR OUT.pdf | scanned_docs open DIR\n");
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scanned_docs: %s\n", e.what());
    return 1;
  }
}
