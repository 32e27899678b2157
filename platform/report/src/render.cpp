#include "qx/report/render.h"

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>

#include "qx/base/format.h"
#include "qx/base/paths.h"

namespace qx::report {

Renderer::Renderer(std::string displayName, std::string extensions)
    : displayName_(std::move(displayName)), extensions_(std::move(extensions)) {}

Renderer::~Renderer() = default;

namespace {
std::vector<std::string> extensionList(const std::string& patterns) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= patterns.size()) {
    std::size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    std::string p = qx::base::Trim(patterns.substr(start, end - start));
    if (p.rfind("*", 0) == 0) p.erase(0, 1);
    if (!p.empty()) {
      out.push_back(qx::base::LowerCase(p));
    }
    start = end + 1;
  }
  return out;
}
}  // namespace

std::string Renderer::defaultExtension() const {
  const auto list = extensionList(extensions_);
  return list.empty() ? std::string() : list.front();
}

bool Renderer::ownsExtension(const std::filesystem::path& path) const {
  const std::string ext = qx::base::LowerCase(path.extension().string());
  if (ext.empty()) return false;
  const auto list = extensionList(extensions_);
  return std::find(list.begin(), list.end(), ext) != list.end();
}

std::vector<std::size_t> Renderer::selectedPages(const PageList& pages) const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < pages.pageCount(); ++i)
    if (pageRange.contains(static_cast<int>(i) + 1)) out.push_back(i);
  if (out.empty()) throw RenderError("The report has no pages to export.");
  return out;
}

void RendererRegistry::add(Renderer* renderer) {
  if (renderer && std::find(renderers_.begin(), renderers_.end(), renderer) == renderers_.end())
    renderers_.push_back(renderer);
}

void RendererRegistry::remove(Renderer* renderer) {
  renderers_.erase(std::remove(renderers_.begin(), renderers_.end(), renderer), renderers_.end());
}

RendererRegistry& rendererRegistry() {
  static RendererRegistry registry;
  return registry;
}

RendererRegistration::RendererRegistration(Renderer& renderer, RendererRegistry& registry)
    : renderer_(renderer), registry_(registry) {
  registry_.add(&renderer_);
}

RendererRegistration::~RendererRegistration() { registry_.remove(&renderer_); }

// ---------------------------------------------------------------- JPEG

namespace {
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

void jpegFail(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, err->message);
  std::longjmp(err->jump, 1);
}
}  // namespace

std::string encodeJpeg(const QImage& source, int quality, double dpi) {
  if (source.isNull()) throw RenderError("Cannot write an empty image as JPEG.");
  const QImage image = source.convertToFormat(QImage::Format_RGB888);
  jpeg_compress_struct info{};
  JpegError err{};
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Nothing with a destructor lives between setjmp and the calls that may jump.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    throw RenderError(std::string("JPEG encoding failed: ") + err.message);
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(image.width());
  info.image_height = static_cast<JDIMENSION>(image.height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
  info.density_unit = 1;  // dots per inch
  const int d = std::clamp(static_cast<int>(dpi + 0.5), 1, 65535);
  info.X_density = static_cast<UINT16>(d);
  info.Y_density = static_cast<UINT16>(d);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

}  // namespace qx::report
