#pragma once
// Shared by the fuzz targets that fuzz one file of a folder of valid files: a folder of
// the run's own, and the input's way of naming and changing one file.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qx::test {

// A folder under the temporary folder, named after the process, removed at exit.
class FuzzFolder {
 public:
  explicit FuzzFolder(const std::string& what) {
    dir_ = std::filesystem::temp_directory_path() / (what + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~FuzzFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

inline std::vector<std::uint8_t> readBytes(const std::filesystem::path& p) {
  // One read of the whole file: byte by byte it is slow in an instrumented build.
  std::ifstream in(p, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<std::uint8_t> out(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  out.resize(static_cast<std::size_t>(in.gcount()));
  return out;
}

inline void writeBytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An input that changes one of `count` files: byte 0 picks the file (its low seven bits,
// modulo count); with its high bit set the rest of the input replaces the file, otherwise
// bytes 1-2 give an offset (little-endian) from which the rest is XORed over the file,
// so that an empty change leaves a valid file and small changes stay near one.
struct FileChange {
  std::size_t file = 0;
  bool replace = false;
  std::size_t offset = 0;
  std::vector<std::uint8_t> bytes;
};

inline FileChange parseFileChange(const std::uint8_t* data, std::size_t size, std::size_t count) {
  FileChange c;
  if (size == 0 || count == 0) return c;
  c.file = (data[0] & 0x7F) % count;
  c.replace = (data[0] & 0x80) != 0;
  std::size_t at = 1;
  if (!c.replace && size >= 3) {
    c.offset = data[1] | (static_cast<std::size_t>(data[2]) << 8);
    at = 3;
  }
  if (at < size) c.bytes.assign(data + at, data + size);
  return c;
}

inline std::vector<std::uint8_t> applyFileChange(std::vector<std::uint8_t> original, const FileChange& c) {
  if (c.replace) return c.bytes;
  for (std::size_t i = 0; i < c.bytes.size() && c.offset + i < original.size(); ++i) original[c.offset + i] ^= c.bytes[i];
  return original;
}

// The files of a valid folder, read once; each input writes them into a fresh folder
// with the one change it asks for.
struct FolderTemplate {
  std::vector<std::string> names;
  std::vector<std::vector<std::uint8_t>> bytes;

  // Files in name order, so that an input picks the same file on every run.
  static FolderTemplate read(std::vector<std::filesystem::path> files) {
    std::sort(files.begin(), files.end());
    FolderTemplate t;
    for (const auto& p : files) {
      t.names.push_back(p.filename().string());
      t.bytes.push_back(readBytes(p));
    }
    return t;
  }

  void writeChanged(const std::filesystem::path& dir, const std::uint8_t* data, std::size_t size) const {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    const FileChange change = parseFileChange(data, size, names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
      writeBytes(dir / names[i], i == change.file ? applyFileChange(bytes[i], change) : bytes[i]);
  }
};

}  // namespace qx::test
