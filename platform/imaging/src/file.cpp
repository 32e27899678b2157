#include "qx/imaging/file.h"

#include <fstream>
#include <vector>

namespace qx::imaging {

DecodedPage DecodeImageFile(const std::filesystem::path& path, std::uintmax_t maxBytes, const Limits& limits) {
  DecodedPage refused;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) {
    refused.error = "cannot read " + path.string();
    return refused;
  }
  if (size > maxBytes) {
    refused.error = path.string() + " is larger than " + std::to_string(maxBytes) + " bytes";
    return refused;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // Read one byte past the size taken above, so that a file grown since is not cut short.
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in || in.peek() != std::ifstream::traits_type::eof()) {
    refused.error = "cannot read " + path.string();
    return refused;
  }
  return DecodeImage(bytes, limits);
}

}  // namespace qx::imaging
