#include "qx/base/heap.h"

#include <cstdlib>  // for __GLIBC__
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qx::base {

void KeepPictureMemory() {
#if defined(__GLIBC__)
  // The C library's own thresholds move with what was freed last, and a block the size
  // of the one freed before it is mapped afresh: every photo of a sheet was then paid in
  // page faults, a tenth of the sheet's time.  Fixed thresholds end that.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace qx::base
