#include "qx/imaging/file.h"

#include <span>
#include <string>

#include "qx/base/paths.h"

namespace qx::imaging {

DecodedPage DecodeImageFile(const std::filesystem::path& path, std::uintmax_t maxBytes, const Limits& limits) {
  std::string bytes;
  try {
    bytes = qx::base::readFile(path, maxBytes);
  } catch (const std::exception& e) {
    DecodedPage refused;
    refused.error = e.what();
    return refused;
  }
  return DecodeImage(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), limits);
}

}  // namespace qx::imaging
