// Writes the imaging fuzz seeds: a small picture of every decoded format and the
// headers of the refused ones, into the folder given.
#include <QGuiApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "samples.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: imaging_seedgen <folder>\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  namespace s = qx::imaging::samples;
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  const std::vector<std::pair<const char*, s::Bytes>> seeds = {
      {"photo.jpg", s::qtWritten("JPG", 24, 16)},
      {"photo.png", s::qtWritten("PNG", 24, 16)},
      {"photo.bmp", s::qtWritten("BMP", 12, 8)},
      {"photo.ico", s::qtWritten("ICO", 16, 16)},
      {"photo.gif", s::gif(8, 6)},
      {"photo.tga", s::tga(8, 6)},
      {"scan.tif", s::tiff({{16, 16}, {8, 24}, {24, 8}}, true)},
      {"grey.tif", s::tiff({{12, 10}}, false)},
      {"picture.wmf", s::placeableWmf()},
      {"forged.png", s::forgedPng(60000, 60000)},
      {"forged.jpg", s::forgedJpeg(60000, 60000)},
      {"forged.tif", s::forgedTiff(60000, 60000)},
  };
  for (const auto& [name, bytes] : seeds) {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return 1;
  }
  std::ofstream(dir / ".made") << "seeds\n";
  return 0;
}
