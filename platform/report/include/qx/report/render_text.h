#pragma once
// Document exports: HTML (each page an inline SVG drawing of the paper size, text as
// SVG text, images embedded as JPEG) and RTF (each page's texts, images and lines in
// frames and drawing objects placed from the paper's corner, a page break between
// pages).
#include "qx/report/render.h"

namespace qx::report {

class HtmlRenderer : public Renderer {
 public:
  HtmlRenderer();

  std::string defaultFont = "Arial";
  double defaultFontSize = 10;
  int jpegQuality = 90;

  void renderToFile(const PageList& pages, const std::filesystem::path& file) override;
  std::string renderToString(const PageList& pages) const;
};

class RtfRenderer : public Renderer {
 public:
  RtfRenderer();

  int jpegQuality = 90;

  void renderToFile(const PageList& pages, const std::filesystem::path& file) override;
  std::string renderToString(const PageList& pages) const;
};

}  // namespace qx::report
