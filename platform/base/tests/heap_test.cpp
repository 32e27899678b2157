#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "qx/base/heap.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define QX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_SANITIZED 1
#endif
#endif

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// A photo sheet's blocks, photo after photo: the stored bytes, the pixels reduced to
// the box, the copy the PDF writer encodes; each made, filled and freed.  Photos differ
// in size, and each here is a little larger than the one before.
[[noreturn]] void drawPhotosAfterStartUp() {
  qx::base::KeepPictureMemory();
  const std::size_t sizes[] = {2'700'000, 1600 * 1200 * 4, 1600 * 1200 * 3};
  long faults = 0;
  for (int photo = 0; photo < 12; ++photo) {
    const long before = minorFaults();
    for (std::size_t size : sizes) {
      size += static_cast<std::size_t>(photo) * 4800;
      auto* p = static_cast<char*>(std::malloc(size));
      if (!p) std::_Exit(2);
      std::memset(p, photo, size);
      std::free(p);
    }
    if (photo >= 2) faults += minorFaults() - before;
  }
  // Fresh pages for each would be some 5,000 a photo.
  std::_Exit(faults < 10 * 100 ? 0 : 1);
}

// After the programs' start-up, the memory of one photo is the next one's: no fresh
// pages from the system photo after photo.
TEST(Heap, APhotosMemoryIsTheNextOnes) {
#if defined(QX_SANITIZED) || !defined(__GLIBC__)
  GTEST_SKIP() << "the C library's own heap is not in use";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(drawPhotosAfterStartUp(), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
