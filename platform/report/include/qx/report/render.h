#pragma once
// Export renderers: each replays a recorded page list into a file format.  The report
// engine keeps a registry of the renderers a screen offers; the output set-up lists
// them by display name in registration order.
#include <QImage>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "qx/report/page.h"

namespace qx::report {

// Raised when an export cannot be written; the message says why.  A failed export
// leaves no partial file behind.
class RenderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Told after each page an output has written: the pages written so far and the pages
// it writes in all.  It may throw (a cancelled job) to stop the output, which then
// leaves no file and sends nothing.
using PageWritten = std::function<void(int written, int total)>;

// Pages by number from 1; last 0 means "to the end".
struct PageRange {
  int first = 1;
  int last = 0;
  bool contains(int page) const { return page >= first && (last <= 0 || page <= last); }
};

class Renderer {
 public:
  // extensions: "*.html;*.htm"; the first is the one a renderer gives its files.
  Renderer(std::string displayName, std::string extensions);
  virtual ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  const std::string& displayName() const { return displayName_; }
  void setDisplayName(std::string name) { displayName_ = std::move(name); }
  const std::string& fileExtensions() const { return extensions_; }
  // ".htm" style, lower case: the first of fileExtensions().
  std::string defaultExtension() const;
  // True when the path's extension is one of fileExtensions() (any case).
  bool ownsExtension(const std::filesystem::path& path) const;

  bool active = true;
  PageRange pageRange;
  // The document's title, where the format carries one (PDF, HTML): the job's.
  std::string title = "ReportPrinter Report";
  PageWritten onPageWritten;

  // The file a render to `requested` writes (a renderer may fix the extension).
  virtual std::filesystem::path outputPath(const std::filesystem::path& requested) const { return requested; }
  // Writes the pages inside the page range.  RenderError when nothing could be
  // written (no page in range, a page too large, a write failure).
  virtual void renderToFile(const PageList& pages, const std::filesystem::path& file) = 0;

 protected:
  // Indexes (from 0) of the pages inside the page range; RenderError when none.
  std::vector<std::size_t> selectedPages(const PageList& pages) const;
  void pageWritten(std::size_t written, std::size_t total) const {
    if (onPageWritten) onPageWritten(static_cast<int>(written), static_cast<int>(total));
  }

 private:
  std::string displayName_;
  std::string extensions_;
};

// The renderers registered with the report engine, in registration order.
class RendererRegistry {
 public:
  void add(Renderer* renderer);     // not owned; a second add is ignored
  void remove(Renderer* renderer);
  const std::vector<Renderer*>& renderers() const { return renderers_; }

 private:
  std::vector<Renderer*> renderers_;
};

// The engine's registry.
RendererRegistry& rendererRegistry();

// Registers a renderer for the lifetime of the object (a screen that carries renderers).
class RendererRegistration {
 public:
  explicit RendererRegistration(Renderer& renderer, RendererRegistry& registry = rendererRegistry());
  ~RendererRegistration();
  RendererRegistration(const RendererRegistration&) = delete;
  RendererRegistration& operator=(const RendererRegistration&) = delete;

 private:
  Renderer& renderer_;
  RendererRegistry& registry_;
};

// JPEG bytes of an RGB image (libjpeg), with the resolution in the JFIF header.
std::string encodeJpeg(const QImage& image, int quality, double dpi);

}  // namespace qx::report
