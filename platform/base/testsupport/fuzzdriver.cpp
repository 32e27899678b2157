// Stand-in for libFuzzer's main when the compiler has none: feeds each seed file
// (or every file of a seed folder) to the target, then deterministic mutations of it
// (truncations, bit flips, byte overwrites with boundary values), so the sanitizer
// build exercises the reader's error paths.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

void runOne(const std::vector<std::uint8_t>& bytes) { LLVMFuzzerTestOneInput(bytes.data(), bytes.size()); }

void runWithMutations(const std::vector<std::uint8_t>& seed) {
  runOne(seed);
  const std::size_t n = seed.size();
  // Truncations at a spread of lengths.
  for (std::size_t cut = 0; cut < n; cut += (n / 64) + 1) runOne({seed.begin(), seed.begin() + cut});
  // Byte overwrites with boundary values across the first 4 KB and a spread of the rest.
  static const std::uint8_t values[] = {0x00, 0xFF, 0x7F, 0x80, 0x01};
  std::uint32_t state = 2463534242u;
  for (std::size_t i = 0; i < n && i < 4096; i += 1 + (i >= 512 ? 7 : 0)) {
    for (std::uint8_t v : values) {
      std::vector<std::uint8_t> m = seed;
      m[i] = v;
      runOne(m);
    }
  }
  for (int k = 0; k < 2000 && n > 0; ++k) {
    std::vector<std::uint8_t> m = seed;
    for (int flips = 0; flips < 4; ++flips) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      m[state % n] ^= static_cast<std::uint8_t>(1u << (state % 8));
    }
    runOne(m);
  }
}

bool readAll(const fs::path& p, std::vector<std::uint8_t>& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    fs::path arg = argv[i];
    if (arg.string().rfind("-", 0) == 0) continue;  // libFuzzer options have no meaning here
    std::vector<fs::path> inputs;
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      for (auto& e : fs::recursive_directory_iterator(arg, ec))
        if (e.is_regular_file()) inputs.push_back(e.path());
    } else {
      inputs.push_back(arg);
    }
    for (const auto& p : inputs) {
      std::vector<std::uint8_t> bytes;
      if (!readAll(p, bytes)) continue;
      if (bytes.size() > (1u << 20)) bytes.resize(1u << 20);
      runWithMutations(bytes);
      ++files;
    }
  }
  std::printf("replayed %d seed files with mutations\n", files);
  return 0;
}
