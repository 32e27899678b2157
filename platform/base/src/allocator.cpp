#include "qx/base/allocator.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace qx::base {

void SetUpAllocator() {
#if defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
  // Fixed values: the allocator's own moving threshold maps each page's blocks again
  // after the heap's top was given back.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace qx::base
