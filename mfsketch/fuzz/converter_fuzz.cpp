// Any metafile that reads converts to sketch text or is refused, at any scale code,
// and the library's file entry agrees with the text: it writes exactly that text, or
// writes nothing, leaves no temporary file and tells why in a box.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "converter.h"

namespace {

namespace fs = std::filesystem;

// The harness's own folder; memory-backed when the machine has one, since every
// conversion writes and flushes two files.
const fs::path& workFolder() {
  static const fs::path folder = [] {
    std::string templ = (fs::is_directory("/dev/shm") ? std::string("/dev/shm") : fs::temp_directory_path().string()) +
                        "/mfsketch_fuzz.XXXXXX";
    if (!::mkdtemp(templ.data())) __builtin_trap();
    fs::path made = templ;
    static fs::path removed = made;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(removed, ec);
    });
    return made;
  }();
  return folder;
}

bool wellFormed(const std::string& text, std::int32_t scale) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  static const char* const units[] = {"6", "12", "24", "60", "120"};
  const std::string head = std::string("[Canvas]\r\nVirtualSize=960\r\nUnitsPerDOT=") + units[scale] + "\r\n";
  return text.compare(0, head.size(), head) == 0;
}

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // As the metafile reader's target: the large samples would dominate the run.
  size = std::min<std::size_t>(size, 65536);

  bool parsed = true;
  qx::metafile::Metafile mf;
  try {
    mf = qx::metafile::parseMetafile({data, size});
  } catch (const qx::metafile::MetafileError&) {
    parsed = false;
  }

  // A scale code picked by the input: the records decide whether the file is refused,
  // the code only the scale.  Codes outside 0 to 4 are refused whatever the file.
  const std::int32_t scale = static_cast<std::int32_t>(size % 5);
  std::string text;
  bool converted = false;
  if (parsed) {
    converted = mfsketch::sketchText(mf, scale, text);
    if (converted && !wellFormed(text, scale)) __builtin_trap();
    std::string unused;
    if (mfsketch::sketchText(mf, -1, unused) || mfsketch::sketchText(mf, 5, unused)) __builtin_trap();
  }

  // The file entry the program calls, with the same code.
  const fs::path& folder = workFolder();
  const fs::path metafile = folder / "in.wmf";
  const fs::path sketch = folder / "out.ini";
  {
    std::ofstream out(metafile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) __builtin_trap();
  }
  std::error_code ec;
  fs::remove(sketch, ec);
  int boxes = 0;
  const mfsketch::MessageBox box = [&boxes](const std::string& caption, const std::string& message) {
    if (caption.empty() || message.empty()) __builtin_trap();
    ++boxes;
  };
  for (std::int32_t invalid : {-1, 5})
    if (mfsketch::convertMetaToIni(metafile.c_str(), sketch.c_str(), invalid, box) != 0 || boxes != 0) __builtin_trap();
  const int result = mfsketch::convertMetaToIni(metafile.c_str(), sketch.c_str(), scale, box);
  if (result != (parsed && converted ? 1 : 0)) __builtin_trap();
  if (result == 1) {
    if (boxes != 0 || readAll(sketch) != text) __builtin_trap();
  } else {
    // Refused: one box says why, and nothing is left behind.
    if (boxes != 1 || fs::exists(sketch)) __builtin_trap();
  }
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    (void)entry;
    ++files;
  }
  if (files != (result == 1 ? 2 : 1)) __builtin_trap();
  return 0;
}
