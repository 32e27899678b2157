// Stand-in for libFuzzer's main when the compiler has none: feeds each seed file
// (or every file of a seed folder) to the target, then deterministic mutations of it
// (truncations, bit flips, byte overwrites with boundary values), so the sanitizer
// build exercises the reader's error paths.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point g_deadline;

void runOne(const std::vector<std::uint8_t>& bytes) { LLVMFuzzerTestOneInput(bytes.data(), bytes.size()); }

// About 1,800 inputs a seed: enough to walk every header field and a spread of the
// records, few enough that a sanitizer build replays a dozen seeds in a minute or two.
void runWithMutations(const std::vector<std::uint8_t>& seed) {
  runOne(seed);
  const std::size_t n = seed.size();
  if (n == 0 || Clock::now() > g_deadline) return;
  std::vector<std::uint8_t> m;
  // Truncations at a spread of lengths.
  for (std::size_t cut = 0; cut < n && Clock::now() < g_deadline; cut += (n / 64) + 1)
    runOne({seed.begin(), seed.begin() + cut});
  // Boundary values at each of the first 128 bytes and at 128 places spread over the rest.
  static const std::uint8_t values[] = {0x00, 0xFF, 0x7F, 0x80, 0x01};
  std::vector<std::size_t> places;
  for (std::size_t i = 0; i < n && i < 128; ++i) places.push_back(i);
  if (n > 128)
    for (std::size_t k = 0; k < 128; ++k) places.push_back(128 + (n - 128) * k / 128);
  for (std::size_t i : places) {
    if (Clock::now() > g_deadline) return;
    for (std::uint8_t v : values) {
      m = seed;
      m[i] = v;
      runOne(m);
    }
  }
  // Random bit flips, four at a time.
  std::uint32_t state = 2463534242u;
  for (int k = 0; k < 500 && Clock::now() < g_deadline; ++k) {
    m = seed;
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
  // Mutations stop after this many seconds (QX_FUZZ_SECONDS); every seed is still run once.
  const char* budget = std::getenv("QX_FUZZ_SECONDS");
  g_deadline = Clock::now() + std::chrono::seconds(budget ? std::atoi(budget) : 150);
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
